// What velkor-pattern adds beside a chart its dialogue drew: a title with
// the level of the outer circle, and a key of the traces.  The places are
// the chart's two top corners, clear of the angle labels, as velkor-nec
// puts its own pattern charts' title and key.
#include <cstdio>
#include <string>

#include "polar/polar.h"
#include "programs/programs.h"

namespace velkor {

namespace {

// Inches, on the dialogues' chart (centre 5.1, 4.0, radius 3.75).
constexpr float kTitleX = 0.3f, kTitleY = 8.8f;
constexpr float kRowY = 8.5f, kRowStep = 0.25f;
// The key's columns, and the rows each holds above the angle labels
// nearest them (135 and 120 on the left, 60 and 45 on the right).
constexpr float kColumnX[] = {0.3f, 7.6f};
constexpr int kColumnRows[] = {6, 4};
// A name beside its sample: ten letters reach 1.7 inches.
constexpr std::size_t kNameLetters = 10;
constexpr float kNameGap = 0.15f;  // between a sample's end and its name

void label_at(float x, float y, const std::string& text) {
    MOVEAP(-1, x, y);
    LBREC(LB_ACROSS, text);
    PLREC(REC_LB_END);
}

}  // namespace

bool chart_notes(const ChartTrace& TRACE, const std::string& TITLE, bool KEY,
                 const std::string& NAME, int& ROW) {
    if (TITLE.empty() && !KEY) return true;  // the plot as the dialogue drew it
    const float pincr = PLOTIF.PINCR;
    if (TRACE.NEW) {
        ROW = 1;  // row 0: the -3 dB ring
        PPEN(1);
        char ref[64];
        std::snprintf(ref, sizeof ref, "0 dB = %.2f dB", double(TRACE.REF));
        if (!TITLE.empty() || KEY) label_at(kTitleX, kTitleY, (TITLE.empty() ? "" : TITLE + " - ") + ref);
        if (KEY) {
            draw_ring_sample(kColumnX[0], float(double(kRowY) + 0.05), TRACE.RC);
            label_at(float(double(kColumnX[0]) + KEY_SAMPLE + double(kNameGap)), kRowY, "-3 dB");
        }
    }
    bool keyed = !KEY;
    if (KEY) {
        int row = ROW, column = 0;
        if (row >= kColumnRows[0]) row -= kColumnRows[0], column = 1;
        if (column == 0 || row < kColumnRows[1]) {
            const float x = kColumnX[column];
            const float y = float(double(kRowY) - double(row) * double(kRowStep));
            PPEN(TRACE.NPEN);
            draw_line_sample(x, float(double(y) + 0.05), TRACE.LPAT, TRACE.PINCR);
            const std::size_t slash = NAME.rfind('/');
            const std::string name = NAME.substr(slash == std::string::npos ? 0 : slash + 1);
            label_at(float(double(x) + KEY_SAMPLE + double(kNameGap)), y, name.substr(0, kNameLetters));
            keyed = true;
        }
        ++ROW;
    }
    // The dialogue's next trace on this chart goes on with its own pen and step.
    PPEN(TRACE.NPEN);
    PLOTIF.PINCR = pincr;
    return keyed;
}

}  // namespace velkor
