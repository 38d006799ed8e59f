// What the render tests share: fixtures, the ink of a PNG, running a
// program.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace velkor_test {

inline const std::string RENDER_DATA = std::string(VELKOR_TEST_DATA) + "/render/";

// Runs a shell command line; its exit status, -1 for no normal exit.
inline int shell(const std::string& cmd) {
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// A PNG as ink: 1 where a pixel is darker than mid-grey (colours count as
// ink), with the colour of each pixel kept.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> ink;
    std::vector<unsigned> rgb;
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && ink[y * w + x]; }
};

inline bool load_picture(const std::string& png, Picture& pic) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                                      cairo_image_surface_get_width(s),
                                                      cairo_image_surface_get_height(s));
    cairo_t* cr = cairo_create(img);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(img);
    pic.w = cairo_image_surface_get_width(img);
    pic.h = cairo_image_surface_get_height(img);
    const int stride = cairo_image_surface_get_stride(img);
    const unsigned char* data = cairo_image_surface_get_data(img);
    pic.ink.assign(std::size_t(pic.w) * pic.h, 0);
    pic.rgb.assign(std::size_t(pic.w) * pic.h, 0);
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) {
            unsigned v = reinterpret_cast<const unsigned*>(data + y * stride)[x] & 0xffffffu;
            unsigned r = v >> 16 & 255, g = v >> 8 & 255, b = v & 255;
            pic.rgb[y * pic.w + x] = v;
            pic.ink[y * pic.w + x] = (r + g + b) < 3 * 160 || (std::max({r, g, b}) -
                                                                std::min({r, g, b})) > 80;
        }
    cairo_surface_destroy(img);
    cairo_surface_destroy(s);
    return true;
}

// The ink's bounding box in pixels; false when there is none.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};
inline bool ink_box(const Picture& pic, PixelBox& box) {
    box = PixelBox();
    bool any = false;
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x)
            if (pic.at(x, y)) {
                if (!any || x < box.x0) box.x0 = x;
                if (!any || x > box.x1) box.x1 = x;
                if (!any || y < box.y0) box.y0 = y;
                if (!any || y > box.y1) box.y1 = y;
                any = true;
            }
    return any;
}

}  // namespace velkor_test
