#pragma once
// The CMYK colour context of a document and the per-thread slot that puts it in force.
//
// Every CMYK conversion of the colour and raster code reads the calling thread's slot: a command
// or render gets its document's context with profile_context_cached and runs its colour work
// inside with_thread_cmyk_transform; work handed to the worker pool carries the same context
// into each job and installs it there. With no context installed the built-in coated CMYK
// profile applies (the default transform pair), and when even that cannot be built, the fixed
// formulas of mode_conversion.hpp. The slot starts empty on every thread.
//
// Contexts are immutable and shared across threads by reference count. The registry behind
// profile_context_cached takes one process-wide lock, never held while a profile is parsed or a
// transform built.

#include "cms/transform.hpp"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace color {

struct ProfileContext {
  cms::ColorTransform to_rgb;   // the profile (4 channels) to built-in sRGB
  cms::ColorTransform from_rgb; // built-in sRGB to the profile
  std::uint64_t identity = 0;   // the profile's identity
};

using ProfileContextPtr = std::shared_ptr<const ProfileContext>;
// An embedded ICC profile as documents keep it.
using ProfileBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The context built from this very buffer (buffer identity, not byte equality), built once and
// remembered, failures included. Null for no profile, an unreadable or non-CMYK profile, or the
// built-in coated CMYK profile itself (the default pair serves it).
ProfileContextPtr profile_context_cached(const ProfileBytes &profile);

// Replaces the calling thread's slot with `context` (null empties it).
void set_thread_cmyk_transform(ProfileContextPtr context);
// The calling thread's slot.
const ProfileContextPtr &thread_cmyk_transform() noexcept;

// Installs a context for the guard's lifetime and puts the previous one back, also when the
// scope is left by unwinding. Nested guards restore in reverse order.
class ThreadCmykScope {
public:
  explicit ThreadCmykScope(ProfileContextPtr context);
  ~ThreadCmykScope();
  ThreadCmykScope(const ThreadCmykScope &) = delete;
  ThreadCmykScope &operator=(const ThreadCmykScope &) = delete;

private:
  ProfileContextPtr previous_;
};

// Runs work with the slot holding `context`; returns what work returns.
template <class Work>
decltype(auto) with_thread_cmyk_transform(const ProfileContextPtr &context, Work &&work) {
  if (!context && !thread_cmyk_transform())
    return std::forward<Work>(work)();
  ThreadCmykScope scope(context);
  return std::forward<Work>(work)();
}

} // namespace color
