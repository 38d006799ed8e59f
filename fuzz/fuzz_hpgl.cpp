// velkor-render's HP-GL reader on fuzzed plot files.
//
// The input is a plot file.  It is walked twice, as a picture is made:
// once measuring its extent, once drawing on a small image (the drawing
// scaled so that the plotter's whole range falls on it).  Checks beyond
// the sanitizers: the counts never go below zero, and a drawing's extent
// holds no NaN and no value beyond what its moves can reach: every byte
// at most one relative move at the plotter's limit, or one letter's
// advance, 1.5 letter widths of at most the limit in centimetres (400
// plotter units each).
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "dialog/dialog.h"
#include "harness.h"
#include "render/render_internal.h"

using namespace velkor;

namespace {

bool sound(const render::Extent& e, double reach) {
    if (e.empty) return true;
    for (double v : {e.x0, e.y0, e.x1, e.y1})
        if (!(std::fabs(v) <= reach)) return false;
    return e.x0 <= e.x1 && e.y0 <= e.y1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    render::load_letter_font();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const double reach = render::kParamLimit * 600.0 * (double(size) + 2.0);
    render::RenderCounts counts;
    render::Canvas measure;
    try {
        std::istringstream in(text);
        render::walk_plot(in, "fuzz.plt", measure, counts);
    } catch (const InputError&) {
        return 0;  // no HP-GL in the first kilobyte
    }
    if (counts.asterisk_moves < 0 || counts.unknown_instructions < 0)
        velkor_fuzz::fail("a count below zero");
    if (!sound(measure.extent, reach)) velkor_fuzz::fail("an extent beyond the moves' reach");

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
    cairo_t* cr = cairo_create(surface);
    const double k = 64.0 / (2.0 * render::kParamLimit);
    cairo_matrix_t m;
    cairo_matrix_init(&m, k, 0.0, 0.0, -k, 32.0, 32.0);
    cairo_set_matrix(cr, &m);
    cairo_set_line_width(cr, render::kPenWidthPlu);
    render::Canvas canvas;
    canvas.cr = cr;
    render::RenderCounts drawn;
    std::istringstream in(text);
    render::walk_plot(in, "fuzz.plt", canvas, drawn);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (drawn.unknown_instructions != counts.unknown_instructions ||
        drawn.asterisk_moves != counts.asterisk_moves)
        velkor_fuzz::fail("the drawing pass skipped what the measuring pass did not");
    return 0;
}
