// render.h: pictures of plot files.  Reads the HP-GL that the plotting
// library writes and draws it the way the pen plotter would, as SVG, PDF or
// PNG (one drawing code, cairo underneath).
//
//     velkor::RenderOptions opt;                 // fit page, colour pens
//     velkor::RenderCounts counts;
//     velkor::render_plot("swr.plt", "swr.svg", opt, counts);
//
//     velkor::render_beside("swr.plt", velkor::RENDER_SVG | velkor::RENDER_PNG);
//
// Units: plotter units in the file (1016 to the inch), inches for the page.
// Failures throw the RunError kinds of dialog/dialog.h: InputError for a
// plot file that cannot be read or is no HP-GL (no instruction in its first
// kilobyte), OutputError for an output that cannot be written, whose
// extension names no known format, or that is the plot file or a file the
// run reads (check_output_file).  An output is written under a temporary
// name in its own folder and renamed when complete: a failed render leaves
// no file behind and an existing picture untouched.
#pragma once

#include <string>

#include "dialog/dialog.h"

namespace velkor {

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

// What a render passed over.  Neither stops the picture.
struct RenderCounts {
    long asterisk_moves = 0;        // moves with a coordinate field of asterisks, skipped
    long unknown_instructions = 0;  // instructions not known or not readable, skipped
};

// Renders PLOT_FILE (in) to OUTPUT (in), whose extension (.svg, .pdf or
// .png, any case) chooses the format, with OPTIONS (in).  COUNTS (out):
// what was skipped.  Throws as described above.
void render_plot(const std::string& plot_file, const std::string& output,
                 const RenderOptions& options, RenderCounts& counts);

// The picture formats render_beside writes, to be or-ed together.
constexpr int RENDER_SVG = 1;
constexpr int RENDER_PDF = 2;
constexpr int RENDER_PNG = 4;

// The name of PLOT_FILE (in) with its extension (whatever follows the last
// dot of the last path element; none when there is none) replaced by EXT
// (in, with its dot, e.g. ".svg").
std::string beside_name(const std::string& plot_file, const std::string& ext);

// Writes a picture of PLOT_FILE (in) beside it, one for each format in
// FORMATS (in: RENDER_SVG | RENDER_PDF | RENDER_PNG): the same name with the
// extension .svg, .pdf, .png, fit page, colour pens, 150 dpi.  Skipped
// asterisk moves and unknown instructions are told on stderr (one line
// each, naming the plot file); failures throw as render_plot does.  Call
// it after the plot file is closed.  The plot file is not noted as a file
// the run reads (dialog.h): the program may write it again afterwards.
void render_beside(const std::string& plot_file, const int& formats);

}  // namespace velkor
