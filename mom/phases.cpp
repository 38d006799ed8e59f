// The fill's phases as one vector loop: glibc's vector sin (libmvec) is
// declared only under -ffast-math, which this file alone is built with
// (mom/CMakeLists.txt), and cos is written as a sine so that the compiler
// does not fuse the pair into a scalar sincos.  Tested against
// phases_scalar, its plain twin.  The distances are finite, the one
// assumption of -ffast-math that matters here.
#include <cmath>
#include <cstddef>

#include "mom/kernel.h"

namespace velkor::mom {

// A clone for each vector width the machine may have, chosen when loaded.
__attribute__((target_clones("avx512f", "avx2", "default")))
void phases_vector(const double* __restrict r, size_t n, double k, double* __restrict c,
                   double* __restrict s) {
    const double quarter = 1.57079632679489661923;
#pragma omp simd
    for (size_t i = 0; i < n; ++i) {
        const double x = k * r[i];
        s[i] = std::sin(x);
        c[i] = std::sin(x + quarter);
    }
}

}  // namespace velkor::mom
