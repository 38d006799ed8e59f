// velkor-pattern: plots data files as radiation patterns on polar charts.
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "polar/polar.h"
#include "programs/programs.h"

namespace {

int pattern_main(const std::vector<std::string>& args) {
    using namespace velkor;
    PatternOptions opt;
    parse_pattern_options(args, opt);
    if (opt.help) {
        for (const std::string& line : pattern_help()) write_console(line);
        return 0;
    }
    const int maxpts = opt.dialogue == PatternDialogue::Straight ? 0 : SMOOTH_MAX_LEVELS;
    std::vector<Pattern> patterns(opt.files.size());
    for (size_t i = 0; i < opt.files.size(); ++i) {
        DataColumns cols;
        read_columns(opt.files[i], cols);
        make_pattern(cols, maxpts, patterns[i]);
    }
    const float PREF = opt.has_ref ? opt.ref : patterns.front().PEAK;
    const int KUNIT = start_plotting(opt.answers);
    int IFLAG = 2;  // the plot file; the straight dialogue asks its name only then
    for (Pattern& p : patterns) {
        const int NPAT = int(p.PAT.size());
        switch (opt.dialogue) {
            case PatternDialogue::Smoothed:
                PPATP(p.TH1, p.TH2, p.DTH, p.PAT.data(), NPAT, PREF, IFLAG, KUNIT);
                break;
            case PatternDialogue::Straight:
                PPATQ(p.TH1, p.TH2, p.DTH, p.PAT.data(), NPAT, PREF, IFLAG, KUNIT);
                break;
            case PatternDialogue::Half:
                PPATH(p.TH1, p.TH2, p.DTH, p.PAT.data(), NPAT, PREF, IFLAG, KUNIT);
                break;
        }
    }
    make_pictures(opt.pictures);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return velkor::run_program("velkor-pattern", pattern_main,
                               std::vector<std::string>(argv + 1, argv + argc));
}
