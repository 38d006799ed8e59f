// render_internal.h: the pieces of the renderer, for its own files and its
// tests.  The reader walks a plot file once for each pass and hands every
// line and letter to a canvas: with no cairo context behind it the canvas
// only measures the drawing's extent (the first pass of a fit page), with
// one it draws.
#pragma once

#include <cairo.h>

#include <iosfwd>
#include <string>

#include "render/render.h"

namespace velkor {

// Plotter units to the inch, the device unit of the plot file.
constexpr double PLU_PER_INCH = 1016.0;

// A box in plotter units; empty until something is added.
struct RenderExtent {
    bool empty = true;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

// Where a walk draws.  cr null: measure only.
struct RenderCanvas {
    cairo_t* cr = nullptr;
    RenderPens pens = RenderPens::Color;
    RenderExtent extent;  // every line and letter cell reached so far
    // The open polyline: its style and its last point.
    bool path_open = false;
    int path_pen = -1;
    int path_dash = -1;  // line type, -1 solid
    double dash_length = 0.0;
    double last_x = 0.0, last_y = 0.0;
    long path_points = 0;  // points in the open polyline
};

// The pen line width, plotter units: 0.3 mm.
constexpr double PEN_WIDTH_PLU = 0.3 / 25.4 * PLU_PER_INCH;

// Adds a point, widened by R (in, plotter units) on every side, to EXTENT.
void extent_add(RenderExtent& extent, const double& x, const double& y, const double& r);

// One straight stroke from (X0, Y0) to (X1, Y1), plotter units, with pen
// PEN (in, 1 to 9; 0 draws nothing) and line type DASH (in, -1 solid) of
// pattern length DASH_LENGTH (in, plotter units).
void canvas_line(RenderCanvas& canvas, const int& pen, const int& dash, const double& dash_length,
                 const double& x0, const double& y0, const double& x1, const double& y1);

// Strokes the open polyline, if any.
void canvas_flush(RenderCanvas& canvas);

// The letter C (in) of a label with pen PEN: its cell's lower-left corner at
// (X, Y), the baseline along the unit vector (UX, UY), the letter W wide
// and H high (plotter units).  Blanks and letters the font lacks draw
// nothing but still count in the extent as a cell.
void canvas_letter(RenderCanvas& canvas, const int& pen, const char& c, const double& x,
                   const double& y, const double& ux, const double& uy, const double& w,
                   const double& h);

// Loads the stroke font once; throws RunError when its data are missing.
void load_letter_font();

// Reads the plot file IN (in; NAME, in, for messages) from its start and
// hands everything it draws to CANVAS.  COUNTS (out) holds what it skipped.
// Throws InputError(Syntax) when its first kilobyte holds no instruction,
// InputError(EndOfInput) when it cannot be read.
void walk_plot(std::istream& in, const std::string& name, RenderCanvas& canvas,
               RenderCounts& counts);

// Tells on stderr what a render of PLOT_FILE skipped, one line for each kind,
// each starting with PREFIX (such as "velkor-render: ").
void tell_skipped(const std::string& prefix, const std::string& plot_file,
                  const RenderCounts& counts);

}  // namespace velkor
