// velkor-build's main body: the command line, the report, the plan, the
// sheet and its files.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "cutlist/cutlist.h"
#include "programs/cli.h"
#include "programs/programs.h"
#include "render/render.h"

namespace velkor::cutlist {

namespace {

struct Command {
    std::string report = "velkor.out";
    int design = 0;
    std::string boom, tubes, max_section = "1.8m", overlap = "75mm", mount = "0m";
    std::string unit = "mm", name = "velkor-build";
    bool check = false, svg = false, pdf = false, png = false;
    int jobs = 0;
};

// The longest length the command line takes, metres.
constexpr double kMaxLength = 1000.0;

// A length of the command line: a number with a unit (75mm, 3in, 1.8m), or
// a bare number in DEFAULT_METRES a unit.  The number is read by the
// command line's one rule.
double length_arg(const std::string& option, const std::string& text, double default_metres) {
    static const struct {
        const char* name;
        double metres;
    } units[] = {{"mm", 0.001}, {"cm", 0.01}, {"in", 0.0254}, {"ft", 0.3048}, {"m", 1.0}};
    std::string number = text;
    double f = default_metres;
    for (const auto& u : units) {
        const size_t n = std::strlen(u.name);
        if (number.size() > n && number.compare(number.size() - n, n, u.name) == 0) {
            number.erase(number.size() - n);
            f = u.metres;
            break;
        }
    }
    const double v = double(option_real(option, number));
    if (v < 0) throw UsageError(option + ": a length cannot be below 0");
    // Far beyond any antenna a workshop builds, and the sheet's fields
    // would run to dozens of digits.
    if (v * f > kMaxLength)
        throw UsageError(option + ": '" + text + "' is longer than 1 km; no tube is that long");
    return v * f;
}

}  // namespace

int build_main(const std::vector<std::string>& args) {
    Command c;
    nec::Options nopt;
    std::vector<std::string> words;
    CommandLine cl("velkor-build", {"Usage: velkor-build [REPORT] [options]"},
                   {"Turns a design of a velkor report (default velkor.out) into what to cut",
                    "and where to drill: the cut list, the drilling table and notes on the",
                    "console and in BASE-build.out, BASE-cut.csv, BASE-drill.csv and the",
                    "drawing BASE-build.plt."});
    cl.integer("--design", "K", "the K-th element table of the report (default: the last)",
               c.design);
    cl.text("--boom", "D[,square]",
            "boom tubes of diameter (side) D, in the design's unit unless a unit follows "
            "(default 25mm,square)", c.boom);
    cl.text("--tubes", "FILE",
            "tube catalogue, a CSV line a tube: outer diameter, wall, stock length, each with "
            "its unit (default: the catalogue that ships)", c.tubes);
    cl.text("--max-section", "L", "longest tube section (default 1.8m)", c.max_section);
    cl.text("--overlap", "L", "length of a telescoped joint (default 75mm)", c.overlap);
    cl.text("--mount", "A", "tube beyond the boom's centre line (default 0: it ends there)",
            c.mount);
    cl.text("--unit", "U", "unit of the sheet: mm, cm, m, in or ft (default mm)", c.unit);
    cl.text("--name", "BASE", "names of the files written (default velkor-build)", c.name);
    // The model's options as velkor-nec has them: the radius the boom
    // sections are chosen near, the feeder the booms make, the stub and the
    // termination at the rear, and what --check models.
    nec::add_model_options(cl, nopt);
    cl.flag("--check", "simulate the antenna as built beside the design's own model over the "
            "design's sweep, and graph both VSWRs in BASE-check.plt", [&c] { c.check = true; });
    cl.integer("--jobs", "N", "engine runs at once for --check (default: the number of cores)",
               c.jobs);
    cl.option("--engine", "E",
              "for --check: nec2c (the default), or velkor: the in-process engine for free "
              "space, nec2c for what it does not solve (a built element's bends)",
              [&nopt](const std::string& n, const std::string& t) {
                  if (t == "nec2c")
                      nopt.engine = nec::EngineKind::Nec2c;
                  else if (t == "velkor")
                      nopt.engine = nec::EngineKind::Velkor;
                  else
                      throw UsageError(n + ": '" + t + "' is neither velkor nor nec2c");
              });
    cl.flags({"--svg", "--pdf", "--png"}, "also draw BASE-build.plt as that picture",
             [&c](const std::string& n) {
                 (n == "--svg" ? c.svg : n == "--pdf" ? c.pdf : c.png) = true;
             });
    cl.words(words);
    cl.epilogue({"--max-section, --overlap and --mount are in the sheet's unit unless a unit",
                 "(mm, cm, m, in, ft) follows the number."});
    cl.failure("a report, design, catalogue or file that cannot be used; the message on the "
               "standard error says what and where");
    if (!cl.parse(args)) {
        for (const std::string& l : cl.answer()) write_console(l);
        return 0;
    }
    if (words.size() > 1) throw UsageError("more than one report named");
    if (!words.empty()) c.report = words[0];
    if (c.design < 0) throw UsageError("--design must be 1 or more");
    if (c.jobs < 0) throw UsageError("--jobs must be 1 or more");
    // An empty base would write "-build.out", a name every command reads as an option.
    if (c.name.empty()) throw UsageError("--name needs a base name for the files");

    const Unit unit = sheet_unit(c.unit);
    std::vector<nec::Design> designs;
    nec::read_report(c.report, designs);
    note_input_file(c.report);
    nopt.report = c.report;
    nopt.design = c.design;
    nec::Setup setup;
    nec::make_setup(nopt, designs, setup);
    const double u = double(setup.design.ufact);

    PlanOptions po;
    po.z0 = double(setup.z0);
    po.radius = double(setup.r) * u;
    po.taper = nopt.taper;
    if (!c.boom.empty()) {
        std::string d = c.boom;
        const size_t comma = d.find(',');
        po.boom_square = false;
        if (comma != std::string::npos) {
            const std::string kind = d.substr(comma + 1);
            if (kind != "square") throw UsageError("--boom: '" + kind + "' is not 'square'");
            po.boom_square = true;
            d.erase(comma);
        }
        po.boom = length_arg("--boom", d, u);
        if (!(po.boom > 0)) throw UsageError("--boom: the tube size must be above 0");
    }
    po.max_section = length_arg("--max-section", c.max_section, unit.metres);
    po.overlap = length_arg("--overlap", c.overlap, unit.metres);
    po.mount = length_arg("--mount", c.mount, unit.metres);
    if (!(po.max_section > 2 * po.overlap))
        throw UsageError("--max-section must be longer than twice the --overlap");
    if (nopt.has_stub) po.stub = double(nopt.stub_len) * u;
    if (!(po.stub <= kMaxLength))
        throw UsageError("--stub: longer than 1 km; no boom is that long");
    if (nopt.has_termination) po.termination = double(nopt.termination);

    const std::vector<Tube> tubes =
        c.tubes.empty() ? default_catalogue() : read_catalogue_file(c.tubes);
    const Plan plan = make_plan(setup.design, po, tubes);

    // Every name is checked before anything is written.
    const std::string base = c.name;
    const std::string out = base + "-build.out", cut = base + "-cut.csv",
                      drill = base + "-drill.csv", plt = base + "-build.plt",
                      chk = base + "-check.plt";
    const int pictures = (c.svg ? RENDER_SVG : 0) | (c.pdf ? RENDER_PDF : 0) |
                         (c.png ? RENDER_PNG : 0);
    std::vector<std::string> outputs = {out, cut, drill, plt};
    if (c.check) outputs.push_back(chk);
    // The pictures beside the plot files too: a report or a catalogue named
    // like one is refused before a file is written or the engine runs.
    const std::size_t plots = outputs.size();
    for (std::size_t k = 0; k < plots; ++k) {
        if (outputs[k] != plt && outputs[k] != chk) continue;
        for (const auto& [bit, ext] : {std::pair<int, const char*>{RENDER_SVG, ".svg"},
                                       {RENDER_PDF, ".pdf"}, {RENDER_PNG, ".png"}})
            if (pictures & bit) outputs.push_back(beside_name(outputs[k], ext));
    }
    for (const std::string& p : outputs) {
        check_output_file(p);
        // Each file is renamed into place: one that cannot be written is
        // found here, not after the others have been replaced.
        if (::access(p.c_str(), F_OK) == 0 && ::access(p.c_str(), W_OK) != 0)
            throw OutputError(nec::cannot_write(p, errno));
    }

    std::vector<std::string> lines = sheet_lines(plan, unit, c.report);
    Check check;
    if (c.check) {
        nec::set_engine_kind(nopt.engine);
        check = check_as_built(plan, nopt, setup, nec::find_nec2c(), c.jobs);
        for (const std::string& w : check.warnings) tell("warning: the model as built: " + w);
        lines.push_back("");
        lines.push_back(check_line(check));
        // A builder's eye reads a VSWR to a tenth.
        if (check.d_vswr > 0.1f) {
            char b[160];
            std::snprintf(b, sizeof b, "warning: as built, the VSWR differs by %.2f from the "
                          "design's at %.2f MHz", double(check.d_vswr), check.f_vswr);
            tell(b);
        }
    }
    std::string text;
    for (const std::string& l : lines) {
        write_console(l);
        text += l + "\n";
    }
    nec::write_file_atomic(out, text);
    nec::write_file_atomic(cut, cut_csv(plan, unit));
    nec::write_file_atomic(drill, drill_csv(plan, unit));
    write_drawing(plt, plan, unit, c.report);
    if (pictures != 0) render_beside(plt, pictures);
    std::string wrote = out + ", " + cut + ", " + drill + ", " + plt;
    if (c.check) {
        nec::write_vswr_compare(chk, {check.design, check.built}, {"design", "as built"},
                                nopt.zref, setup.design.fl, setup.design.fu,
                                "Design " + std::to_string(setup.design.k) + " and as built",
                                pictures);
        wrote += ", " + chk;
    }
    tell("wrote " + wrote);
    return 0;
}

}  // namespace velkor::cutlist
