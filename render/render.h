// render.h: pictures of plot files.  Reads the HP-GL that the plotting
// library writes and draws it the way the pen plotter would, as SVG, PDF or
// PNG (one drawing code, cairo underneath).
//
//     velkor::render::RenderOptions opt;        // fit page, colour pens
//     velkor::render::RenderCounts counts;
//     velkor::render::render_plot("swr.plt", "swr.svg", opt, counts);
//
//     velkor::render::render_beside("swr.plt", velkor::render::RENDER_SVG);
//
// Units: plotter units in the file (1016 to the inch), inches for the page.
// Failures throw the RunError kinds of dialog/dialog.h: InputError for a
// plot file that cannot be read or is no HP-GL (no instruction in its first
// kilobyte), OutputError for an output that cannot be written, whose
// extension names no known format, or that is the plot file or a file the
// run reads (check_output_file).  An output is written under a temporary
// name in its own folder and renamed when complete: a failed render, or one
// stopped by SIGINT, SIGTERM or SIGHUP, leaves no file behind and an
// existing picture untouched.  A plot file that cannot be read twice (a
// pipe, a FIFO) is kept in a temporary file under TMPDIR as it is read,
// removed however the run ends.
#pragma once

#include <string>
#include <vector>

#include "dialog/dialog.h"

namespace velkor {
namespace render {

// The sheet the picture is drawn on.
enum class RenderPage {
    Fit,     // the drawing's extent with a margin that keeps every label whole
    Letter,  // 11 by 8.5 inches, landscape, the plotter's origin near its corner
    A4       // 297 by 210 mm, landscape, the same origin
};

// How pens are shown: pen 1 black and the others distinct colours, or all
// black.
enum class RenderPens { Color, Black };

struct RenderOptions {
    RenderPage page = RenderPage::Fit;
    RenderPens pens = RenderPens::Color;
    double dpi = 150.0;  // PNG resolution, dots per inch; SVG and PDF are vector
};

// How a drawing was put on a letter or A4 sheet that does not hold it as
// plotted.
enum class SheetFit {
    AsPlotted,  // as plotted, the origin near the sheet's corner (and every fit page)
    Moved,      // at full size, centred on the landscape sheet
    Portrait,   // at full size, centred on the sheet turned to portrait
    Scaled,     // scaled down to fit, centred, in the orientation that loses least
    PdfLimit    // a fit page scaled down to the largest page PDF readers open
};

// What a render passed over or changed.  None of it stops the picture.
struct RenderCounts {
    long asterisk_moves = 0;  // moves with a coordinate field of asterisks, skipped
    // Instructions not known or not readable, with a number beyond the
    // plotter's range, or labels with letters beyond the range a picture
    // can hold: skipped (the letters that are in range are drawn).
    long unknown_instructions = 0;
    // Letters past the most a picture letters (kMaxLetters), skipped:
    // millions of letters make an SVG or PDF of gigabytes.
    long letters_over = 0;
    // How the drawing went on a letter or A4 sheet: the sheet, its
    // orientation, the drawing's scale on it and the drawing's size.
    SheetFit fit = SheetFit::AsPlotted;
    RenderPage page = RenderPage::Fit;
    bool portrait = false;
    double scale = 1.0;
    double width_in = 0.0, height_in = 0.0;  // the drawing's extent, inches
};

// The most letters one picture draws; the pen still moves past the rest.
constexpr long kMaxLetters = 200000;

// Renders PLOT_FILE to OUTPUT, whose extension (.svg, .pdf or .png, any
// case) chooses the format, with OPTIONS.  COUNTS (out): what was skipped
// or changed.  Throws as described above.
void render_plot(const std::string& plot_file, const std::string& output,
                 const RenderOptions& options, RenderCounts& counts);

// A page of a document: the plot files drawn on it, one over another on one
// sheet (a chart and the heading of the page, say).
using DocumentPage = std::vector<std::string>;

// Renders PAGES (in) as the pages of one PDF document OUTPUT (in, ending
// in .pdf), a page each, in order.  OPTIONS (in): with a letter or A4 page
// every page is that sheet (turned to portrait, or the drawing scaled, as
// render_plot puts one drawing on it); with a fit page each page is its own
// drawing's size.  COUNTS (out): a page's skips and sheet, one a page.
// Every plot file is read before the document is begun; it is written
// whole as a picture is, and throws as render_plot does, or OutputError
// for a name not ending in .pdf or no page at all.
void render_document(const std::vector<DocumentPage>& pages, const std::string& output,
                     const RenderOptions& options, std::vector<RenderCounts>& counts);

// What a plot file draws reaches: lines and letter cells, inches.
struct PlotBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The box of PLOT_FILE's drawing (out), as a fit page measures it: false,
// BOX untouched, when it draws nothing.  Throws InputError as render_plot.
bool plot_extent(const std::string& plot_file, PlotBox& box);

// The picture formats render_beside writes, to be or-ed together.
constexpr int RENDER_SVG = 1;
constexpr int RENDER_PDF = 2;
constexpr int RENDER_PNG = 4;

// The name of PLOT_FILE with its extension (whatever follows the last dot
// of the last path element; none when there is none) replaced by EXT (with
// its dot, e.g. ".svg").
std::string beside_name(const std::string& plot_file, const std::string& ext);

// Writes a picture of PLOT_FILE beside it, one for each format in FORMATS
// (RENDER_SVG | RENDER_PDF | RENDER_PNG): the same name with the extension
// .svg, .pdf, .png, fit page, colour pens, 150 dpi.  What was skipped is
// told on stderr (tell_notes, naming the plot file); failures throw as
// render_plot does.  Call it after the plot file is closed.  The plot file
// is not noted as a file the run reads (dialog.h): the program may write
// it again afterwards.
void render_beside(const std::string& plot_file, int formats);

// Tells on stderr what a render of PLOT_FILE skipped and how it put the
// drawing on its sheet, one line for each, each starting with PREFIX (such
// as "velkor-render: "); nothing when all went as plotted.
void tell_notes(const std::string& prefix, const std::string& plot_file,
                const RenderCounts& counts);

}  // namespace render

// The names the plotting programs, velkor-nec and outside callers written
// before the renderer had a namespace of its own call it by.
using render::beside_name;
using render::RENDER_PDF;
using render::RENDER_PNG;
using render::RENDER_SVG;
using render::render_beside;
using render::render_plot;
using render::DocumentPage;
using render::render_document;
using render::RenderCounts;
using render::RenderOptions;
using render::RenderPage;
using render::RenderPens;

}  // namespace velkor
