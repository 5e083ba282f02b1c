#include "color/mode_conversion.hpp"
#include "color/profile_context.hpp"

#include "default_cmyk_pair.hpp"

#include "cms/transform_apply.hpp"

#include <algorithm>

namespace color {
namespace {

thread_local ProfileContextPtr thread_slot;

} // namespace

const ProfileContextPtr &thread_cmyk_transform() noexcept { return thread_slot; }

void set_thread_cmyk_transform(ProfileContextPtr context) {
  ProfileContextPtr previous = std::exchange(thread_slot, std::move(context));
  // `previous` is released here, after the slot already holds the new value.
}

ThreadCmykScope::ThreadCmykScope(ProfileContextPtr context)
    : previous_(std::exchange(thread_slot, std::move(context))) {}

ThreadCmykScope::~ThreadCmykScope() { set_thread_cmyk_transform(std::move(previous_)); }

Rgb cmyk_to_rgb_cached(const Cmyk &cmyk) {
  const cms::ColorTransform *t = nullptr;
  if (const ProfileContextPtr &context = thread_slot)
    t = &context->to_rgb;
  else
    t = detail::default_cmyk_to_rgb();
  if (t == nullptr)
    return cmyk_to_rgb_formula(cmyk);
  Rgb out{};
  cms::transform_pixel(*t, cmyk, out);
  return out;
}

Cmyk rgb_to_cmyk_thread(float r, float g, float b) {
  const cms::ColorTransform *t = nullptr;
  if (const ProfileContextPtr &context = thread_slot)
    t = &context->from_rgb;
  else
    t = detail::default_rgb_to_cmyk();
  if (t == nullptr)
    return rgb_to_cmyk_formula(r, g, b);
  // NaN is clamped like any other value here: a transform only ever sees 0..1.
  const auto clamp01 = [](float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; };
  const Rgb clamped{clamp01(r), clamp01(g), clamp01(b)};
  Cmyk out{};
  cms::transform_pixel(*t, clamped, out);
  return out;
}

} // namespace color
