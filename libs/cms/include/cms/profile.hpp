#pragma once
// ICC profiles (versions 2 and 4) as immutable records. `parse_profile` decodes exactly the
// tags the conversions use (white and black point, adaptation, colorants, tone curves, the six
// lookup tags, description and copyright) and ignores every other tag. It never reads outside
// the bytes it is given, tests every size limit before reserving memory, and returns either a
// complete record or one IccError. Callers share the record as std::shared_ptr<const
// IccProfile>; only its identity cell is filled later, once, on first demand.

#include "cms/icc_error.hpp"
#include "cms/icc_signature.hpp"
#include "cms/lut_tag.hpp"
#include "cms/tone_curve.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cms {

using Xyz = std::array<double, 3>;
using Matrix3 = std::array<double, 9>; // row-major

inline constexpr Xyz kD50{0.9642, 1.0, 0.8249};

// A thread-safe write-once 64-bit value: the first caller computes it, concurrent callers wait
// for that value. Moving copies the value (records are moved only before they are shared).
class OnceU64 {
public:
  OnceU64() = default;
  OnceU64(OnceU64 &&other) noexcept;
  OnceU64 &operator=(OnceU64 &&other) noexcept;
  OnceU64(const OnceU64 &) = delete;
  OnceU64 &operator=(const OnceU64 &) = delete;

  std::optional<std::uint64_t> get() const noexcept;

  template <class F> std::uint64_t get_or_init(F &&compute) const {
    if (const auto v = get())
      return *v;
    std::lock_guard lock(mutex_);
    if (!ready_.load(std::memory_order_acquire)) {
      value_ = compute();
      ready_.store(true, std::memory_order_release);
    }
    return value_;
  }

private:
  mutable std::mutex mutex_;
  mutable std::atomic<bool> ready_{false};
  mutable std::uint64_t value_ = 0;
};

struct IccProfile {
  ProfileClass profile_class;
  IccColorSpace color_space;
  bool pcs_is_lab = false;
  std::uint8_t version_major = 0;
  std::uint8_t version_minor = 0;
  std::uint8_t rendering_intent = 0;
  Xyz media_white_point = kD50;
  std::optional<Xyz> media_black_point;
  std::optional<Matrix3> chromatic_adaptation;
  std::optional<Matrix3> colorant_matrix; // columns rXYZ, gXYZ, bXYZ
  std::optional<std::array<ToneCurve, 3>> rgb_trc;
  std::optional<ToneCurve> gray_trc;
  std::array<std::optional<IccLut>, 3> a2b; // A2B0, A2B1, A2B2
  std::array<std::optional<IccLut>, 3> b2a; // B2A0, B2A1, B2A2
  std::string description;
  std::string copyright;
  std::shared_ptr<const std::vector<std::uint8_t>> icc_bytes;
  OnceU64 identity;
};

[[nodiscard]] std::expected<IccProfile, IccError>
parse_profile(std::span<const std::uint8_t> bytes);

} // namespace cms
