// velkor-pattern: plots data files as radiation patterns on polar charts.
#include <cstdio>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "polar/polar.h"
#include "programs/programs.h"

namespace {

// The level as text in %g form: up to six significant digits and no trailing zeros, so 7.25 stays
// "7.25" and -3.0 becomes "-3".
std::string shown_level(float dB) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(dB));
    return buf;
}

// Runs in two passes: every file is read and shaped into a Pattern first, then each is plotted. A
// DataError from any file therefore comes before the first question and before any plotting.
int pattern_main(const std::vector<std::string>& args) {
    using namespace velkor;
    PatternOptions opt;
    parse_pattern_options(args, opt);
    if (opt.help || opt.version) {
        const std::vector<std::string> lines =
            opt.help ? pattern_help() : std::vector<std::string>{version_line("velkor-pattern")};
        for (const std::string& line : lines) write_console(line);
        return 0;
    }
    // The half chart counts as smoothed, so its levels are thinned as well.
    const bool smoothed = opt.dialogue != PatternDialogue::Straight;
    // Sized up front and filled by index, so patterns[i] belongs to opt.files[i] in both loops.
    std::vector<Pattern> patterns(opt.files.size());
    std::vector<std::string> notes;
    for (size_t i = 0; i < opt.files.size(); ++i) {
        const std::string& f = opt.files[i];
        DataColumns cols;
        read_data_file(f, opt.columns, false, cols, PATTERN_DATA_LIMIT);
        // The 0 switches off make_pattern's own limit; the reader has already been given one for
        // the rows.
        make_pattern(cols, 0, patterns[i]);
        for (const std::string& n : data_notes(cols)) notes.push_back(n);
        Pattern& p = patterns[i];
        if (opt.dialogue == PatternDialogue::Half) {
            // Comes before the thinning, so that only levels on the half chart count towards its
            // limit. 361 levels from -180 to 180 in steps of 1 leave 181, and the return value is
            // 180.
            const long left = half_chart(f, p);
            if (left > 0)
                notes.push_back("NOTE: " + f + ": " + std::to_string(left) + " of " +
                                std::to_string(cols.first.size()) +
                                " levels lie outside -90 to 90 degrees and are left out of "
                                "the half chart");
        }
        // Taken now because thin_pattern shrinks PAT. With K 3, 1000 levels would become 334.
        const size_t before = p.PAT.size();
        const long K = smoothed ? thin_pattern(p) : 1;
        if (K > 1)
            notes.push_back("NOTE: " + f + ": " + std::to_string(before) + " levels, more than the " +
                            std::to_string(APPLP_MAX_POINTS) +
                            " a smoothed trace holds: one level in " + std::to_string(K) +
                            " is drawn, " + std::to_string(p.PAT.size()) + " in all");
    }
    for (const std::string& n : notes) tell(n);
    // Each new chart takes the reference of the call that begins it: --ref,
    // or the peak of its own first file.
    chart_reference_mode(true);
    const int KUNIT = start_plotting(opt.answers);
    int IFLAG = 2;  // the plot file; the straight dialogue asks its name only then
    int key_row = 0;
    for (size_t i = 0; i < patterns.size(); ++i) {
        Pattern& p = patterns[i];
        // Offered for every file.
        const float PREF = opt.has_ref ? opt.ref : p.PEAK;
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
        ChartTrace drawn;
        last_chart_trace(drawn);
        // Below the ring's row the left column holds five traces and the right one four, so the
        // tenth trace on a chart brings this note.
        if (!chart_notes(drawn, opt.title, opt.key, opt.files[i], key_row))
            tell("NOTE: " + opt.files[i] + ": the key has no room for more traces on this chart");
        float REF;
        int NCUT;
        last_chart_reference(REF, NCUT);
        if (NCUT > 0)
            tell("NOTE: " + opt.files[i] + ": " + std::to_string(NCUT) +
                          (NCUT == 1 ? " level" : " levels") + " above the chart's reference of " +
                          shown_level(REF) + (NCUT == 1 ? " dB is" : " dB are") +
                          " drawn on the outer circle");
    }
    make_pictures(opt.pictures);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return velkor::run_program("velkor-pattern", pattern_main, argc, argv);
}
