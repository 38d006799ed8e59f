// Lettering: the letter size line and the label text of a number.
#include <algorithm>
#include <cmath>

#include "dialog/dialog.h"
#include "plot/plot.h"
#include "plot/plot_internal.h"

namespace velkor {

namespace {

// The working text of NUMBH, characters.  A label of the grid needs at most
// NDIG + NDEC + 4; requests beyond this are cut.
constexpr std::size_t NUMBH_CAPACITY = 80;

}  // namespace

void LTSIZE(const float& WIDTH, const float& HEIGHT) {
    PLOTIF.CHWID = WIDTH;
    PLOTIF.CHHGT = HEIGHT;
    // Centimetres at 2.5 to the inch, over 1.5: the size instruction's unit.
    float w = float(double(WIDTH) * double(2.5f) / double(1.5f));
    float h = float(double(HEIGHT) * double(2.5f) / double(1.5f));
    std::string line = "SI";
    put_f(line, w, 6, 3);
    line += ",";
    put_f(line, h, 6, 3);
    line += ";";
    write_plot_line(line);
}

void NUMBH(const float& VALUE, std::string& LABTXT, const int& NDIG, const int& NDEC,
           int& NCH) {
    float A = std::fabs(VALUE);
    std::string text;
    if (double(A) - std::pow(10.0, -double(NDEC)) <= 0.0) {
        text = "0.";
    } else {
        if (VALUE < 0.0f) text += '-';
        float R = float(double(A) / std::pow(10.0, double(NDIG)));
        R = float(double(R) - std::trunc(double(R)));
        // One digit: R <- R x 10, the digit cut from it, R <- R - digit.  A
        // digit outside 0 to 9 (only from an undefined value) shows as '*'.
        auto next_digit = [&R]() {
            R = float(double(R) * double(10.0f));
            double d = std::trunc(double(R));
            R = float(double(R) - d);
            return (d >= 0.0 && d <= 9.0) ? static_cast<char>('0' + int(d)) : '*';
        };
        bool lead = true;
        for (int k = 0; k < NDIG && text.size() < NUMBH_CAPACITY; ++k) {
            // A zero remainder gives only zeros: while they still lead, the
            // rest of the integer positions would be skipped one by one (2^31
            // of them for the largest count), so they are skipped at once.
            if (lead && R == 0.0f) break;
            char d = next_digit();
            if (lead && d == '0') continue;
            lead = false;
            text += d;
        }
        if (NDEC <= 0) {
            if (text.size() % 2 == 1) text += '.';
        } else {
            text += '.';
            for (int k = 0; k < NDEC && text.size() < NUMBH_CAPACITY; ++k) text += next_digit();
            if (text[0] == '.') text.insert(0, "0");
            if (text.size() >= 2 && text[0] == '-' && text[1] == '.') text.insert(1, "0");
            if (text.size() > NUMBH_CAPACITY) text.resize(NUMBH_CAPACITY);
            if (text.size() % 2 == 1) text += ' ';
        }
    }
    // Only the elements LABTXT has room for are filled.
    std::size_t fit = std::min(text.size(), LABTXT.size() / 2 * 2);
    LABTXT.replace(0, fit, text, 0, fit);
    NCH = static_cast<int>(fit / 2);
}

}  // namespace velkor
