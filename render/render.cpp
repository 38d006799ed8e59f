// Pictures of plot files: the sheet, the cairo surface of each format, and
// the output written under a hidden temporary name and
// renamed when complete (removed on a failure).
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "render/render_internal.h"

namespace velkor {
namespace render {

namespace {

enum class Format { None, Svg, Pdf, Png };

Format format_of(const std::string& output) {
    const std::size_t slash = output.rfind('/');
    const std::size_t dot = output.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return Format::None;
    std::string ext = output.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "svg") return Format::Svg;
    if (ext == "pdf") return Format::Pdf;
    if (ext == "png") return Format::Png;
    return Format::None;
}

// The margin of a fit page around the drawing, inches.
constexpr double kFitMargin = 0.25;
// Where the plotter's origin lies on a landscape sheet, inches from its
// left and lower edges.
constexpr double kSheetOriginX = 0.25;
constexpr double kSheetOriginY = 0.25;
// The largest PNG side, pixels: beyond it the image would take gigabytes.
constexpr double kPngMaxSide = 16384.0;
// cairo holds device coordinates in 24.8 fixed point (about 8.4 million);
// letters are kept a factor two inside that.
constexpr double kCairoReach = 4194304.0;

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Whole pixels for INCHES at DPI; a side that is whole but for rounding
// (11 inches at 150 dpi) gets no extra pixel.
double png_side(double inches, double dpi) { return std::max(1.0, std::ceil(inches * dpi - 1e-6)); }

// The page: its size and where the drawing lies on it (the plotter point
// at its top left corner).
struct Sheet {
    double width_in = 0.0, height_in = 0.0;
    double left = 0.0, top = 0.0;  // plotter units
};

// ---------------------------------------------------------------------------
// The hidden picture.

// The write end of the hidden picture, and the reason its last write
// failed.
struct TempFile {
    std::string path;
    FILE* f = nullptr;
    int write_errno = 0;
};

cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
    TempFile* tmp = static_cast<TempFile*>(closure);
    if (std::fwrite(data, 1, length, tmp->f) == length) return CAIRO_STATUS_SUCCESS;
    tmp->write_errno = errno;
    return CAIRO_STATUS_WRITE_ERROR;
}

// Opens a file of a fresh hidden name in OUTPUT's folder.
void open_temp(const std::string& output, TempFile& tmp) {
    const std::size_t slash = output.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? output : output.substr(slash + 1);
    std::string name = dir + "." + base + ".XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd < 0)
        throw OutputError("cannot create the picture '" + output + "': " + std::strerror(errno));
    // The permissions a file created by name would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    tmp.path = name;
    tmp.f = fdopen(fd, "wb");
    if (!tmp.f) {
        const int err = errno;
        close(fd);
        unlink(tmp.path.c_str());
        throw OutputError("cannot create the picture '" + output + "': " + std::strerror(err));
    }
}

// Closes the hidden picture and gives it the output's name; a failure
// anywhere removes it and says why.
void finish_temp(TempFile& tmp, const std::string& output) {
    std::string reason;
    if (std::fflush(tmp.f) != 0 || std::ferror(tmp.f)) reason = std::strerror(errno);
    if (std::fclose(tmp.f) != 0 && reason.empty()) reason = std::strerror(errno);
    tmp.f = nullptr;
    if (reason.empty()) {
        if (std::rename(tmp.path.c_str(), output.c_str()) == 0) return;
        reason = std::strerror(errno);
    }
    unlink(tmp.path.c_str());
    throw OutputError("cannot write the picture '" + output + "': " + reason);
}

void fail_temp(TempFile& tmp) {
    if (tmp.f) std::fclose(tmp.f);
    tmp.f = nullptr;
    unlink(tmp.path.c_str());
}

// ---------------------------------------------------------------------------
// The sheet.

// A letter or A4 sheet, landscape, the drawing as plotted.
Sheet paper_sheet(RenderPage page) {
    const double w = page == RenderPage::Letter ? 11.0 : 297.0 / 25.4;
    const double h = page == RenderPage::Letter ? 8.5 : 210.0 / 25.4;
    Sheet s;
    s.width_in = w;
    s.height_in = h;
    s.left = -kSheetOriginX * kPluPerInch;
    s.top = -kSheetOriginY * kPluPerInch + h * kPluPerInch;
    return s;
}

// The sheet for OPTIONS and the drawing's extent E (measured by the first
// walk).
Sheet choose_sheet(const Extent& measured, const RenderOptions& options) {
    if (options.page == RenderPage::Letter || options.page == RenderPage::A4)
        return paper_sheet(options.page);
    Extent e = measured;
    if (e.empty) {
        // Nothing drawn: a blank inch at the origin.
        e.x0 = e.y0 = 0.0;
        e.x1 = e.y1 = kPluPerInch;
    }
    const double m = kFitMargin * kPluPerInch;
    Sheet s;
    s.left = e.x0 - m;
    s.top = e.y1 + m;
    s.width_in = (e.x1 - e.x0 + 2.0 * m) / kPluPerInch;
    s.height_in = (e.y1 - e.y0 + 2.0 * m) / kPluPerInch;
    return s;
}

// Draws the plot file IN on CR, whose device space is SCALE units an inch
// on the page, SHEET's top left at its origin.
void draw_on(cairo_t* cr, const Sheet& sheet, double scale, std::istream& in,
             const std::string& plot_file, const RenderOptions& options, RenderCounts& counts) {
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    const double k = scale / kPluPerInch;  // device units a plotter unit
    cairo_matrix_t m;
    cairo_matrix_init(&m, k, 0.0, 0.0, -k, -sheet.left * k, sheet.top * k);
    cairo_set_matrix(cr, &m);
    cairo_set_line_width(cr, kPenWidthPlu);
    // A plotter pen's tip is round.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    Canvas canvas;
    canvas.cr = cr;
    canvas.pens = options.pens;
    const double r = kCairoReach / k;
    canvas.reach.x0 = std::max(canvas.reach.x0, sheet.left - r);
    canvas.reach.x1 = std::min(canvas.reach.x1, sheet.left + r);
    canvas.reach.y0 = std::max(canvas.reach.y0, sheet.top - r);
    canvas.reach.y1 = std::min(canvas.reach.y1, sheet.top + r);
    walk_plot(in, plot_file, canvas, counts);
}

// The reason a picture could not be made from cairo's STATUS.
std::string cairo_reason(cairo_status_t status, const TempFile& tmp) {
    if (status == CAIRO_STATUS_WRITE_ERROR && tmp.write_errno != 0)
        return std::strerror(tmp.write_errno);
    if (status == CAIRO_STATUS_NO_MEMORY) return std::strerror(ENOMEM);
    return cairo_status_to_string(status);
}

// Draws the picture of IN into TMP.
void make_picture(Format format, std::istream& in, const std::string& plot_file,
                  const std::string& output, const RenderOptions& options, TempFile& tmp,
                  RenderCounts& counts) {
    Canvas measure;
    walk_plot(in, plot_file, measure, counts);
    const Sheet sheet = choose_sheet(measure.extent, options);

    cairo_surface_t* surface = nullptr;
    double scale = 72.0;  // SVG and PDF: points an inch
    if (format == Format::Png) {
        const double wpx = png_side(sheet.width_in, options.dpi);
        const double hpx = png_side(sheet.height_in, options.dpi);
        if (wpx > kPngMaxSide || hpx > kPngMaxSide)
            throw OutputError("cannot write the picture '" + output + "': " +
                              std::to_string(long(wpx)) + " by " + std::to_string(long(hpx)) +
                              " pixels is too large a PNG (a lower --dpi, or an SVG or PDF)");
        scale = options.dpi;
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(wpx), int(hpx));
    } else if (format == Format::Svg) {
        surface = cairo_svg_surface_create_for_stream(write_to, &tmp, sheet.width_in * 72.0,
                                                      sheet.height_in * 72.0);
        cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PT);
    } else {
        surface = cairo_pdf_surface_create_for_stream(write_to, &tmp, sheet.width_in * 72.0,
                                                      sheet.height_in * 72.0);
    }
    cairo_t* cr = cairo_create(surface);
    try {
        draw_on(cr, sheet, scale, in, plot_file, options, counts);
    } catch (...) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        throw;
    }
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS && format == Format::Png)
        status = cairo_surface_write_to_png_stream(surface, write_to, &tmp);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw OutputError("cannot write the picture '" + output + "': " + cairo_reason(status, tmp));
}

}  // namespace

void render_plot(const std::string& plot_file, const std::string& output,
                 const RenderOptions& options, RenderCounts& counts) {
    counts = RenderCounts();
    const Format format = format_of(output);
    if (format == Format::None)
        throw OutputError("cannot write the picture '" + output +
                          "': its name must end in .svg, .pdf or .png");
    if (!(options.dpi > 0.0) || !std::isfinite(options.dpi))
        throw OutputError("cannot write the picture '" + output + "': the resolution must be above 0");
    load_letter_font();
    errno = 0;
    std::ifstream in(plot_file, std::ios::binary);
    if (!in)
        throw InputError(InputError::Open,
                         "cannot open the plot file '" + plot_file + "'" +
                             (errno != 0 ? ": " + std::string(std::strerror(errno)) : ""));
    // Neither the plot file nor a file the run reads is written over.  The
    // plot file is not noted as read: a program may write it again later.
    if (same_file(plot_file, output))
        throw OutputError("refusing to write '" + output + "': it is the plot file");
    check_output_file(output);

    TempFile tmp;
    open_temp(output, tmp);
    try {
        make_picture(format, in, plot_file, output, options, tmp, counts);
    } catch (...) {
        fail_temp(tmp);
        throw;
    }
    finish_temp(tmp, output);
}

std::string beside_name(const std::string& plot_file, const std::string& ext) {
    const std::size_t slash = plot_file.rfind('/');
    const std::size_t dot = plot_file.rfind('.');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string::npos || dot <= start) return plot_file + ext;
    return plot_file.substr(0, dot) + ext;
}

void tell_notes(const std::string& prefix, const std::string& plot_file,
                const RenderCounts& counts) {
    if (counts.asterisk_moves > 0)
        std::cerr << prefix << plot_file << ": " << counts.asterisk_moves
                  << (counts.asterisk_moves == 1 ? " move" : " moves")
                  << " with a coordinate field of asterisks skipped\n";
    if (counts.unknown_instructions > 0)
        std::cerr << prefix << plot_file << ": " << counts.unknown_instructions
                  << (counts.unknown_instructions == 1 ? " unknown or out-of-range instruction"
                                                       : " unknown or out-of-range instructions")
                  << " skipped\n";
}

void render_beside(const std::string& plot_file, int formats) {
    static const struct {
        int bit;
        const char* ext;
    } kKinds[] = {{RENDER_SVG, ".svg"}, {RENDER_PDF, ".pdf"}, {RENDER_PNG, ".png"}};
    const RenderOptions options;
    bool told = false;
    for (const auto& kind : kKinds) {
        if (!(formats & kind.bit)) continue;
        RenderCounts counts;
        render_plot(plot_file, beside_name(plot_file, kind.ext), options, counts);
        if (!told) tell_notes("", plot_file, counts);
        told = true;
    }
}

}  // namespace render
}  // namespace velkor
