#pragma once
// GPU time of one composite from timestamp pairs, one pair per submitted segment (a composite
// that submits early is several segments; the gaps between them do not count). A composite of
// more than 64 segments is not timed, and once such a split measurement is abandoned timing
// stays off. Results arrive through `read`, each reported once.

#include "gpu/backend.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace gpu {

struct PassTiming {
  bool valid = false;
  double gpu_ms = 0;
  std::uint64_t pixels = 0;
  std::uint32_t segments = 0;
};

class PassTimer {
public:
  // None unless the back end writes timestamps.
  [[nodiscard]] static std::unique_ptr<PassTimer> create(Backend &backend);

  void begin(Backend &backend, std::uint64_t pixels);
  void split(Backend &backend);
  void end(Backend &backend);
  // The last result; its valid flag is cleared once returned.
  [[nodiscard]] PassTiming read(Backend &backend);

  static constexpr std::size_t kQueries = 128;

private:
  void reset(Backend &backend);
  void stamp(Backend &backend);

  PassTiming last_;
  std::vector<QueryId> pending_;  // written pairs of the current composite
  std::vector<QueryId> resolved_; // pairs of the finished composite, not yet read
  std::uint64_t pixels_ = 0;
  std::uint64_t resolved_pixels_ = 0;
  bool armed_ = false;
  bool overflow_ = false;
  bool split_ = false;
  bool disabled_ = false;
};

} // namespace gpu
