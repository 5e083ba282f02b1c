#include "text/missing_glyphs.hpp"

#include <atomic>

namespace text {
namespace {

// On until the preferences say otherwise, as the preference's default is.
std::atomic<bool> protection{true};

} // namespace

void set_missing_glyph_protection(bool on) noexcept {
  protection.store(on, std::memory_order_relaxed);
}

bool missing_glyph_protection() noexcept { return protection.load(std::memory_order_relaxed); }

} // namespace text
