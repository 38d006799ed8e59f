// The canvas: pen strokes and stroke-font letters on a cairo context, or
// only their extent when no context is behind it.
// The font library's header is plain C without C++ guards.
extern "C" {
#include <hersheyfont.h>
}

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "render/render_internal.h"

namespace velkor {
namespace render {

namespace {

// The stroke font, loaded once: Hershey simplex roman, a single-stroke
// face like the plotter's own character set.
struct FontFree {
    void operator()(hershey_font* f) const { hershey_font_free(f); }
};
std::unique_ptr<hershey_font, FontFree> g_font;

// Font units: capitals stand 21 high on the baseline; a capital's body is
// about 16 wide.
constexpr double kFontCap = 21.0;
constexpr double kFontBody = 16.0;
// The widest a letter may spread over its cell, in letter widths: the cell
// is 1.5 letter widths, so this keeps a blank between neighbours.
constexpr double kMaxSpread = 1.3;
// A polyline, or the letters of a label, is stroked every so many points:
// cairo strokes a path as a whole, so a long one would take memory in
// proportion to the file.  With round caps and joins the pieces meet as
// one line would; a dashed line's next piece starts where its pattern
// stood (the dash offset), so the dashes run on across the cut.
constexpr long kStrokePoints = 2048;

// Pen colours, pens 1 to 9 (red, green, blue, ...): pen 1 black, the
// others apart from each other and from black on white.
constexpr double kPenRgb[9][3] = {
    {0.00, 0.00, 0.00}, {0.84, 0.15, 0.16}, {0.17, 0.63, 0.17},
    {0.12, 0.47, 0.71}, {1.00, 0.50, 0.05}, {0.58, 0.40, 0.74},
    {0.55, 0.34, 0.29}, {0.89, 0.47, 0.76}, {0.09, 0.75, 0.81}};

// The line types of the plotter, as dash and gap lengths in percent of
// the pattern length; type 0 marks the points only.
constexpr double kPatterns[7][6] = {{0, 100}, {0, 100},        {50, 50},
                                    {70, 30}, {80, 10, 0, 10}, {70, 10, 10, 10},
                                    {50, 10, 10, 10, 10, 10}};
constexpr int kPatternParts[7] = {2, 2, 2, 2, 4, 4, 6};
constexpr double kDotLength = 0.01;  // plotter units

bool dashed(int dash) { return dash >= 0 && dash <= 6; }

// Sets the pen's colour and the line type, its pattern starting OFFSET
// (plotter units) into itself.
void set_pen(Canvas& canvas, int pen, int dash, double dash_length, double offset) {
    cairo_t* cr = canvas.cr;
    if (canvas.pens == RenderPens::Black) {
        cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    } else {
        const double* c = kPenRgb[(pen - 1) % 9];
        cairo_set_source_rgb(cr, c[0], c[1], c[2]);
    }
    if (!dashed(dash)) {
        cairo_set_dash(cr, nullptr, 0, 0.0);
        return;
    }
    double d[6];
    for (int k = 0; k < kPatternParts[dash]; ++k) d[k] = kPatterns[dash][k] / 100.0 * dash_length;
    // The plotter's dots: cairo caps a dash of no length only at the start
    // of a path, so a dot is a dash of a hundredth of a unit, taken from
    // the gap after it.
    for (int k = 0; k + 1 < kPatternParts[dash]; k += 2)
        if (d[k] == 0.0 && d[k + 1] > kDotLength) {
            d[k] = kDotLength;
            d[k + 1] -= kDotLength;
        }
    cairo_set_dash(cr, d, kPatternParts[dash], offset);
}

// Starts a polyline at (X, Y) in the canvas's style, its pattern OFFSET
// into itself.
void start_path(Canvas& canvas, double offset, double x, double y) {
    set_pen(canvas, canvas.path_pen, canvas.path_dash, canvas.dash_length, offset);
    canvas.path_open = true;
    canvas.path_points = 0;
    canvas.path_offset = offset;
    canvas.phase = offset;
    cairo_move_to(canvas.cr, x, y);
}

// Starts or continues the polyline for a stroke from (X0, Y0) in the given
// style.  cairo starts every subpath of one stroke at the same dash
// offset: a gap in a dashed line whose piece did not start at 0 (a cut
// above) starts a new stroke.
void begin_stroke(Canvas& canvas, int pen, int dash, double dash_length, double x0, double y0) {
    if (canvas.path_open && (canvas.path_pen != pen || canvas.path_dash != dash ||
                             canvas.dash_length != dash_length))
        canvas_flush(canvas);
    if (!canvas.path_open) {
        canvas.path_pen = pen;
        canvas.path_dash = dash;
        canvas.dash_length = dash_length;
        start_path(canvas, 0.0, x0, y0);
    } else if (canvas.last_x != x0 || canvas.last_y != y0) {
        if (dashed(dash) && canvas.path_offset != 0.0) {
            cairo_stroke(canvas.cr);
            start_path(canvas, 0.0, x0, y0);
        } else {
            cairo_move_to(canvas.cr, x0, y0);
            canvas.phase = 0.0;
        }
    }
}

// Counts N points into the open path and strokes it when it is long
// enough, the next piece going on from its last point.
void count_points(Canvas& canvas, long n) {
    canvas.path_points += n;
    if (canvas.path_points < kStrokePoints) return;
    cairo_stroke(canvas.cr);
    const double offset =
        dashed(canvas.path_dash) && canvas.dash_length > 0.0
            ? std::fmod(canvas.phase, canvas.dash_length)
            : 0.0;
    start_path(canvas, offset, canvas.last_x, canvas.last_y);
}

// Starts keeping a call of KIND with NUMBERS numbers in the measuring
// canvas's record; false, with the record emptied for good and the canvas
// no longer keeping, when that would take it past its size.
bool keep(Canvas& canvas, CanvasRecord::Kind kind, int numbers) {
    CanvasRecord& rec = *canvas.record;
    rec.bytes += 1 + sizeof(double) * static_cast<std::size_t>(numbers);
    if (rec.bytes > CanvasRecord::kMaxBytes) {
        std::vector<unsigned char>().swap(rec.kinds);
        std::vector<std::unique_ptr<double[]>>().swap(rec.blocks);
        rec.overflow = true;
        canvas.record = nullptr;
        return false;
    }
    rec.kinds.push_back(kind);
    return true;
}

void put(CanvasRecord& rec, double v) {
    if (rec.blocks.empty() || rec.used == CanvasRecord::kBlock) {
        rec.blocks.emplace_back(new double[CanvasRecord::kBlock]);
        rec.used = 0;
    }
    rec.blocks.back()[rec.used++] = v;
}

// The same double, sign of zero included: a line kept as going on from the
// last one's end is drawn from exactly that point.
bool same(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

void keep_line(Canvas& canvas, int pen, int dash, double dash_length, double x0, double y0,
               double x1, double y1) {
    CanvasRecord& rec = *canvas.record;
    const bool on = rec.any_line && pen == rec.pen && dash == rec.dash &&
                    same(dash_length, rec.dash_length) && same(x0, rec.x) && same(y0, rec.y);
    if (!keep(canvas, on ? CanvasRecord::LineOn : CanvasRecord::Line, on ? 2 : 7)) return;
    if (!on) {
        put(rec, pen);
        put(rec, dash);
        put(rec, dash_length);
        put(rec, x0);
        put(rec, y0);
    }
    put(rec, x1);
    put(rec, y1);
    rec.any_line = true;
    rec.pen = pen;
    rec.dash = dash;
    rec.dash_length = dash_length;
    rec.x = x1;
    rec.y = y1;
}

}  // namespace

void load_letter_font() {
    if (g_font) return;
    g_font.reset(hershey_font_load("futural"));
    if (!g_font)
        throw RunError("cannot load the stroke font 'futural' (Debian package hershey-fonts-data)");
}

void extent_add(Extent& extent, double x, double y, double r) {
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

void canvas_flush(Canvas& canvas) {
    if (canvas.record) keep(canvas, CanvasRecord::Flush, 0);
    if (!canvas.path_open) return;
    cairo_stroke(canvas.cr);
    canvas.path_open = false;
}

void canvas_line(Canvas& canvas, int pen, int dash, double dash_length, double x0, double y0,
                 double x1, double y1) {
    if (pen <= 0) return;  // pen 0: no pen in the holder
    if (!canvas.cr) {
        extent_add(canvas.extent, x0, y0, kPenWidthPlu / 2.0);
        extent_add(canvas.extent, x1, y1, kPenWidthPlu / 2.0);
        if (canvas.record) keep_line(canvas, pen, dash, dash_length, x0, y0, x1, y1);
        return;
    }
    begin_stroke(canvas, pen, dash, dash_length, x0, y0);
    cairo_line_to(canvas.cr, x1, y1);
    if (dashed(dash)) canvas.phase += std::hypot(x1 - x0, y1 - y0);
    canvas.last_x = x1;
    canvas.last_y = y1;
    count_points(canvas, 1);
}

bool canvas_letter(Canvas& canvas, int pen, unsigned char c, double x, double y, double ux,
                   double uy, double w, double h) {
    if (pen <= 0) return true;
    const double vx = -uy, vy = ux;
    // Every letter's cell, descender to capital height, keeps the page
    // large enough for it: a label is never clipped.
    const double r = kPenWidthPlu / 2.0;
    const double down = 7.0 / kFontCap * h;  // the font's descenders
    const double cx[4] = {x - vx * down, x + ux * w - vx * down, x + vx * h, x + ux * w + vx * h};
    const double cy[4] = {y - vy * down, y + uy * w - vy * down, y + vy * h, y + uy * w + vy * h};
    const Extent& reach = canvas.reach;
    for (int k = 0; k < 4; ++k)
        if (!(cx[k] >= reach.x0 && cx[k] <= reach.x1 && cy[k] >= reach.y0 && cy[k] <= reach.y1))
            return false;
    if (!canvas.cr) {
        for (int k = 0; k < 4; ++k) extent_add(canvas.extent, cx[k], cy[k], r);
        if (canvas.record && keep(canvas, CanvasRecord::Letter, 8)) {
            CanvasRecord& rec = *canvas.record;
            for (double v : {double(pen), double(c), x, y, ux, uy, w, h}) put(rec, v);
        }
        return true;
    }
    if (c == ' ') return true;
    const hershey_glyph* g = hershey_font_glyph(g_font.get(), c);
    if (!g || g->width == 0 || !g->paths) return true;
    int lo = 1 << 30, hi = -(1 << 30);
    for (const hershey_path* p = g->paths; p; p = p->next)
        for (int k = 0; k < p->nverts; ++k) {
            lo = std::min(lo, int(p->verts[k].x));
            hi = std::max(hi, int(p->verts[k].x));
        }
    double sx = w / kFontBody;
    if ((hi - lo) * sx > kMaxSpread * w) sx = kMaxSpread * w / (hi - lo);
    const double sy = h / kFontCap;
    // The glyph's own advance centred on the letter width.
    const double mid = g->width / 2.0;
    // Letters are drawn solid whatever the line type (begin_stroke starts
    // a new polyline when the style changes).
    long points = 0;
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
        points += p->nverts;
    }
    // A whole letter goes into a piece.
    count_points(canvas, points);
    return true;
}

void canvas_label_end(Canvas& canvas, bool skipped) {
    if (canvas.record)
        keep(canvas, skipped ? CanvasRecord::LabelEndSkipped : CanvasRecord::LabelEnd, 0);
}

void canvas_replay(Canvas& canvas, const CanvasRecord& record, RenderCounts& counts) {
    // The numbers in the order they were kept.
    std::size_t block = 0, at = 0;
    auto next = [&record, &block, &at]() {
        if (at == CanvasRecord::kBlock) {
            ++block;
            at = 0;
        }
        return record.blocks[block][at++];
    };
    // Letters the measuring walk kept lay within the plotter's range; the
    // drawing's reach may be narrower, and a label of which it skips a
    // letter counts once, as the drawing walk would count it.
    bool out_of_reach = false;
    int pen = 0, dash = -1;
    double dash_length = 0.0, x = 0.0, y = 0.0;
    for (const unsigned char kind : record.kinds) {
        switch (kind) {
        case CanvasRecord::Line:
            pen = static_cast<int>(next());
            dash = static_cast<int>(next());
            dash_length = next();
            x = next();
            y = next();
            [[fallthrough]];  // to its end
        case CanvasRecord::LineOn: {
            const double x1 = next(), y1 = next();
            canvas_line(canvas, pen, dash, dash_length, x, y, x1, y1);
            x = x1;
            y = y1;
            break;
        }
        case CanvasRecord::Letter: {
            double v[8];
            for (double& n : v) n = next();
            if (!canvas_letter(canvas, static_cast<int>(v[0]), static_cast<unsigned char>(v[1]),
                               v[2], v[3], v[4], v[5], v[6], v[7]))
                out_of_reach = true;
            break;
        }
        case CanvasRecord::Flush:
            canvas_flush(canvas);
            break;
        case CanvasRecord::LabelEnd:
            if (out_of_reach) ++counts.unknown_instructions;
            out_of_reach = false;
            break;
        default:  // LabelEndSkipped: counted by the measuring walk
            out_of_reach = false;
        }
    }
    canvas_flush(canvas);
}

}  // namespace render
}  // namespace velkor
