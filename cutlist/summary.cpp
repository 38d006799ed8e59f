// The summary of velkor-build: one PDF of the design, the model's figures
// and charts, the sheet and the drawing, a page each, every page headed and
// numbered.  Everything is drawn through the plotting library: the text
// pages are labels in a fixed pitch (a letter advances its width, so that
// the sheet's columns stay columns), the charts are velkor-nec's own, the
// drawing is the workshop drawing; the renderer puts the plot files on the
// pages of one document.  The plot files are intermediates, written in a
// temporary folder and removed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cutlist/cutlist.h"
#include "dialog/stops.h"
#include "plot/plot.h"

namespace velkor::cutlist {

namespace {

// The text pages' letters: width and advance kLetter, lines kPitch apart,
// the first baseline at kTop and the left edge at kLeft, inches.  84
// letters span 9.24 inches: the page stays within the 10 inch width of the
// drawing's page.
constexpr float kLetter = 0.11f, kPitch = 0.2f, kTop = 7.15f, kLeft = 0.3f;
// The heading: its letters, and how far above the page's drawing its
// baseline stands, inches.
constexpr float kHeadLetter = 0.1f, kHeadGap = 0.2f;

std::string fmt(const char* f, double a) {
    char b[160];
    std::snprintf(b, sizeof b, f, a);
    return b;
}

// TEXT with the few letters beyond ASCII the sheet writes spelt in ASCII:
// the plotter letters seven-bit codes only.  Anything else becomes '?'.
std::string ascii(const std::string& text) {
    static const struct {
        const char* utf8;
        const char* ascii;
    } kSpelt[] = {
        {"\u00bd\u03c1V\u00b2", "1/2 rho V^2"}, {"\u00b2", "2"}, {"\u00b3", "3"},
        {"\u00b7", " "}, {"\u00bd", "1/2"}, {"\u03c1", "rho"}, {"\u03c4", "tau"},
        {"\u03c3", "sigma"}, {"\u00d7", "x"}, {"\u00b0", " deg"}, {"\u2212", "-"},
        {"\u2013", "-"}, {"\u2014", "-"}, {"\u03a9", "ohm"}, {"\u00b5", "u"}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += c >= 0x20 && c < 0x7f ? char(c) : ' ';
            ++i;
            continue;
        }
        bool done = false;
        for (const auto& s : kSpelt) {
            const size_t n = std::strlen(s.utf8);
            if (text.compare(i, n, s.utf8) == 0) {
                out += s.ascii;
                i += n;
                done = true;
                break;
            }
        }
        if (done) continue;
        out += '?';
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return out;
}

// A label along +x from (X, Y), inches, its terminator on its line.
void label(float x, float y, const std::string& text) {
    PLREC(REC_DI_ACROSS);
    MOVEAP(-1, x, y);
    LBREC(LB_SHORT, text);
}

// LINE (in) broken into lines of at most kSummaryColumns letters, at a
// blank where there is one; the lines after the first indented as the
// first is, and two more.
std::vector<std::string> wrap(const std::string& line) {
    std::vector<std::string> out;
    const size_t width = size_t(kSummaryColumns);
    std::string rest = line;
    const size_t lead = std::min(line.find_first_not_of(' '), size_t(20)) + 2;
    bool first = true;
    while (rest.size() > width) {
        size_t cut = rest.rfind(' ', width);
        if (cut == std::string::npos || cut <= lead) cut = width;
        out.push_back(rest.substr(0, cut));
        rest = rest.substr(cut);
        rest.erase(0, std::min(rest.find_first_not_of(' '), rest.size()));
        rest = std::string(lead, ' ') + rest;
        first = false;
    }
    if (first || rest.find_first_not_of(' ') != std::string::npos) out.push_back(rest);
    return out;
}

// Writes the text page PATH (in): LINES (in, seven-bit, at most
// kSummaryColumns letters) lettered down the page.
void write_text_page(const std::string& path, const std::vector<std::string>& lines) {
    nec::write_plot_file(path, [&] {
        PPEN(1);
        LTSIZE(kLetter, 1.5f * kLetter);
        for (size_t k = 0; k < lines.size(); ++k)
            if (lines[k].find_first_not_of(' ') != std::string::npos)
                label(kLeft, kTop - kPitch * float(k), lines[k]);
    });
}

// Writes the heading PATH (in) of a page whose drawing is the plot file
// BELOW (in): TEXT lettered a little above its top, from its left edge.
void write_heading(const std::string& path, const std::string& below, const std::string& text) {
    render::PlotBox box;
    if (!render::plot_extent(below, box)) box = render::PlotBox{0.2, 0.2, 10.0, 7.3};
    const float x = float(std::max(0.2, box.x0));
    const float y = float(box.y1) + kHeadGap;
    nec::write_plot_file(path, [&] {
        PPEN(1);
        LTSIZE(kHeadLetter, 1.5f * kHeadLetter);
        label(x, y, ascii(text));
    });
}

// "12.34" for a figure.
std::string f2(double v) { return fmt("%.2f", v); }

// The verdict lines of the model as built.
void check_verdicts(const SummaryInput& in, std::vector<std::string>& out) {
    const Check& c = *in.check;
    const nec::Sweep& s = c.built_sweep;
    out.push_back("Checks");
    if (in.check->built_model.ground == nec::Ground::None) {
        if (s.agt_outside == 0)
            out.push_back("- Average gain test of the model as built: pass (every frequency "
                          "within " + fmt("%.1f", double(nec::kAgtLimit)) + " dB; worst " +
                          f2(double(s.worst_agt.value)) + " dB)");
        else
            out.push_back("- Average gain test of the model as built: FAIL, " +
                          std::to_string(s.agt_outside) + " of " + std::to_string(s.rows.size()) +
                          " frequencies outside " + fmt("%.1f", double(nec::kAgtLimit)) +
                          " dB, worst " + f2(double(s.worst_agt.value)) + " dB at " +
                          f2(s.worst_agt.freq) + " MHz: its gains are that much less sure");
    } else {
        out.push_back("- Average gain test: not made over ground");
    }
    // A builder's eye reads a VSWR to a tenth, as the program's warning.
    if (c.d_vswr > 0.1f)
        out.push_back("- As built against the design: the VSWR differs by " + f2(double(c.d_vswr)) +
                      " at " + f2(c.f_vswr) + " MHz (more than 0.10)");
    else
        out.push_back("- As built against the design: pass (VSWR within " + f2(double(c.d_vswr)) +
                      ", at most 0.10)");
    out.push_back("  " + check_line(c));
    for (const std::string& w : c.warnings) out.push_back("- Warning: " + w);
}

// The figures line of ROWS of the model NAME.
void figure_lines(const std::string& name, const std::vector<nec::Row>& rows,
                  const nec::Design& d, float zref, bool ground, std::vector<std::string>& out) {
    const BandFigures b = band_figures(rows, double(d.fl), double(d.fu));
    if (b.points == 0) {
        out.push_back(name + ": no frequency in the band");
        return;
    }
    out.push_back(name + ", " + std::to_string(b.points) + " frequencies in the band:");
    out.push_back("  VSWR against " + fmt("%.0f", double(zref)) + " ohm: worst " +
                  f2(double(b.worst_vswr)) + " at " + f2(b.f_worst) + " MHz, median " +
                  f2(double(b.median_vswr)) + ", below 2 at " + std::to_string(b.below2) + " of " +
                  std::to_string(b.points));
    out.push_back(std::string("  ") + (ground ? "Gain at take-off: " : "Forward gain: ") +
                  f2(double(b.gain_lo)) + " to " + f2(double(b.gain_hi)) + " dBi (lowest at " +
                  f2(b.f_gain) + " MHz)");
    out.push_back("  Front to back: " + f2(double(b.fb_lo)) + " to " + f2(double(b.fb_hi)) +
                  " dB (lowest at " + f2(b.f_fb) + " MHz)");
}

// The stop action's folder: its name, set while a summary's temporary
// folder lives (a stop signal then empties and removes it).
char g_folder[4096];

// Removes every file of g_folder and the folder: async-signal-safe calls
// only (open, getdents64, unlinkat, rmdir), as a stop action must.
void remove_folder_now() {
    if (g_folder[0] == '\0') return;
    const int fd = ::open(g_folder, O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        alignas(8) static char buf[8192];
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                // struct linux_dirent64: ino, off, reclen, type, name.
                unsigned short reclen;
                std::memcpy(&reclen, buf + at + 16, sizeof reclen);
                const char* name = buf + at + 19;
                if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))))
                    ::unlinkat(fd, name, 0);
                at += reclen;
            }
        }
        ::close(fd);
    }
    ::rmdir(g_folder);
}

// The temporary folder of a summary's plot files: made under TMPDIR,
// removed with everything in it when it goes, or by a stop signal.
class TempFolder {
public:
    TempFolder() {
        const char* tmpdir = std::getenv("TMPDIR");
        std::string path =
            std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/velkor-build-summary-XXXXXX";
        if (path.size() >= sizeof g_folder || !::mkdtemp(&path[0]))
            throw OutputError("cannot make a folder for the summary's pages in TMPDIR (" + path +
                              "): " + std::strerror(errno ? errno : ENAMETOOLONG));
        path_ = path;
        std::memcpy(g_folder, path.c_str(), path.size() + 1);
    }
    ~TempFolder() {
        remove_folder_now();
        g_folder[0] = '\0';
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

BandFigures band_figures(const std::vector<nec::Row>& rows, double fl, double fu) {
    BandFigures b;
    std::vector<float> v;
    for (const nec::Row& r : rows) {
        if (r.freq < fl - 1e-9 || r.freq > fu + 1e-9) continue;
        const float s = std::min(r.vswr, nec::kVswrCap);
        if (b.points == 0 || s > b.worst_vswr) {
            b.worst_vswr = s;
            b.f_worst = r.freq;
        }
        if (b.points == 0 || r.gain < b.gain_lo) {
            b.gain_lo = r.gain;
            b.f_gain = r.freq;
        }
        if (b.points == 0 || r.fb < b.fb_lo) {
            b.fb_lo = r.fb;
            b.f_fb = r.freq;
        }
        b.gain_hi = b.points == 0 ? r.gain : std::max(b.gain_hi, r.gain);
        b.fb_hi = b.points == 0 ? r.fb : std::max(b.fb_hi, r.fb);
        b.below2 += s < 2.0f ? 1 : 0;
        v.push_back(s);
        ++b.points;
    }
    if (!v.empty()) {
        std::sort(v.begin(), v.end());
        const size_t m = v.size() / 2;
        b.median_vswr = v.size() % 2 ? v[m] : float((double(v[m - 1]) + double(v[m])) / 2);
    }
    return b;
}

std::vector<std::string> summary_design_lines(const SummaryInput& in) {
    const Plan& plan = *in.plan;
    const nec::Design& d = plan.design;
    const PlanOptions& o = plan.options;
    const Unit& u = in.unit;
    const float zref = in.model->zref;
    std::vector<std::string> out;
    out.push_back("Design " + std::to_string(d.k) + " of " + in.source);
    out.push_back("");
    out.push_back("Design");
    char b[200];
    std::snprintf(b, sizeof b, "- Band: %.3f to %.3f MHz; tau %.3f, sigma %.3f; %zu elements",
                  double(d.fl), double(d.fu), double(d.tau), double(d.sigma), d.el.size());
    out.push_back(b);
    out.push_back("- Elements: half lengths " + format_length(plan.halves.back().length, u) +
                  " (element " + std::to_string(d.el.size()) + ", at the front) to " +
                  format_length(plan.halves.front().length, u) + " (element 1)");
    out.push_back(std::string("- Booms: two ") + (o.boom_square ? "square" : "round") +
                  " tubes of " + format_length(o.boom, u) + ", " + format_length(plan.spacing, u) +
                  " apart (centres), each cut " + format_length(plan.boom_length, u) + " long");
    out.push_back("- Feed: the booms a " + fmt("%.0f", o.z0) + " ohm feeder, fed at the front on " +
                  fmt("%.0f", double(zref)) + " ohm coax; balun " + balun_text(in.feed.ratio) +
                  ", worst VSWR through it " + f2(in.feed.vswr));
    std::snprintf(b, sizeof b, "- Weight %.3f kg, balance point %s from the front hole",
                  in.mechanics.mass, format_length(in.mechanics.balance, u).c_str());
    out.push_back(b);
    out.push_back("");
    const bool ground = in.model->ground != nec::Ground::None;
    if (in.check) {
        out.push_back("The model (velkor-nec's, as --check runs it)");
        figure_lines("- The antenna as built", in.check->built, d, zref, ground, out);
        figure_lines("- The design's own model", in.check->design, d, zref, ground, out);
        out.push_back("");
        check_verdicts(in, out);
        if (in.mechanics.sag > kSagLimit * plan.boom_length)
            out.push_back("- Boom sag: " + format_length(in.mechanics.sag, u) +
                          ", more than 1/200 of the boom: add a boom truss");
        else
            out.push_back("- Boom sag: " + format_length(in.mechanics.sag, u) +
                          ", within 1/200 of the boom");
    } else {
        out.push_back("The model was not run (velkor-build --check runs it): no VSWR, gain or");
        out.push_back("F/B figures, no charts. The design's own figures:");
        out.push_back("- Mean input resistance over the band (the design's estimate): " +
                      fmt("%.1f", in.feed.mean_r) + " ohm, " + std::to_string(in.feed.points) +
                      " elements");
        out.push_back("- Worst VSWR on " + fmt("%.0f", double(zref)) + " ohm coax from that " +
                      "estimate: " + f2(in.feed.direct) + " fed directly, " + f2(in.feed.vswr) +
                      " through a " + balun_text(in.feed.ratio) + " balun");
        out.push_back("- The holes span " + format_length(plan.holes.front().position, u) +
                      " of boom, from the front element's to the rear one's");
        out.push_back(b);
    }
    return out;
}

std::vector<std::vector<std::string>> summary_text_pages(const std::vector<std::string>& lines) {
    // The blocks between blank lines, each line wrapped.
    std::vector<std::vector<std::string>> blocks(1);
    for (const std::string& l : lines) {
        if (l.find_first_not_of(' ') == std::string::npos) {
            if (!blocks.back().empty()) blocks.emplace_back();
            continue;
        }
        for (const std::string& w : wrap(ascii(l))) blocks.back().push_back(w);
    }
    if (blocks.back().empty()) blocks.pop_back();
    const size_t per = size_t(kSummaryLines);
    std::vector<std::vector<std::string>> pages;
    std::vector<std::string> page;
    for (const std::vector<std::string>& block : blocks) {
        // A block that fits goes whole on the page, a blank line before it;
        // one that does not begins a new page (and runs on over pages).
        const size_t need = block.size() + (page.empty() ? 0 : 1);
        if (!page.empty() && page.size() + need > per && block.size() <= per) {
            pages.push_back(page);
            page.clear();
        }
        if (!page.empty()) page.push_back("");
        for (const std::string& l : block) {
            if (page.size() == per) {
                pages.push_back(page);
                page.clear();
            }
            page.push_back(l);
        }
    }
    if (!page.empty()) pages.push_back(page);
    return pages;
}

std::string summary_heading(const SummaryInput& in, int k, int n) {
    // A long path keeps its end, the report's own name: the heading stays
    // on the page's width.
    const std::string source =
        in.source.size() <= 40 ? in.source : "..." + in.source.substr(in.source.size() - 37);
    return "velkor-build: design " + std::to_string(in.plan->design.k) + " of " + source +
           " - page " + std::to_string(k) + " of " + std::to_string(n);
}

std::vector<render::DocumentPage> write_summary_pages(const std::string& folder,
                                                      const SummaryInput& in) {
    std::vector<std::string> pages;     // each page's drawing
    std::vector<std::string> subjects;  // and what it shows, for its heading
    auto text = [&](const std::string& name, const std::vector<std::string>& lines,
                    const std::string& subject) {
        const std::string path = folder + "/" + name + ".plt";
        write_text_page(path, lines);
        pages.push_back(path);
        subjects.push_back(subject);
    };
    auto chart = [&](const std::string& path, const std::string& subject) {
        pages.push_back(path);
        subjects.push_back(subject);
    };
    const std::vector<std::vector<std::string>> first =
        summary_text_pages(summary_design_lines(in));
    for (size_t p = 0; p < first.size(); ++p)
        text("design-" + std::to_string(p + 1), first[p], "the design and its figures");

    if (in.check) {
        const Check& c = *in.check;
        const nec::Setup& s = c.built_setup;
        nec::Options o = *in.model;
        o.pictures = 0;
        const std::string vswr = folder + "/vswr.plt";
        nec::write_vswr_compare(vswr, {c.design, c.built}, {"design", "as built"}, o.zref,
                                s.design.fl, s.design.fu,
                                "Design " + std::to_string(s.design.k) + " and as built", 0);
        chart(vswr, "VSWR of the design's model and of the antenna as built");
        std::vector<std::string> notes;
        const std::vector<int> pattern = nec::pattern_rows(s, c.built_sweep.rows);
        const bool ground = c.built_model.ground != nec::Ground::None;
        // Over ground the pattern charts need the azimuth cuts: without
        // them only the sweep's graphs are drawn.
        const bool patterns = !ground || in.azimuth.size() == pattern.size();
        const std::vector<std::string> charts =
            nec::write_plots(folder + "/built", o, s, c.built_model, c.built_sweep,
                             patterns ? pattern : std::vector<int>{}, in.azimuth, notes);
        for (const std::string& f : charts)
            if (f.size() > 9 && f.compare(f.size() - 9, 9, "-gain.plt") == 0)
                chart(f, "gain of the antenna as built");
        for (const std::string& f : charts)
            if (f.find("-pattern-") != std::string::npos || f.find("-elev-") != std::string::npos ||
                f.find("-az-") != std::string::npos)
                chart(f, "pattern of the antenna as built");
    }

    const std::vector<std::vector<std::string>> sheet = summary_text_pages(in.sheet);
    for (size_t p = 0; p < sheet.size(); ++p) {
        std::vector<std::string> lines = sheet[p];
        if (sheet.size() > 1)
            lines.insert(lines.begin(), {"The sheet (" + std::to_string(p + 1) + " of " +
                                             std::to_string(sheet.size()) + ")",
                                         ""});
        text("sheet-" + std::to_string(p + 1), lines, "the sheet");
    }

    const std::string drawing = folder + "/drawing.plt";
    write_drawing(drawing, *in.plan, in.unit, in.source);
    for (const std::string& f : drawing_files(drawing, *in.plan)) chart(f, "the drawing");

    std::vector<render::DocumentPage> out;
    const int n = int(pages.size());
    for (int k = 1; k <= n; ++k) {
        const std::string head = folder + "/heading-" + std::to_string(k) + ".plt";
        write_heading(head, pages[size_t(k - 1)],
                      summary_heading(in, k, n) + ": " + subjects[size_t(k - 1)]);
        out.push_back({pages[size_t(k - 1)], head});
    }
    return out;
}

void write_summary(const std::string& pdf, const SummaryInput& in, render::RenderPage page) {
    TempFolder folder;
    StopAction removed(remove_folder_now);
    const std::vector<render::DocumentPage> pages = write_summary_pages(folder.path(), in);
    render::RenderOptions options;
    options.page = page;
    std::vector<render::RenderCounts> counts;
    render::render_document(pages, pdf, options, counts);
}

}  // namespace velkor::cutlist
