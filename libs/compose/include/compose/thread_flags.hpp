#pragma once
// The compositor's per-thread document flags. The compositor sets them on its own thread for the
// duration of a render (through `ScopedThreadFlags`), and work it hands to the worker pool sets
// the caller's values on the worker the same way. Blending reads them: a Lab document mixes
// Normal in Lab, and a 32-bit float document blends without clipping at 1.

namespace compose {

struct ThreadFlags {
  bool lab_document = false;
  bool float_document = false;
  friend bool operator==(const ThreadFlags &, const ThreadFlags &) = default;
};

// The calling thread's flags (both false until set).
[[nodiscard]] ThreadFlags thread_flags() noexcept;
void set_thread_flags(ThreadFlags flags) noexcept;

// Installs flags on the calling thread and restores the previous ones when it goes.
class ScopedThreadFlags {
public:
  explicit ScopedThreadFlags(ThreadFlags flags) noexcept : saved_(thread_flags()) {
    set_thread_flags(flags);
  }
  ~ScopedThreadFlags() { set_thread_flags(saved_); }
  ScopedThreadFlags(const ScopedThreadFlags &) = delete;
  ScopedThreadFlags &operator=(const ScopedThreadFlags &) = delete;

private:
  ThreadFlags saved_;
};

} // namespace compose
