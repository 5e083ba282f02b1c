#pragma once
// The colour fill of Defringe: opaque pixels within `fringe` pixels of a transparent one take
// colour grown outward, pass by pass, from the pixels farther inside. Works on an RGBA float
// block in place; alpha never changes.

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

void defringe_fill(std::span<float> rgba, std::size_t width, std::size_t height,
                   std::uint32_t fringe);

} // namespace engine
