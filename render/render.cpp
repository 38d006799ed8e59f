// Pictures of plot files: the page, the cairo surface of each format, and
// the output written under a temporary name and renamed when complete.
#include <cairo-pdf.h>
#include <cairo-svg.h>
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
#include <vector>

#include "render/render_internal.h"

namespace velkor {

namespace {

enum class Format { None, Svg, Pdf, Png };

Format format_of(const std::string& output) {
    std::size_t slash = output.rfind('/');
    std::size_t dot = output.rfind('.');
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
constexpr double FIT_MARGIN = 0.25;
// Where the plotter's origin lies on a landscape sheet, inches from its
// left and lower edges.
constexpr double SHEET_ORIGIN_X = 0.25;
constexpr double SHEET_ORIGIN_Y = 0.25;
// The largest PNG side, pixels: beyond it the image would take gigabytes.
constexpr double PNG_MAX_SIDE = 16384.0;

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Whole pixels for INCHES at DPI; a side that is whole but for rounding
// (11 inches at 150 dpi) gets no extra pixel.
double png_side(const double& inches, const double& dpi) {
    return std::max(1.0, std::ceil(inches * dpi - 1e-6));
}

// The sheet in plotter units: its left, bottom, right and top edges.
struct Sheet {
    double left, bottom, right, top;
};

// The write end of a temporary output file.
struct TempFile {
    std::string path;
    FILE* f = nullptr;
};

cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
    FILE* f = static_cast<FILE*>(closure);
    return std::fwrite(data, 1, length, f) == length ? CAIRO_STATUS_SUCCESS
                                                       : CAIRO_STATUS_WRITE_ERROR;
}

// Opens a file of a fresh name in OUTPUT's folder.
void open_temp(const std::string& output, TempFile& tmp) {
    std::size_t slash = output.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? output : output.substr(slash + 1);
    std::string pattern = dir + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        throw OutputError("cannot create the picture '" + output + "': " + std::strerror(errno));
    // The permissions a file created by name would get.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    tmp.path = name.data();
    tmp.f = fdopen(fd, "wb");
    if (!tmp.f) {
        close(fd);
        unlink(tmp.path.c_str());
        throw OutputError("cannot create the picture '" + output + "'");
    }
}

// Closes the temporary file and gives it the output's name; a failure
// anywhere removes it.
void finish_temp(TempFile& tmp, const std::string& output, const bool& ok_so_far) {
    bool ok = ok_so_far && std::fflush(tmp.f) == 0 && !std::ferror(tmp.f);
    ok = std::fclose(tmp.f) == 0 && ok;
    tmp.f = nullptr;
    if (ok && std::rename(tmp.path.c_str(), output.c_str()) == 0) return;
    int err = errno;
    unlink(tmp.path.c_str());
    throw OutputError("cannot write the picture '" + output + "'" +
                      (ok ? std::string(": ") + std::strerror(err) : std::string()));
}

void fail_temp(TempFile& tmp) {
    if (tmp.f) std::fclose(tmp.f);
    tmp.f = nullptr;
    unlink(tmp.path.c_str());
}

// The sheet for OPTIONS; a fit sheet needs the drawing's extent, measured
// by a first walk over the file.
Sheet choose_sheet(std::istream& in, const std::string& plot_file, const RenderOptions& options) {
    if (options.page == RenderPage::Letter || options.page == RenderPage::A4) {
        double w = options.page == RenderPage::Letter ? 11.0 : 297.0 / 25.4;
        double h = options.page == RenderPage::Letter ? 8.5 : 210.0 / 25.4;
        Sheet s;
        s.left = -SHEET_ORIGIN_X * PLU_PER_INCH;
        s.bottom = -SHEET_ORIGIN_Y * PLU_PER_INCH;
        s.right = s.left + w * PLU_PER_INCH;
        s.top = s.bottom + h * PLU_PER_INCH;
        return s;
    }
    RenderCanvas measure;
    RenderCounts counts;
    walk_plot(in, plot_file, measure, counts);
    RenderExtent e = measure.extent;
    if (e.empty) {
        // Nothing drawn: a blank inch at the origin.
        e.x0 = e.y0 = 0.0;
        e.x1 = e.y1 = PLU_PER_INCH;
    }
    const double m = FIT_MARGIN * PLU_PER_INCH;
    return Sheet{e.x0 - m, e.y0 - m, e.x1 + m, e.y1 + m};
}

// Draws the plot file on CR, whose device space is SCALE units a plotter
// unit with SHEET's top left at its origin.
void draw_on(cairo_t* cr, const Sheet& sheet, const double& scale, std::istream& in,
             const std::string& plot_file, const RenderOptions& options, RenderCounts& counts) {
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    cairo_matrix_t m;
    cairo_matrix_init(&m, scale, 0.0, 0.0, -scale, -sheet.left * scale, sheet.top * scale);
    cairo_set_matrix(cr, &m);
    cairo_set_line_width(cr, PEN_WIDTH_PLU);
    // A plotter pen's tip is round.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    RenderCanvas canvas;
    canvas.cr = cr;
    canvas.pens = options.pens;
    walk_plot(in, plot_file, canvas, counts);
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

    const Sheet sheet = choose_sheet(in, plot_file, options);
    const double width_in = (sheet.right - sheet.left) / PLU_PER_INCH;
    const double height_in = (sheet.top - sheet.bottom) / PLU_PER_INCH;

    cairo_surface_t* surface = nullptr;
    double scale = 0.0;
    if (format == Format::Png) {
        double wpx = png_side(width_in, options.dpi), hpx = png_side(height_in, options.dpi);
        if (wpx > PNG_MAX_SIDE || hpx > PNG_MAX_SIDE)
            throw OutputError("cannot write the picture '" + output + "': " +
                              std::to_string(long(wpx)) + " by " + std::to_string(long(hpx)) +
                              " pixels is too large a PNG (a lower --dpi, or an SVG or PDF)");
        scale = options.dpi / PLU_PER_INCH;
    }

    TempFile tmp;
    open_temp(output, tmp);
    if (format == Format::Png) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                             int(png_side(width_in, options.dpi)),
                                             int(png_side(height_in, options.dpi)));
    } else if (format == Format::Svg) {
        surface = cairo_svg_surface_create_for_stream(write_to, tmp.f, width_in * 72.0,
                                                      height_in * 72.0);
        cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PT);
        scale = 72.0 / PLU_PER_INCH;
    } else if (format == Format::Pdf) {
        surface = cairo_pdf_surface_create_for_stream(write_to, tmp.f, width_in * 72.0,
                                                      height_in * 72.0);
        scale = 72.0 / PLU_PER_INCH;
    }
    cairo_t* cr = cairo_create(surface);
    try {
        draw_on(cr, sheet, scale, in, plot_file, options, counts);
    } catch (...) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        fail_temp(tmp);
        throw;
    }
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (format == Format::Png)
        ok = ok && cairo_surface_write_to_png_stream(surface, write_to, tmp.f) ==
                       CAIRO_STATUS_SUCCESS;
    cairo_surface_finish(surface);
    ok = ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    finish_temp(tmp, output, ok);
}

std::string beside_name(const std::string& plot_file, const std::string& ext) {
    std::size_t slash = plot_file.rfind('/');
    std::size_t dot = plot_file.rfind('.');
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string::npos || dot <= start) return plot_file + ext;
    return plot_file.substr(0, dot) + ext;
}

void tell_skipped(const std::string& prefix, const std::string& plot_file,
                  const RenderCounts& counts) {
    if (counts.asterisk_moves > 0)
        std::cerr << prefix << plot_file << ": " << counts.asterisk_moves
                  << (counts.asterisk_moves == 1 ? " move" : " moves")
                  << " with a coordinate field of asterisks skipped\n";
    if (counts.unknown_instructions > 0)
        std::cerr << prefix << plot_file << ": " << counts.unknown_instructions
                  << (counts.unknown_instructions == 1 ? " unknown instruction"
                                                       : " unknown instructions")
                  << " skipped\n";
}

void render_beside(const std::string& plot_file, const int& formats) {
    static const struct {
        int bit;
        const char* ext;
    } KINDS[] = {{RENDER_SVG, ".svg"}, {RENDER_PDF, ".pdf"}, {RENDER_PNG, ".png"}};
    RenderOptions options;
    bool told = false;
    for (const auto& kind : KINDS) {
        if (!(formats & kind.bit)) continue;
        RenderCounts counts;
        render_plot(plot_file, beside_name(plot_file, kind.ext), options, counts);
        if (!told) tell_skipped("", plot_file, counts);
        told = true;
    }
}

}  // namespace velkor
