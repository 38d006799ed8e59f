// A rational fit of samples of a real variable: the greedy barycentric
// algorithm of Nakatsukasa, Sete and Trefethen (2018), written from its
// description, with the small complex SVD it needs and the zeros of its
// denominator by simultaneous Newton steps.
//
// Why a one-sided Jacobi SVD of our own: the matrices are a few hundred
// rows by at most a few dozen columns, the one vector wanted is the right
// singular vector of the smallest singular value, which Jacobi gets to
// high relative accuracy, and the sweep then needs no linear-algebra
// package for a computation of a millisecond.
#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include "nec/nec.h"

namespace velkor::nec {

namespace {

using cx = std::complex<double>;

// The right singular vector of the smallest singular value of the ROWS x
// COLS matrix A (column-major, in; destroyed).  One-sided Jacobi: the
// columns are rotated pairwise until orthogonal; V collects the rotations.
std::vector<cx> smallest_right_vector(std::vector<cx>& a, size_t rows, size_t cols) {
    std::vector<cx> v(cols * cols, 0.0);
    for (size_t i = 0; i < cols; ++i) v[i * cols + i] = 1.0;
    auto col = [&](std::vector<cx>& m, size_t n, size_t j) { return m.data() + j * n; };
    const double eps = 1e-15;
    for (int sweep = 0; sweep < 60; ++sweep) {
        bool rotated = false;
        for (size_t p = 0; p + 1 < cols; ++p)
            for (size_t q = p + 1; q < cols; ++q) {
                cx* ap = col(a, rows, p);
                cx* aq = col(a, rows, q);
                double alpha = 0, beta = 0;
                cx gamma = 0;
                for (size_t i = 0; i < rows; ++i) {
                    alpha += std::norm(ap[i]);
                    beta += std::norm(aq[i]);
                    gamma += std::conj(ap[i]) * aq[i];
                }
                const double g = std::abs(gamma);
                if (!(g > eps * std::sqrt(alpha * beta)) || g == 0) continue;
                rotated = true;
                // Column q turned by the phase of gamma makes the pair's
                // inner product real; then a real rotation.
                const cx ph = std::conj(gamma) / g;
                const double zeta = (beta - alpha) / (2.0 * g);
                const double t = (zeta >= 0 ? 1.0 : -1.0) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
                const double c = 1.0 / std::sqrt(1.0 + t * t), s = c * t;
                for (size_t i = 0; i < rows; ++i) {
                    const cx x = ap[i], y = aq[i] * ph;
                    ap[i] = c * x - s * y;
                    aq[i] = s * x + c * y;
                }
                cx* vp = col(v, cols, p);
                cx* vq = col(v, cols, q);
                for (size_t i = 0; i < cols; ++i) {
                    const cx x = vp[i], y = vq[i] * ph;
                    vp[i] = c * x - s * y;
                    vq[i] = s * x + c * y;
                }
            }
        if (!rotated) break;
    }
    size_t best = 0;
    double least = std::numeric_limits<double>::infinity();
    for (size_t j = 0; j < cols; ++j) {
        double n = 0;
        for (size_t i = 0; i < rows; ++i) n += std::norm(a[j * rows + i]);
        if (n < least) {
            least = n;
            best = j;
        }
    }
    return std::vector<cx>(v.begin() + long(best * cols), v.begin() + long((best + 1) * cols));
}

// The same for a matrix of many more rows than columns: reduced first to
// its triangle R of A = QR (Householder reflections), whose right singular
// vectors are A's, so that the Jacobi sweeps work on COLS rows only.
std::vector<cx> smallest_right_vector_tall(std::vector<cx>& a, size_t rows, size_t cols) {
    if (rows <= 2 * cols) return smallest_right_vector(a, rows, cols);
    std::vector<cx> v(rows);
    for (size_t k = 0; k < cols; ++k) {
        cx* ak = a.data() + k * rows;
        double norm = 0;
        for (size_t i = k; i < rows; ++i) norm += std::norm(ak[i]);
        norm = std::sqrt(norm);
        if (norm == 0) continue;
        const cx phase = std::abs(ak[k]) > 0 ? ak[k] / std::abs(ak[k]) : cx(1.0);
        const cx alpha = -phase * norm;
        double vn = 0;
        for (size_t i = k; i < rows; ++i) {
            v[i] = ak[i] - (i == k ? alpha : cx(0.0));
            vn += std::norm(v[i]);
        }
        if (vn == 0) continue;
        for (size_t j = k; j < cols; ++j) {
            cx* aj = a.data() + j * rows;
            cx dot = 0;
            for (size_t i = k; i < rows; ++i) dot += std::conj(v[i]) * aj[i];
            const cx f = 2.0 * dot / vn;
            for (size_t i = k; i < rows; ++i) aj[i] -= f * v[i];
        }
    }
    std::vector<cx> r(cols * cols, 0.0);
    for (size_t j = 0; j < cols; ++j)
        for (size_t i = 0; i <= j; ++i) r[j * cols + i] = a[j * rows + i];
    return smallest_right_vector(r, cols, cols);
}

}  // namespace

std::complex<double> Rational::operator()(std::complex<double> x) const {
    const cx t = (x - centre) / scale;
    cx n = 0, d = 0;
    for (size_t j = 0; j < z.size(); ++j) {
        const cx dz = t - z[j];
        if (dz == cx(0.0)) return f[j];
        n += w[j] * f[j] / dz;
        d += w[j] / dz;
    }
    return n / d;
}

std::vector<Pole> Rational::poles() const {
    // The zeros of the denominator sum w_j / (t - z_j): those of the
    // polynomial sum_j w_j prod_{k != j} (t - z_k), of degree m - 1, found
    // all at once by Aberth's iteration on P / P' = 1 / (D' / D + sum 1 /
    // (t - z_k)).
    const size_t m = z.size();
    std::vector<Pole> out;
    if (m < 2) return out;
    const size_t nr = m - 1;
    std::vector<cx> r(nr);
    for (size_t k = 0; k < nr; ++k) {
        const double a = M_PI * (double(k) + 0.5) / double(nr);
        r[k] = cx(1.1 * std::cos(a), 0.3 + 0.4 * std::sin(a));
    }
    for (int it = 0; it < 500; ++it) {
        double most = 0;
        for (size_t k = 0; k < nr; ++k) {
            cx d = 0, dd = 0, lsum = 0;
            bool on_support = false;
            for (size_t j = 0; j < m; ++j) {
                const cx dz = r[k] - z[j];
                if (std::abs(dz) < 1e-300) {
                    on_support = true;
                    break;
                }
                d += w[j] / dz;
                dd -= w[j] / (dz * dz);
                lsum += 1.0 / dz;
            }
            if (on_support) {
                r[k] += cx(1e-9, 1e-9);
                most = 1;
                continue;
            }
            const cx ratio = 1.0 / (dd / d + lsum);  // P / P'
            cx others = 0;
            for (size_t l = 0; l < nr; ++l)
                if (l != k) others += 1.0 / (r[k] - r[l]);
            const cx step = ratio / (1.0 - ratio * others);
            if (std::isfinite(step.real()) && std::isfinite(step.imag())) {
                r[k] -= step;
                most = std::max(most, std::abs(step) / std::max(1.0, std::abs(r[k])));
            }
        }
        if (most < 1e-13) break;
    }
    for (const cx& t : r) {
        if (!std::isfinite(t.real()) || !std::isfinite(t.imag())) continue;
        // The residue N / D' at the pole.
        cx n = 0, dd = 0;
        for (size_t j = 0; j < m; ++j) {
            const cx dz = t - z[j];
            n += w[j] * f[j] / dz;
            dd -= w[j] / (dz * dz);
        }
        Pole p;
        p.at = centre + scale * t;
        p.residue = scale * n / dd;
        out.push_back(p);
    }
    return out;
}

Rational rational_fit(const std::vector<double>& x, const std::vector<std::complex<double>>& v,
                      double tol, int most) {
    Rational r;
    const size_t n = std::min(x.size(), v.size());
    if (n == 0) return r;
    const double lo = *std::min_element(x.begin(), x.begin() + long(n));
    const double hi = *std::max_element(x.begin(), x.begin() + long(n));
    r.centre = 0.5 * (lo + hi);
    r.scale = hi > lo ? 0.5 * (hi - lo) : 1.0;
    std::vector<double> t(n);
    for (size_t i = 0; i < n; ++i) t[i] = (x[i] - r.centre) / r.scale;
    cx mean = 0;
    for (size_t i = 0; i < n; ++i) mean += v[i];
    mean /= double(n);
    std::vector<cx> fit(n, mean);
    std::vector<char> support(n, 0);
    const size_t mmax = size_t(std::max(1, std::min(most, int(n))));
    for (size_t m = 1; m <= mmax; ++m) {
        // The sample the fit misses most becomes a support point.
        size_t j = n;
        double worst = -1;
        for (size_t i = 0; i < n; ++i)
            if (!support[i] && std::abs(v[i] - fit[i]) > worst) {
                worst = std::abs(v[i] - fit[i]);
                j = i;
            }
        if (j == n) break;
        support[j] = 1;
        r.z.push_back(t[j]);
        r.f.push_back(v[j]);
        std::vector<size_t> rest;
        for (size_t i = 0; i < n; ++i)
            if (!support[i]) rest.push_back(i);
        // The Loewner matrix of the other samples against the support,
        // padded with zero rows to be at least square.
        const size_t rows = std::max(rest.size(), m);
        std::vector<cx> a(rows * m, 0.0);
        for (size_t k = 0; k < m; ++k)
            for (size_t i = 0; i < rest.size(); ++i)
                a[k * rows + i] = (v[rest[i]] - r.f[k]) / (t[rest[i]] - r.z[k]);
        r.w = smallest_right_vector_tall(a, rows, m);
        double err = 0;
        for (size_t i = 0; i < n; ++i) {
            fit[i] = support[i] ? v[i] : r(x[i]);
            err = std::max(err, std::abs(v[i] - fit[i]));
        }
        if (err <= tol) break;
    }
    return r;
}

}  // namespace velkor::nec
