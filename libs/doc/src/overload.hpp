#pragma once
// The overload set for visiting variants with one lambda per alternative.

namespace doc {

template <class... F> struct Overload : F... { using F::operator()...; };

} // namespace doc
