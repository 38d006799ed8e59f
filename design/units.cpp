// The length-unit table.
#include <cmath>
#include <limits>

#include "design/design.h"

namespace velkor {

const char* const UNAME[NUNITS] = {" in.", " ft ", " cm ", " m. "};
const float UFACT[NUNITS] = {0.0254f, 0.3048f, 0.01f, 1.0f};

// A unit code outside 1 to 4 is not rejected (no answer is validated), but
// it must not read beyond the table: it is an unknown unit, named " ???"
// (a blank in front like the others), whose factor is undefined, so every
// length derived from it prints as NaN and the user sees at once that the
// unit was wrong.
std::string UNITNM(const int& IUNIT) {
    if (IUNIT >= 1 && IUNIT <= NUNITS) return UNAME[IUNIT - 1];
    return " ???";
}

float UNITFC(const int& IUNIT) {
    if (IUNIT >= 1 && IUNIT <= NUNITS) return UFACT[IUNIT - 1];
    return std::numeric_limits<float>::quiet_NaN();
}

}  // namespace velkor
