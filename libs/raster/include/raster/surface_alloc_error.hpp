#pragma once
// The error of the fallible surface operations: a size arithmetic cannot represent (or a region
// buffer of the wrong length), or an allocation that failed.

#include <cstdint>
#include <string>

namespace raster {

struct [[nodiscard]] SurfaceAllocError {
  enum class Kind : std::uint8_t { TooLarge, OutOfMemory };
  Kind kind = Kind::TooLarge;
  std::uint64_t bytes = 0; // OutOfMemory only

  static SurfaceAllocError too_large() noexcept { return {Kind::TooLarge, 0}; }
  static SurfaceAllocError out_of_memory(std::uint64_t bytes) noexcept {
    return {Kind::OutOfMemory, bytes};
  }

  std::string display() const;
  friend bool operator==(const SurfaceAllocError &, const SurfaceAllocError &) = default;
};

} // namespace raster
