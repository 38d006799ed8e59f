// LPDES: the design procedure.
#include <cmath>
#include <limits>
#include <string>

#include "design/design.h"
#include "design/design_internal.h"
#include "design/report_layout.h"

namespace velkor {

namespace {

constexpr float kNoBound = std::numeric_limits<float>::infinity();

int KOPT;      // 1: spacing constant given; 2 or more: half apex angle given
float ELREQ;   // number of elements required to cover the band
float ELACT;   // number of elements in the active region
float FUPPER;  // upper frequency reached with NEL elements, MHz

// TAU to the integer power N, by repeated multiplication in double (of the
// reciprocal for a negative power), the way the digits of the upper
// frequency depend on it.  Once the product stops changing, or only flips
// its sign, the rest of the multiplications are settled without running
// them, so a huge element count costs no time.
double tau_power(float TAU, long long n) {
    double base = TAU;
    if (n < 0) {
        base = 1.0 / base;
        n = -n;
    }
    double p = 1.0;
    for (long long k = 0; k < n; ++k) {
        const double next = p * base;
        if (next != next) return next;
        const bool flip = std::signbit(next) != std::signbit(p);
        if (next == p && !flip) return next;
        if (next == -p && flip) return (n - k) % 2 == 1 ? next : p;
        p = next;
    }
    return p;
}

std::string f_line(const char* text, float value, int w, int d) {
    std::string line = text;
    put_f(line, value, w, d);
    return line;
}

std::string f_line(const char* text, float value, report_layout::Field f) {
    return f_line(text, value, f.w, f.d);
}

}  // namespace

void LPDES(DESIGN_t& D) {
    const int unit = INPUTL.INUNIT;
    for (;;) {
        prompt(" Enter Scaling Factor (.LT. 1) ");
        ask_free(unit, {D.TAU});
        warn_unless_between("scaling factor", D.TAU, 0, 1);
        prompt(" Enter K (1) Give Spacing Constant, (2) Half Apex Angle ");
        ask_free(unit, {KOPT});
        if (KOPT >= 1) break;  // below 1: the scaling factor is asked again
    }
    if (KOPT == 1) {
        prompt(" Enter Spacing Constant ");
        ask_free(unit, {D.SIGMA});
        warn_unless_between("spacing constant", D.SIGMA, 0, kNoBound);
        D.ALPHA = half_apex_angle(D.TAU, D.SIGMA);
    } else {
        prompt(" Enter Half Apex Angle ");
        ask_free(unit, {D.ALPHA});
        // From 90 degrees on the spacing constant is no longer positive.
        warn_unless_between("half apex angle", D.ALPHA, 0, 90);
        D.SIGMA = spacing_constant(D.TAU, D.ALPHA);
    }

    prompt(" Enter Lower and Upper Truncation Constants? ");
    D.KGIVEN = NYES();
    if (D.KGIVEN == 1) {
        prompt(" Enter Lower, Upper Truncation Constants ");
        ask_free(unit, {D.K1, D.K2});
        warn_unless_between("lower truncation constant", D.K1, 0, kNoBound);
        warn_unless_between("upper truncation constant", D.K2, 0, kNoBound);
    } else {
        SCALK(D.TAU, D.SIGMA, D.K1, D.K2);
    }

    ELREQ = elements_required(D);

    namespace L = report_layout;
    const std::string summary[6] = {
        f_line(L::kScalingFactor, D.TAU, L::kScalingFactorField),
        f_line(L::kSpacingConstant, D.SIGMA, L::kSpacingConstantField),
        f_line(L::kHalfApexAngle, D.ALPHA, L::kHalfApexAngleField),
        f_line(L::kBandwidth, D.BW, L::kBandwidthField),
        f_line(L::kElementsRequired, ELREQ, L::kElementsRequiredField),
        "",
    };
    for (const std::string& s : summary) write_console(s);
    prompt(" Enter Number of Elements ");
    ask_free(unit, {D.NEL});
    for (const std::string& s : summary) write_report(s);
    std::string line = L::kElements;
    put_i(line, D.NEL, L::kElementsField.w);
    write_report(line);

    // Here it is the logarithm of 1 / TAU that is stored before dividing.
    const float lden = float(std::log(1 / double(D.TAU)));
    ELACT = float(std::log(double(D.K1) / double(D.K2)) / double(lden) + 1);
    FUPPER = upper_frequency(D);
    warn_if_band_uncovered(D, ELREQ, FUPPER);

    write_block({
        f_line(" Upper Frequency (MHz) = ", FUPPER, 7, 1),
        f_line(" Lower Truncation Constant K1 = ", D.K1, 6, 3),
        f_line(" Upper Truncation Constant K2 = ", D.K2, 6, 3),
        f_line(" Number of Elements in Active Region = ", ELACT, 6, 1),
    });

    ELTAB(D);
}

float elements_required(const DESIGN_t& D) {
    // The first logarithm is a single-precision value before the division.
    const float lnum = float(std::log((double(D.K1) * double(D.BW)) / double(D.K2)));
    return float(double(lnum) / std::log(1 / double(D.TAU)) + 1);
}

float upper_frequency(const DESIGN_t& D) {
    const double P = tau_power(D.TAU, static_cast<long long>(D.NEL) - 1);
    return float((double(D.K2) * double(D.FL)) / (P * double(D.K1)));
}

float spacing_constant(float TAU, float ALPHA) {
    return float((1 - double(TAU)) / (std::tan(double(ALPHA) / double(RADDEG)) * 4));
}

float half_apex_angle(float TAU, float SIGMA) {
    return float(std::atan((1 - double(TAU)) / (double(SIGMA) * 4)) * double(RADDEG));
}

DESIGN_t fitted_design(float F1, float F2, int IUNIT, float TAU, float SIGMA, int NEL) {
    DESIGN_t D = design_for_band(F1, F2, IUNIT);
    D.TAU = TAU;
    D.SIGMA = SIGMA;
    D.ALPHA = half_apex_angle(TAU, SIGMA);
    D.KGIVEN = -1;
    SCALK(D.TAU, D.SIGMA, D.K1, D.K2);
    D.NEL = NEL;
    return D;
}

void reset_lpdes() {
    KOPT = 0;
    ELREQ = ELACT = FUPPER = 0;
}

}  // namespace velkor
