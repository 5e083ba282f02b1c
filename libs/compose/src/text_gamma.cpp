#include "compose/text_gamma.hpp"

#include <atomic>

namespace compose {

namespace {
std::atomic<float> gamma_value{kDefaultTextBlendingGamma};
} // namespace

float text_blending_gamma() noexcept { return gamma_value.load(std::memory_order_relaxed); }

void set_text_blending_gamma(float gamma) noexcept {
  gamma_value.store(gamma, std::memory_order_relaxed);
}

} // namespace compose
