// The data files: two columns under '#' comment lines, as velkor-graph and
// velkor-pattern read them.
#include <algorithm>
#include <cstdio>

#include "nec/nec.h"

namespace velkor::nec {

namespace {

std::string pair_line(const char* xf, double x, double y) {
    char b[64];
    std::snprintf(b, sizeof b, xf, x, y);
    return b;
}

}  // namespace

std::string freq_tag(double f) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", f);
    return b;
}

std::string sweep_data(const std::vector<Row>& rows, SweepColumn column, const std::string& title) {
    return sweep_data(rows, column, title, {});
}

std::string sweep_data(const std::vector<Row>& rows, SweepColumn column, const std::string& title,
                       const std::vector<char>& unsettled) {
    const bool mark = unsettled.size() == rows.size() && !rows.empty();
    const char* head = "";
    switch (column) {
    case SweepColumn::Vswr: head = "# MHz  VSWR (no match written as 9999.99)"; break;
    case SweepColumn::Gain: head = "# MHz  forward gain, dBi"; break;
    case SweepColumn::FrontToBack: head = "# MHz  front to back, dB"; break;
    case SweepColumn::Resistance: head = "# MHz  input resistance, ohm"; break;
    case SweepColumn::Reactance: head = "# MHz  input reactance, ohm"; break;
    case SweepColumn::TakeOff: head = "# MHz  take-off angle, degrees"; break;
    }
    std::string t = "# " + title + "\n" + head +
                    (mark ? "  unsettled (1: the finer model of the convergence check moves the "
                            "row beyond its limits)"
                          : "") +
                    "\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        float v = 0;
        switch (column) {
        case SweepColumn::Vswr: v = std::min(r.vswr, kVswrCap); break;
        case SweepColumn::Gain: v = level(r.gain); break;
        case SweepColumn::FrontToBack: v = r.fb; break;
        case SweepColumn::Resistance: v = r.r; break;
        case SweepColumn::Reactance: v = r.x; break;
        case SweepColumn::TakeOff: v = r.elev; break;
        }
        if (mark)
            t += pair_line("%.6f %.2f", r.freq, double(v)) + (unsettled[i] ? " 1\n" : " 0\n");
        else
            t += pair_line("%.6f %.2f\n", r.freq, double(v));
    }
    return t;
}

std::string cut_data(const Point& p, const Model& model, int cut, const std::string& title) {
    const bool ground = model.ground != Ground::None;
    std::string t = "# " + title + "\n# degrees" + (ground ? " of elevation, forward at 0," : "") +
                    "  dBi (nulls as -99.99)\n";
    const std::vector<float> c = cut_levels(p, model, cut);
    const double step = ground ? 1.0 : double(kCutStep);
    for (size_t k = 0; k < c.size(); ++k) t += pair_line("%g %.2f\n", step * double(k), double(c[k]));
    return t;
}

std::string azimuth_data(const Point& p, double elevation, const std::string& title) {
    char b[64];
    std::snprintf(b, sizeof b, "%.1f", elevation);
    std::string t = "# " + title + "\n# degrees of azimuth at " + b +
                    " degrees elevation, forward at 0  dBi (nulls as -99.99)\n";
    for (size_t k = 0; k < p.gain.size(); ++k)
        t += pair_line("%g %.2f\n", double(kCutStep) * double(k), double(level(p.gain[k])));
    return t;
}

}  // namespace velkor::nec
