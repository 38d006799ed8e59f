// render_internal.h: the pieces of the renderer, for its own files, its
// tests and its fuzz target.  The reader walks a plot file once for each
// pass and hands every line and letter to a canvas: with no cairo context
// behind it the canvas only measures the drawing's extent (the first pass),
// with one it draws.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "render/render.h"

// cairo's own declaration of its context, so that this header needs no
// cairo include path.
typedef struct _cairo cairo_t;

namespace velkor {
namespace render {

// Plotter units to the inch, the device unit of the plot file.
constexpr double kPluPerInch = 1016.0;

// The plotter's number range: a parameter beyond it is no number it can
// take, and its instruction is skipped.  Letter cells are held to the same
// range (Canvas::reach).
constexpr double kParamLimit = 8388607.0;

// The longest number field the reader takes, characters: a longer one is
// no number the plotter takes (a parameter of the range above needs seven
// digits and a few decimals), and its instruction is skipped without the
// field being kept.
constexpr int kMaxField = 40;

// The pen line width, plotter units: 0.3 mm.
constexpr double kPenWidthPlu = 0.3 / 25.4 * kPluPerInch;

// A box in plotter units; empty until something is added.
struct Extent {
    bool empty = true;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

// Adds a point, widened by R (plotter units) on every side, to EXTENT.
void extent_add(Extent& extent, double x, double y, double r);

// The calls a measuring walk made on its canvas, kept so that the drawing
// walk can make the same calls without reading the file again: lines
// (canvas_line's arguments), letters drawn or measured (canvas_letter's),
// flushes, and the ends of labels with whether the measuring walk counted
// them as skipped.  Kept tight, for the pages that fault in every fresh
// page of memory cost more than the reading saved: a byte for each call's
// kind and its numbers in blocks that are never copied as they grow; a
// line that goes on from the last line's end in its style keeps only its
// end (17 bytes: half a megabyte for a page of 32768 points).
struct CanvasRecord {
    enum Kind : unsigned char { LineOn, Line, Letter, Flush, LabelEnd, LabelEndSkipped };
    // The bytes kept at most: a larger drawing is given up (the list
    // emptied, OVERFLOW set) and the file read again, so that memory stays
    // bounded.
    static constexpr std::size_t kMaxBytes = std::size_t(4) << 20;
    static constexpr std::size_t kBlock = 8192;  // numbers a block, 64 KB
    std::vector<unsigned char> kinds;
    std::vector<std::unique_ptr<double[]>> blocks;
    std::size_t used = 0;   // numbers in the last block
    std::size_t bytes = 0;  // kept so far
    bool overflow = false;
    // The last line kept: its style and its end.
    bool any_line = false;
    int pen = 0, dash = -1;
    double dash_length = 0.0, x = 0.0, y = 0.0;
};

// Where a walk draws.  cr null: measure only.
struct Canvas {
    cairo_t* cr = nullptr;
    RenderPens pens = RenderPens::Color;
    Extent extent;  // every line and letter cell reached so far
    // Letters with a corner of their cell outside are skipped: the
    // plotter's range, and for a picture also what cairo's 24.8
    // fixed-point device coordinates hold at its scale.
    Extent reach{false, -kParamLimit, -kParamLimit, kParamLimit, kParamLimit};
    // The open polyline: its style, its last point, the points it holds
    // (stroked every so many, so that memory does not grow with it), and
    // for a line type the dash offset it was started with and the distance
    // along the pattern reached at its last point.
    bool path_open = false;
    int path_pen = -1;
    int path_dash = -1;  // line type, -1 solid
    double dash_length = 0.0;
    double last_x = 0.0, last_y = 0.0;
    long path_points = 0;
    double path_offset = 0.0;
    double phase = 0.0;
    // Measuring only: where the calls are kept (none: not kept; set to
    // none when the record overflows).
    CanvasRecord* record = nullptr;
};

// One straight stroke from (X0, Y0) to (X1, Y1), plotter units, with pen
// PEN (1 to 9, higher ones repeat the colours; 0 and below draw nothing)
// and line type DASH (-1 solid) of pattern length DASH_LENGTH (plotter
// units).
void canvas_line(Canvas& canvas, int pen, int dash, double dash_length, double x0, double y0,
                 double x1, double y1);

// Strokes the open polyline, if any.
void canvas_flush(Canvas& canvas);

// The letter C of a label with pen PEN: its cell's lower-left corner at
// (X, Y), the baseline along the unit vector (UX, UY), the letter W wide
// and H high (plotter units).  Blanks and letters the font lacks draw
// nothing but still count in the extent as a cell.  False, with nothing
// drawn or measured, when a corner of the cell lies outside canvas.reach.
bool canvas_letter(Canvas& canvas, int pen, unsigned char c, double x, double y, double ux,
                   double uy, double w, double h);

// The end of a label, SKIPPED when a letter of it was out of reach (and
// the label counted as unknown): kept for canvas_replay.
void canvas_label_end(Canvas& canvas, bool skipped);

// Makes on CANVAS, which draws, the calls a measuring walk kept in RECORD,
// and ends with a flush.  COUNTS (in and out): the measuring walk's,
// brought to what a drawing walk of the file would count (a label with a
// letter beyond the drawing's reach but not the plotter's).
void canvas_replay(Canvas& canvas, const CanvasRecord& record, RenderCounts& counts);

// Loads the stroke font once; throws RunError when its data are missing.
void load_letter_font();

// Reads the plot file IN (NAME for messages) from its start and hands
// everything it draws to CANVAS.  COUNTS (out): what it skipped.  With
// COPY_FD at 0 or above IN is a pipe: it is read from where it stands, not
// rewound, and every byte read is written to COPY_FD for a later walk.
// Throws InputError(Syntax) when the first kilobyte holds no instruction,
// InputError(Read) when the file cannot be read, OutputError when the copy
// cannot be written.
void walk_plot(std::istream& in, const std::string& name, Canvas& canvas, RenderCounts& counts,
               int copy_fd = -1);

// A number field of the plot file, TEXT[0, LEN): true with VALUE set when
// it is a decimal number (a sign, digits, a point) within kParamLimit, as
// strtod reads it; false otherwise.  The reader parses fields in place with
// the same result.
bool parse_field(const char* text, int len, double& value);

}  // namespace render
}  // namespace velkor
