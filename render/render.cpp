// Pictures of plot files: the sheet, the cairo surface of each format, the
// PNG encoder, and the output written under a hidden temporary name and
// renamed when complete (removed on a failure or a stop signal).
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fcntl.h>
#include <png.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "dialog/stops.h"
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

// The margin of a fit page around the drawing, inches; also what a moved,
// turned or scaled drawing keeps clear of a sheet's edges.
constexpr double kFitMargin = 0.25;
// Where the plotter's origin lies on a landscape sheet, inches from its
// left and lower edges.
constexpr double kSheetOriginX = 0.25;
constexpr double kSheetOriginY = 0.25;
// The largest PNG side, pixels: beyond it the image would take gigabytes.
constexpr double kPngMaxSide = 16384.0;
// The largest PDF page side, inches: 14 400 points, the most that PDF
// readers open (larger pages are refused or drawn blank).
constexpr double kPdfMaxSide = 200.0;
// cairo holds device coordinates in 24.8 fixed point (about 8.4 million);
// letters are kept a factor two inside that.
constexpr double kCairoReach = 4194304.0;
// The PNG's filter, zlib level and strategy, chosen on the benchmark pages
// at 150 dpi (encoding alone, best of five to seven; cairo's own writer
// uses libpng's defaults, every filter tried on each row and level 6):
//                        graph page (1650 x 1275)   trace page
//   every filter, 6      27.2 ms   81.7 KB          42.8 ms  169 KB
//   every filter, 1      20.7 ms   94.9 KB          32.1 ms  217 KB
//   up, 6                15.5 ms   83.8 KB          24.9 ms  169 KB
//   up, 3                 8.2 ms   93.7 KB          13.5 ms  202 KB
//   up, 1                 8.0 ms   95.9 KB          12.6 ms  217 KB
//   none, 3               7.8 ms  100.4 KB          12.9 ms  237 KB
// and, rows packed here rather than by libpng's transforms:
//   up, 3                 7.1 ms   91.5 KB          12.7 ms  198 KB
//   up, 1                 7.0 ms   93.7 KB          11.8 ms  212 KB
//   up, runs only         6.6 ms   82.4 KB          10.6 ms  185 KB
//   none, runs only       6.3 ms  139.0 KB          10.6 ms  456 KB
// Trying every filter on every row is most of the cost; line art on
// white is served as well by the one filter "up" (a row minus the row
// above: blank rows and long uprights become zeros).  What "up" leaves is
// mostly runs of zeros, which zlib's run-length strategy (Z_RLE, matches
// at distance one only; its level hardly matters) finds fastest and packs
// tighter than the usual search at level 3.  A palette would halve the
// time again, but an antialiased page has several hundred colours (837
// and 546 here).
constexpr int kPngFilter = PNG_FILTER_UP;
constexpr int kPngLevel = 3;
constexpr int kPngStrategy = Z_RLE;

// Whole pixels for INCHES at DPI; a side that is whole but for rounding
// (11 inches at 150 dpi) gets no extra pixel.
double png_side(double inches, double dpi) { return std::max(1.0, std::ceil(inches * dpi - 1e-6)); }

// The page: its size, where the drawing lies on it (the plotter point at
// its top left corner) and at what scale.
struct Sheet {
    double width_in = 0.0, height_in = 0.0;
    double left = 0.0, top = 0.0;  // plotter units
    double zoom = 1.0;             // the drawing's scale on the page
    SheetFit fit = SheetFit::AsPlotted;
    bool portrait = false;
};

// ---------------------------------------------------------------------------
// The hidden picture.  A stop signal removes it (a stop action of the
// replacement, dialog/stops.h), then ends the program with its status.

// The hidden picture (a FileReplacement of the output), its write end, and
// the reason its last write failed.
struct TempFile {
    explicit TempFile(const std::string& output) {
        out = std::make_unique<FileReplacement>(output, "the picture");
        f = out->stream();
    }
    std::unique_ptr<FileReplacement> out;
    FILE* f = nullptr;
    int write_errno = 0;
};

cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
    TempFile* tmp = static_cast<TempFile*>(closure);
    if (std::fwrite(data, 1, length, tmp->f) == length) return CAIRO_STATUS_SUCCESS;
    tmp->write_errno = errno;
    return CAIRO_STATUS_WRITE_ERROR;
}

// Gives the hidden picture the output's name; a failure removes it and
// says why.
void finish_temp(TempFile& tmp) {
    tmp.f = nullptr;
    tmp.out->commit();
}

void fail_temp(TempFile& tmp) {
    tmp.f = nullptr;
    tmp.out->discard();
}

// ---------------------------------------------------------------------------
// A plot file from a pipe: each block read is kept in an unnamed file
// under TMPDIR for the second walk (a pipe cannot be rewound).  The file's
// name is removed as soon as it is open, so nothing is left behind however
// the run ends.
struct PipeCopy {
    int fd = -1;
    std::ifstream in;
    ~PipeCopy() {
        if (fd >= 0) ::close(fd);
    }
};

void open_pipe_copy(const std::string& plot_file, PipeCopy& copy) {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string path = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/velkor-render-XXXXXX";
    copy.fd = mkstemp(&path[0]);
    if (copy.fd < 0)
        throw OutputError("cannot keep a copy of the plot file '" + plot_file +
                          "', read from a pipe, in TMPDIR (" + path + "): " + std::strerror(errno));
    copy.in.open(path, std::ios::binary);
    const int err = errno;
    ::unlink(path.c_str());
    if (!copy.in)
        throw OutputError("cannot keep a copy of the plot file '" + plot_file +
                          "', read from a pipe, in TMPDIR: " + std::strerror(err));
}

// ---------------------------------------------------------------------------
// The sheet.

// A letter or A4 sheet for a drawing of extent E: as plotted when it holds
// the drawing; otherwise the drawing centred at full size, on the landscape
// sheet when that holds it, else on the sheet turned to portrait, else
// scaled down in the orientation that keeps it largest.
Sheet paper_sheet(const Extent& e, RenderPage page) {
    const double w = page == RenderPage::Letter ? 11.0 : 297.0 / 25.4;
    const double h = page == RenderPage::Letter ? 8.5 : 210.0 / 25.4;
    Sheet s;
    s.width_in = w;
    s.height_in = h;
    s.left = -kSheetOriginX * kPluPerInch;
    s.top = -kSheetOriginY * kPluPerInch + h * kPluPerInch;
    const double right = s.left + w * kPluPerInch, bottom = s.top - h * kPluPerInch;
    if (e.empty || (e.x0 >= s.left && e.x1 <= right && e.y0 >= bottom && e.y1 <= s.top)) return s;

    const double ew = e.x1 - e.x0, eh = e.y1 - e.y0;
    const double room_w = (w - 2.0 * kFitMargin) * kPluPerInch;
    const double room_h = (h - 2.0 * kFitMargin) * kPluPerInch;
    if (ew <= room_w && eh <= room_h) {
        s.fit = SheetFit::Moved;
    } else if (ew <= room_h && eh <= room_w) {
        s.fit = SheetFit::Portrait;
        s.portrait = true;
    } else {
        const double landscape = std::min(room_w / ew, room_h / eh);
        const double portrait = std::min(room_h / ew, room_w / eh);
        s.fit = SheetFit::Scaled;
        s.portrait = portrait > landscape;
        s.zoom = std::max(landscape, portrait);
    }
    if (s.portrait) std::swap(s.width_in, s.height_in);
    const double span_x = s.width_in * kPluPerInch / s.zoom;
    const double span_y = s.height_in * kPluPerInch / s.zoom;
    s.left = (e.x0 + e.x1) / 2.0 - span_x / 2.0;
    s.top = (e.y0 + e.y1) / 2.0 + span_y / 2.0;
    return s;
}

// The sheet for OPTIONS and the drawing's extent E (measured by the first
// walk), in FORMAT: a fit page larger than a PDF page can be is scaled
// down to that size.
Sheet choose_sheet(const Extent& measured, const RenderOptions& options, Format format) {
    if (options.page == RenderPage::Letter || options.page == RenderPage::A4)
        return paper_sheet(measured, options.page);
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
    const double side = std::max(s.width_in, s.height_in);
    if (format == Format::Pdf && side > kPdfMaxSide) {
        s.fit = SheetFit::PdfLimit;
        s.zoom = kPdfMaxSide / side;
        s.width_in *= s.zoom;
        s.height_in *= s.zoom;
    }
    return s;
}

// Draws the plot file IN on CR, whose device space is SCALE units an inch
// on the page, SHEET's top left at its origin: from KEPT, the calls the
// measuring walk kept, when it kept them all (COUNTS then the measuring
// walk's, brought up to date), else by reading IN again.
// draw_on without the white paper under it: a layer drawn over a page
// already begun (a document's page of several plot files).
void draw_layer(cairo_t* cr, const Sheet& sheet, double scale, std::istream& in,
                const std::string& plot_file, const RenderOptions& options,
                const CanvasRecord* kept, RenderCounts& counts);

void draw_on(cairo_t* cr, const Sheet& sheet, double scale, std::istream& in,
             const std::string& plot_file, const RenderOptions& options,
             const CanvasRecord* kept, RenderCounts& counts) {
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    draw_layer(cr, sheet, scale, in, plot_file, options, kept, counts);
}

void draw_layer(cairo_t* cr, const Sheet& sheet, double scale, std::istream& in,
                const std::string& plot_file, const RenderOptions& options,
                const CanvasRecord* kept, RenderCounts& counts) {
    const double k = scale / kPluPerInch * sheet.zoom;  // device units a plotter unit
    cairo_matrix_t m;
    cairo_matrix_init(&m, k, 0.0, 0.0, -k, -sheet.left * k, sheet.top * k);
    cairo_set_matrix(cr, &m);
    // A pen is as wide on a scaled drawing as on any other.
    cairo_set_line_width(cr, kPenWidthPlu / sheet.zoom);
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
    if (kept)
        canvas_replay(canvas, *kept, counts);
    else
        walk_plot(in, plot_file, canvas, counts);
}

// ---------------------------------------------------------------------------
// The PNG, through libpng rather than cairo's writer, which cannot be given
// a compression level.  8-bit RGB, as cairo writes an RGB24 image.

struct PngTrouble {
    char message[200];
};

void png_failed(png_structp png, png_const_charp message) {
    PngTrouble* t = static_cast<PngTrouble*>(png_get_error_ptr(png));
    std::snprintf(t->message, sizeof t->message, "%s", message);
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

void png_write(png_structp png, png_bytep data, png_size_t length) {
    TempFile* tmp = static_cast<TempFile*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, tmp->f) != length) {
        tmp->write_errno = errno;
        png_error(png, "write error");
    }
}

void png_flush(png_structp) {}

// Writes the image SURFACE to TMP; false with TROUBLE's message (or the
// write's errno in TMP) when it cannot.  No object with a destructor lives
// in this frame: libpng's errors come back through longjmp.
bool write_png(cairo_surface_t* surface, TempFile& tmp, PngTrouble& trouble) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // Set after setjmp and freed after a jump back: volatile.
    unsigned char* volatile row = nullptr;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &trouble, png_failed, png_warned);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::free(row);
        return false;
    }
    png_set_write_fn(png, &tmp, png_write, png_flush);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kPngFilter);
    png_set_compression_level(png, kPngLevel);
    png_set_compression_strategy(png, kPngStrategy);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // cairo's pixel is a native 32-bit word 0xXXRRGGBB, packed here into
    // the PNG's R, G, B bytes (faster than libpng's general transforms).
    // The row lives on the heap while a libpng error may jump out of this
    // frame: it is freed on both ways out.
    // One byte more than the row: a pixel is stored as four bytes, the
    // fourth overwritten by the next pixel.
    row = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(w) * 3 + 1));
    if (!row) png_error(png, "out of memory");
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* in =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        unsigned char* out = row;  // the volatile pointer read once a row
        for (int x = 0; x < w; ++x, out += 3) {
            const std::uint32_t v = in[x];
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            // 0xRRGGBB00 byte-swapped: R, G, B, 0 in memory.
            const std::uint32_t rgb0 = __builtin_bswap32(v << 8);
            std::memcpy(out, &rgb0, 4);
#else
            out[0] = static_cast<unsigned char>(v >> 16);
            out[1] = static_cast<unsigned char>(v >> 8);
            out[2] = static_cast<unsigned char>(v);
#endif
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::free(row);
    return true;
}

// The reason a picture could not be made from cairo's STATUS.
std::string cairo_reason(cairo_status_t status, const TempFile& tmp) {
    if (status == CAIRO_STATUS_WRITE_ERROR && tmp.write_errno != 0)
        return std::strerror(tmp.write_errno);
    if (status == CAIRO_STATUS_NO_MEMORY) return std::strerror(ENOMEM);
    return cairo_status_to_string(status);
}

// Draws the picture of IN (and the first walk's COPY, for a pipe) into TMP.
void make_picture(Format format, std::istream& in, PipeCopy* copy, const std::string& plot_file,
                  const std::string& output, const RenderOptions& options, TempFile& tmp,
                  RenderCounts& counts) {
    // The first walk measures the drawing and keeps what it would draw,
    // up to CanvasRecord::kMaxBytes: a typical page is then read once.
    Canvas measure;
    CanvasRecord kept;
    measure.record = &kept;
    walk_plot(in, plot_file, measure, counts, copy ? copy->fd : -1);
    const bool replay = !kept.overflow;
    std::istream& again = copy ? static_cast<std::istream&>(copy->in) : in;
    const Sheet sheet = choose_sheet(measure.extent, options, format);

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
        draw_on(cr, sheet, scale, again, plot_file, options, replay ? &kept : nullptr, counts);
    } catch (...) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        throw;
    }
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    std::string why;
    if (status == CAIRO_STATUS_SUCCESS && format == Format::Png) {
        PngTrouble trouble{};
        if (!write_png(surface, tmp, trouble))
            why = tmp.write_errno != 0 ? std::strerror(tmp.write_errno) : trouble.message;
    }
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (why.empty() && status != CAIRO_STATUS_SUCCESS) why = cairo_reason(status, tmp);
    if (!why.empty()) throw OutputError("cannot write the picture '" + output + "': " + why);

    counts.fit = sheet.fit;
    counts.page = options.page;
    counts.portrait = sheet.portrait;
    counts.scale = sheet.zoom;
    if (!measure.extent.empty) {
        counts.width_in = (measure.extent.x1 - measure.extent.x0) / kPluPerInch;
        counts.height_in = (measure.extent.y1 - measure.extent.y0) / kPluPerInch;
    }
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
    // A file that is neither a regular file nor a folder (whose read fails
    // with its own reason) is read once: a pipe, a FIFO, a terminal.
    struct stat st;
    const bool piped = ::stat(plot_file.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
                       !S_ISDIR(st.st_mode);

    install_stop_handler();  // for a caller that has not: run_program has
    TempFile tmp(output);
    try {
        PipeCopy copy;
        if (piped) open_pipe_copy(plot_file, copy);
        make_picture(format, in, piped ? &copy : nullptr, plot_file, output, options, tmp, counts);
    } catch (...) {
        fail_temp(tmp);
        throw;
    }
    finish_temp(tmp);
}

namespace {

// One plot file of a document's page, measured: its extent and the calls
// kept to draw it without reading it again (when they fit the record).
struct Layer {
    std::string name;
    Extent extent;
    CanvasRecord kept;
    RenderCounts counts;  // what it skips, as render_plot counts it
};

// Measures the plot file NAME for a document written to OUTPUT.
void measure_layer(const std::string& name, const std::string& output, Layer& layer) {
    errno = 0;
    std::ifstream in(name, std::ios::binary);
    if (!in)
        throw InputError(InputError::Open,
                         "cannot open the plot file '" + name + "'" +
                             (errno != 0 ? ": " + std::string(std::strerror(errno)) : ""));
    if (!output.empty() && same_file(name, output))
        throw OutputError("refusing to write '" + output + "': it is the plot file '" + name + "'");
    layer.name = name;
    Canvas measure;
    measure.record = &layer.kept;
    walk_plot(in, name, measure, layer.counts);
    layer.extent = measure.extent;
}

// The extent of every layer of a page together.
Extent page_extent(const std::vector<Layer>& layers) {
    Extent e;
    for (const Layer& l : layers) {
        if (l.extent.empty) continue;
        extent_add(e, l.extent.x0, l.extent.y0, 0.0);
        extent_add(e, l.extent.x1, l.extent.y1, 0.0);
    }
    return e;
}

// Draws the LAYERS of one page on CR, the sheet SHEET's size already set,
// and ends the page.  COUNTS (out): what the page's layers skipped.
void draw_page(cairo_t* cr, const Sheet& sheet, std::vector<Layer>& layers,
               const RenderOptions& options, RenderCounts& counts) {
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    for (Layer& l : layers) {
        // Drawn as render_plot draws: from the kept calls, or the file read
        // again when they were too many to keep.
        std::ifstream again;
        if (l.kept.overflow) {
            again.open(l.name, std::ios::binary);
            if (!again)
                throw InputError(InputError::Open, "cannot open the plot file '" + l.name + "'");
        }
        draw_layer(cr, sheet, 72.0, again, l.name, options, l.kept.overflow ? nullptr : &l.kept,
                   l.counts);
        counts.asterisk_moves += l.counts.asterisk_moves;
        counts.unknown_instructions += l.counts.unknown_instructions;
        counts.letters_over += l.counts.letters_over;
    }
    cairo_show_page(cr);
}

}  // namespace

bool plot_extent(const std::string& plot_file, PlotBox& box) {
    load_letter_font();
    Layer layer;
    measure_layer(plot_file, "", layer);
    if (layer.extent.empty) return false;
    box.x0 = layer.extent.x0 / kPluPerInch;
    box.y0 = layer.extent.y0 / kPluPerInch;
    box.x1 = layer.extent.x1 / kPluPerInch;
    box.y1 = layer.extent.y1 / kPluPerInch;
    return true;
}

void render_document(const std::vector<DocumentPage>& pages, const std::string& output,
                     const RenderOptions& options, std::vector<RenderCounts>& counts) {
    counts.assign(pages.size(), RenderCounts());
    if (format_of(output) != Format::Pdf)
        throw OutputError("cannot write the document '" + output + "': its name must end in .pdf");
    if (pages.empty())
        throw OutputError("cannot write the document '" + output + "': it has no page");
    load_letter_font();
    // Every page is measured before the document is begun: a plot file that
    // cannot be read fails the run before anything is written.  The sheets
    // are chosen as render_plot chooses one picture's.
    std::vector<std::vector<Layer>> layers(pages.size());
    std::vector<Sheet> sheets;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        layers[p] = std::vector<Layer>(pages[p].size());
        for (std::size_t f = 0; f < pages[p].size(); ++f)
            measure_layer(pages[p][f], output, layers[p][f]);
        const Extent e = page_extent(layers[p]);
        sheets.push_back(choose_sheet(e, options, Format::Pdf));
        RenderCounts& c = counts[p];
        c.fit = sheets.back().fit;
        c.page = options.page;
        c.portrait = sheets.back().portrait;
        c.scale = sheets.back().zoom;
        if (!e.empty) {
            c.width_in = (e.x1 - e.x0) / kPluPerInch;
            c.height_in = (e.y1 - e.y0) / kPluPerInch;
        }
    }
    check_output_file(output);

    install_stop_handler();  // for a caller that has not: run_program has
    TempFile tmp(output);
    try {
        cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
            write_to, &tmp, sheets[0].width_in * 72.0, sheets[0].height_in * 72.0);
        cairo_t* cr = cairo_create(surface);
        try {
            for (std::size_t p = 0; p < pages.size(); ++p) {
                // A page's size is set before anything is drawn on it.
                cairo_pdf_surface_set_size(surface, sheets[p].width_in * 72.0,
                                           sheets[p].height_in * 72.0);
                draw_page(cr, sheets[p], layers[p], options, counts[p]);
            }
        } catch (...) {
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
            throw;
        }
        cairo_status_t status = cairo_status(cr);
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS)
            throw OutputError("cannot write the document '" + output +
                              "': " + cairo_reason(status, tmp));
    } catch (...) {
        fail_temp(tmp);
        throw;
    }
    finish_temp(tmp);
}

std::string beside_name(const std::string& plot_file, const std::string& ext) {
    const std::size_t slash = plot_file.rfind('/');
    const std::size_t dot = plot_file.rfind('.');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string::npos || dot <= start) return plot_file + ext;
    return plot_file.substr(0, dot) + ext;
}

namespace {

// SCALE in percent, rounded down: whole percents, or two significant
// digits below one percent, so that a tiny scale never reads "0 %".
std::string percent_down(double scale) {
    const double p = scale * 100.0;
    const int decimals = p >= 1.0 || !(p > 0.0) ? 0 : int(std::ceil(-std::log10(p))) + 1;
    const double step = std::pow(10.0, decimals);
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(decimals);
    s << std::floor(p * step) / step;
    return s.str();
}

}  // namespace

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
    if (counts.letters_over > 0)
        std::cerr << prefix << plot_file << ": " << counts.letters_over << " letters beyond the "
                  << kMaxLetters << " a picture holds skipped\n";
    if (counts.fit == SheetFit::AsPlotted) return;
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(1);
    s << prefix << plot_file << ": the drawing, " << counts.width_in << " by " << counts.height_in
      << " inches, ";
    if (counts.fit == SheetFit::PdfLimit) {
        s << "is larger than a PDF page can be (" << int(kPdfMaxSide) << " inches): scaled to "
          << percent_down(counts.scale) << " %\n";
        std::cerr << s.str();
        return;
    }
    s << "does not fit the " << (counts.page == RenderPage::A4 ? "A4" : "letter")
      << " sheet as plotted: ";
    switch (counts.fit) {
    case SheetFit::Moved: s << "moved onto it, at full size\n"; break;
    case SheetFit::Portrait: s << "turned to portrait, at full size\n"; break;
    default:
        s << "scaled to " << percent_down(counts.scale) << " % on the sheet "
          << (counts.portrait ? "turned to portrait\n" : "in landscape\n");
    }
    std::cerr << s.str();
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
