// Private to the design calculator: the store of a computed value.
#pragma once

namespace velkor {

// Stores a value held in double into a named single-precision quantity
// (round to nearest).  Every formula keeps its intermediate results in
// double and passes through here only where the quantity is named.
inline float store(double value) { return static_cast<float>(value); }

}  // namespace velkor
