// velkor-render: a picture of a plot file, as SVG, PDF or PNG.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "render/render.h"

namespace {

// Turns the command line into one call of render_plot. The options are registered first, each with
// a callback that checks its value and stores it in the shared RenderOptions, and parse must run
// before the words and the output name are looked at. The notes on what was skipped or refitted
// come last, from the counts render_plot filled. Wrong usage leaves as a thrown UsageError, not as
// a return value.
int render_main(const std::vector<std::string>& args) {
    using namespace velkor;
    std::string output;
    RenderOptions options;
    std::vector<std::string> words;
    CommandLine cl("velkor-render",
                   {"Usage: velkor-render FILE.plt [-o OUT.svg|OUT.pdf|OUT.png] [OPTION]..."},
                   {"Draws the HP-GL plot file FILE.plt as the pen plotter would."});
    cl.text("-o,--output", "OUT",
            "the picture; its extension chooses the format (default: FILE with .svg)", output);
    cl.option("--dpi", "N", "PNG resolution, dots per inch, 1 to 2400 (default 150)",
              [&options](const std::string& n, const std::string& t) {
                  const float dpi = option_real(n, t);
                  // Written as a negated range so that a NaN, which fails both comparisons, is
                  // refused too. A value accepted here can still be too large for the page: 11
                  // inches at 2400 dpi is 26400 pixels, over the 16384 a PNG side may have, and
                  // render_plot then throws.
                  if (!(dpi >= 1.0f && dpi <= 2400.0f))
                      throw UsageError(n + " wants a number from 1 to 2400, not '" + t + "'");
                  options.dpi = double(dpi);
              });
    cl.option("--page", "P",
              "fit: the drawing with a margin (default); letter, a4: the drawing on that "
              "sheet, landscape, as plotted; one the sheet does not hold is moved onto it, "
              "turned to portrait or scaled to fit (said on the standard error)",
              [&options](const std::string& n, const std::string& t) {
                  if (t == "fit")
                      options.page = RenderPage::Fit;
                  else if (t == "letter")
                      options.page = RenderPage::Letter;
                  else if (t == "a4")
                      options.page = RenderPage::A4;
                  else
                      throw UsageError(n + " wants letter, a4 or fit, not '" + t + "'");
              });
    cl.option("--pens", "P",
              "color: pen 1 black, the others in colours (default); black: every pen black",
              [&options](const std::string& n, const std::string& t) {
                  if (t == "color" || t == "colour")
                      options.pens = RenderPens::Color;
                  else if (t == "black")
                      options.pens = RenderPens::Black;
                  else
                      throw UsageError(n + " wants black or color, not '" + t + "'");
              });
    cl.words(words);
    cl.epilogue({
        "Moves with a coordinate field of asterisks and unknown or out-of-range",
        "instructions are skipped and counted on the standard error.  A plot file",
        "from a pipe, or '-' for the standard input (with -o), is kept in TMPDIR",
        "while it is drawn.",
    });
    cl.failure(
        "the plot file cannot be read or is no HP-GL, or the picture cannot be written: "
        "the message on the standard error says which and why");
    // This exit with status 0 comes before the word checks, so it needs no plot file.
    if (!cl.parse(args)) {
        for (const std::string& line : cl.answer()) write_console(line);
        return 0;
    }
    if (words.empty()) throw UsageError("no plot file given");
    if (words.size() > 1)
        throw UsageError("one plot file at a time ('" + words[0] + "' and '" + words[1] + "')");
    // "-" is standard input, as for any filter; there is no name to put
    // the picture beside, so it needs -o.
    const std::string input = words[0] == "-" ? "/dev/stdin" : words[0];
    if (output.empty()) {
        // Tests the word as typed, since input is already "/dev/stdin" and would give the picture
        // the name "/dev/stdin.svg".
        if (words[0] == "-") throw UsageError("a plot file from standard input ('-') needs -o OUT");
        // "plots/a.plt" becomes "plots/a.svg"; a name without an extension just gains ".svg".
        output = beside_name(input, ".svg");
    }
    RenderCounts counts;
    render_plot(input, output, options, counts);
    // Reached only when the picture is complete, as render_plot throws on failure; skipped
    // instructions leave the status at 0.
    render::tell_notes("velkor-render: ", input, counts);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return velkor::run_program("velkor-render", render_main, argc, argv);
}
