// velkor-render: a picture of a plot file, as SVG, PDF or PNG.
#include <cstdlib>
#include <iostream>
#include <string>

#include "render/render.h"
#include "render/render_internal.h"

namespace {

const char* const USAGE =
    "Usage: velkor-render FILE.plt [-o OUT.svg|OUT.pdf|OUT.png] [--dpi N]\n"
    "                     [--page letter|a4|fit] [--pens black|color]\n"
    "Draws the HP-GL plot file FILE.plt as the pen plotter would.\n"
    "  -o OUT         the picture; its extension chooses the format\n"
    "                 (default: FILE with .svg)\n"
    "  --dpi N        PNG resolution, dots per inch (default 150)\n"
    "  --page P       fit: the drawing with a margin (default); letter, a4:\n"
    "                 the drawing on that sheet, landscape, as plotted\n"
    "  --pens P       color: pen 1 black, the others in colours (default);\n"
    "                 black: every pen black\n";

int usage_error(const std::string& why) {
    std::cerr << "velkor-render: " << why << "\nTry 'velkor-render --help'.\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velkor;
    std::string input, output;
    RenderOptions options;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--help" || a == "-h") {
            // Help that cannot reach the console is a failure, not a success.
            if (!(std::cout << USAGE << std::flush)) {
                std::cerr << "velkor-render: cannot write the standard output\n";
                return 1;
            }
            return 0;
        }
        const bool takes = a == "-o" || a == "--dpi" || a == "--page" || a == "--pens";
        if (takes && k + 1 >= argc) return usage_error("option " + a + " needs a value");
        if (a == "-o") {
            output = argv[++k];
        } else if (a == "--dpi") {
            const std::string v = argv[++k];
            char* end = nullptr;
            double dpi = std::strtod(v.c_str(), &end);
            if (v.empty() || *end != '\0' || !(dpi >= 1.0 && dpi <= 2400.0))
                return usage_error("--dpi wants a number from 1 to 2400, not '" + v + "'");
            options.dpi = dpi;
        } else if (a == "--page") {
            const std::string v = argv[++k];
            if (v == "fit")
                options.page = RenderPage::Fit;
            else if (v == "letter")
                options.page = RenderPage::Letter;
            else if (v == "a4")
                options.page = RenderPage::A4;
            else
                return usage_error("--page wants letter, a4 or fit, not '" + v + "'");
        } else if (a == "--pens") {
            const std::string v = argv[++k];
            if (v == "color" || v == "colour")
                options.pens = RenderPens::Color;
            else if (v == "black")
                options.pens = RenderPens::Black;
            else
                return usage_error("--pens wants black or color, not '" + v + "'");
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option '" + a + "'");
        } else if (input.empty()) {
            input = a;
        } else {
            return usage_error("one plot file at a time ('" + input + "' and '" + a + "')");
        }
    }
    if (input.empty()) return usage_error("no plot file given");
    if (output.empty()) output = beside_name(input, ".svg");
    try {
        RenderCounts counts;
        render_plot(input, output, options, counts);
        tell_skipped("velkor-render: ", input, counts);
    } catch (const RunError& e) {
        std::cerr << "velkor-render: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
