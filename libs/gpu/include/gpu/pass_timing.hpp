#pragma once
// GPU time of one composite from timestamp pairs, one pair per submitted segment (a composite
// that submits early is several segments; the gaps between them do not count). A composite of
// more than 64 segments is not timed, and once such a split measurement is abandoned timing
// stays off. A finished measurement is read back once the device has reached its timestamps:
// `request_read` after the composite's submission asks for it, `read` collects it when it is
// there (the previous result until then), and each result is reported once. At most one
// measurement is in flight: `begin` does nothing while a read-back is pending.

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

// The read-back state of one measurement, shared with the completion of its read-back.
struct TimingReadback {
  static constexpr std::uint8_t kPending = 0;
  static constexpr std::uint8_t kMapped = 1;
  static constexpr std::uint8_t kFailed = 2;
  std::uint8_t status = kPending;
};

// The completion of a read-back: mapped or failed, then the completion's handle is released.
void readback_mapped(std::shared_ptr<TimingReadback> &state, bool mapped) noexcept;

class PassTimer {
public:
  // None unless the back end writes timestamps.
  [[nodiscard]] static std::unique_ptr<PassTimer> create(Backend &backend);

  void begin(Backend &backend, std::uint64_t pixels);
  void split(Backend &backend);
  void end(Backend &backend);
  // After the composite's submission: asks for the read-back of its timestamps.
  void request_read();
  // A finished read-back, else the last result; its valid flag is cleared once returned.
  [[nodiscard]] PassTiming read(Backend &backend);

  static constexpr std::size_t kQueries = 128;

private:
  void reset(Backend &backend);
  void stamp(Backend &backend);
  // The completion side: the read-back is done once the device reached every timestamp.
  void complete_read(Backend &backend);
  [[nodiscard]] PassTiming measured(Backend &backend) const;

  PassTiming last_;
  std::vector<QueryId> pending_;  // written pairs of the current composite
  std::vector<QueryId> resolved_; // pairs of the finished composite, not yet read
  std::uint64_t pixels_ = 0;
  std::uint64_t resolved_pixels_ = 0;
  std::shared_ptr<TimingReadback> pending_read_;
  std::shared_ptr<TimingReadback> mapping_; // the completion's handle while it is outstanding
  bool armed_ = false;
  bool overflow_ = false;
  bool split_ = false;
  bool disabled_ = false;
  bool read_requested_ = false;
};

} // namespace gpu
