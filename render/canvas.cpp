// The canvas: pen strokes and stroke-font letters on a cairo context, or
// only their extent when no context is behind it.
// The font library's header is plain C without C++ guards.
extern "C" {
#include <hersheyfont.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

#include "render/render_internal.h"

namespace velkor {

namespace {

// The stroke font, loaded once: Hershey simplex roman, a single-stroke
// face like the plotter's own character set.
struct FontFree {
    void operator()(hershey_font* f) const { hershey_font_free(f); }
};
std::unique_ptr<hershey_font, FontFree> g_font;

// Font units: capitals stand 21 high on the baseline; a capital's body is
// about 16 wide.
constexpr double FONT_CAP = 21.0;
constexpr double FONT_BODY = 16.0;
// The widest a letter may spread over its cell, in letter widths: the cell
// is 1.5 letter widths, so this keeps a blank between neighbours.
constexpr double MAX_SPREAD = 1.3;
// A solid polyline is stroked every so many points: cairo strokes a path
// as a whole, so a long one would take memory in proportion to the file.
// With round caps and joins the pieces meet as one line would.
constexpr long STROKE_POINTS = 2048;

// Pen colours, pens 1 to 9 (red, green, blue, ...): pen 1 black, the
// others apart from each other and from black on white.
constexpr double PEN_RGB[9][3] = {
    {0.00, 0.00, 0.00}, {0.84, 0.15, 0.16}, {0.17, 0.63, 0.17},
    {0.12, 0.47, 0.71}, {1.00, 0.50, 0.05}, {0.58, 0.40, 0.74},
    {0.55, 0.34, 0.29}, {0.89, 0.47, 0.76}, {0.09, 0.75, 0.81}};

void set_pen(RenderCanvas& canvas, const int& pen, const int& dash, const double& dash_length) {
    cairo_t* cr = canvas.cr;
    if (canvas.pens == RenderPens::Black)
        cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    else {
        const double* c = PEN_RGB[(pen - 1) % 9];
        cairo_set_source_rgb(cr, c[0], c[1], c[2]);
    }
    // The line types of the plotter, as dash and gap lengths in percent of
    // the pattern length; type 0 marks the points only.
    static const double PATTERNS[7][6] = {{0, 100}, {0, 100},          {50, 50},
                                          {70, 30}, {80, 10, 0, 10},   {70, 10, 10, 10},
                                          {50, 10, 10, 10, 10, 10}};
    static const int COUNTS[7] = {2, 2, 2, 2, 4, 4, 6};
    if (dash < 0 || dash > 6) {
        cairo_set_dash(cr, nullptr, 0, 0.0);
    } else {
        double d[6];
        for (int k = 0; k < COUNTS[dash]; ++k) d[k] = PATTERNS[dash][k] / 100.0 * dash_length;
        cairo_set_dash(cr, d, COUNTS[dash], 0.0);
    }
}

// Starts or continues the polyline for a stroke from (X0, Y0) in the given
// style.
void begin_stroke(RenderCanvas& canvas, const int& pen, const int& dash, const double& dash_length,
                  const double& x0, const double& y0) {
    if (canvas.path_open && (canvas.path_pen != pen || canvas.path_dash != dash ||
                             canvas.dash_length != dash_length))
        canvas_flush(canvas);
    if (!canvas.path_open) {
        set_pen(canvas, pen, dash, dash_length);
        canvas.path_open = true;
        canvas.path_pen = pen;
        canvas.path_dash = dash;
        canvas.dash_length = dash_length;
        canvas.path_points = 0;
        cairo_move_to(canvas.cr, x0, y0);
    } else if (canvas.last_x != x0 || canvas.last_y != y0) {
        cairo_move_to(canvas.cr, x0, y0);
    }
}

}  // namespace

void load_letter_font() {
    if (g_font) return;
    g_font.reset(hershey_font_load("futural"));
    if (!g_font)
        throw RunError("cannot load the stroke font 'futural' (Debian package hershey-fonts-data)");
}

void extent_add(RenderExtent& extent, const double& x, const double& y, const double& r) {
    if (extent.empty) {
        extent.empty = false;
        extent.x0 = x - r;
        extent.x1 = x + r;
        extent.y0 = y - r;
        extent.y1 = y + r;
        return;
    }
    extent.x0 = std::min(extent.x0, x - r);
    extent.x1 = std::max(extent.x1, x + r);
    extent.y0 = std::min(extent.y0, y - r);
    extent.y1 = std::max(extent.y1, y + r);
}

void canvas_flush(RenderCanvas& canvas) {
    if (!canvas.path_open) return;
    cairo_stroke(canvas.cr);
    canvas.path_open = false;
}

void canvas_line(RenderCanvas& canvas, const int& pen, const int& dash, const double& dash_length,
                 const double& x0, const double& y0, const double& x1, const double& y1) {
    if (pen <= 0) return;  // pen 0: no pen in the holder
    if (!canvas.cr) {
        extent_add(canvas.extent, x0, y0, PEN_WIDTH_PLU / 2.0);
        extent_add(canvas.extent, x1, y1, PEN_WIDTH_PLU / 2.0);
        return;
    }
    begin_stroke(canvas, pen, dash, dash_length, x0, y0);
    cairo_line_to(canvas.cr, x1, y1);
    canvas.last_x = x1;
    canvas.last_y = y1;
    if (++canvas.path_points >= STROKE_POINTS && dash < 0) canvas_flush(canvas);
}

void canvas_letter(RenderCanvas& canvas, const int& pen, const char& c, const double& x,
                   const double& y, const double& ux, const double& uy, const double& w,
                   const double& h) {
    if (pen <= 0) return;
    const double vx = -uy, vy = ux;
    // Every letter's cell, descender to capital height, keeps the page
    // large enough for it: a label is never clipped.
    if (!canvas.cr) {
        const double r = PEN_WIDTH_PLU / 2.0;
        const double down = 7.0 / FONT_CAP * h;  // the font's descenders
        extent_add(canvas.extent, x - vx * down, y - vy * down, r);
        extent_add(canvas.extent, x + ux * w - vx * down, y + uy * w - vy * down, r);
        extent_add(canvas.extent, x + vx * h, y + vy * h, r);
        extent_add(canvas.extent, x + ux * w + vx * h, y + uy * w + vy * h, r);
        return;
    }
    if (c == ' ') return;
    const hershey_glyph* g = hershey_font_glyph(g_font.get(), static_cast<unsigned char>(c));
    if (!g || g->width == 0 || !g->paths) return;
    int lo = 1 << 30, hi = -(1 << 30);
    for (const hershey_path* p = g->paths; p; p = p->next)
        for (int k = 0; k < p->nverts; ++k) {
            lo = std::min(lo, int(p->verts[k].x));
            hi = std::max(hi, int(p->verts[k].x));
        }
    double sx = w / FONT_BODY;
    if ((hi - lo) * sx > MAX_SPREAD * w) sx = MAX_SPREAD * w / (hi - lo);
    const double sy = h / FONT_CAP;
    // The glyph's own advance centred on the letter width.
    const double mid = g->width / 2.0;
    // Letters are drawn solid whatever the line type (begin_stroke starts
    // a new polyline when the style changes).
    for (const hershey_path* p = g->paths; p; p = p->next) {
        for (int k = 0; k < p->nverts; ++k) {
            const double a = (p->verts[k].x - mid) * sx + w / 2.0;
            const double b = p->verts[k].y * sy;
            const double px = x + ux * a + vx * b, py = y + uy * a + vy * b;
            if (k == 0) {
                begin_stroke(canvas, pen, -1, 0.0, px, py);
                // A path of one vertex is a dot.
                if (p->nverts == 1) cairo_line_to(canvas.cr, px, py);
            } else {
                cairo_line_to(canvas.cr, px, py);
            }
            canvas.last_x = px;
            canvas.last_y = py;
        }
    }
}

}  // namespace velkor
