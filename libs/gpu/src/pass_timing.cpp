/*
 * Measures GPU time with pairs of timestamp queries and collects it later without waiting. A run
 * goes begin, any number of splits, then end; request_read must follow before read can pick up the
 * result. One measurement is in flight at a time: begin does nothing until read has finished the
 * previous one.
 */
#include "gpu/pass_timing.hpp"

#include <cmath>

namespace gpu {

// Resets only the reference passed in; the timer still sees the status through pending_read_.
void readback_mapped(std::shared_ptr<TimingReadback> &state, bool mapped) noexcept {
  if (state)
    state->status = mapped ? TimingReadback::kMapped : TimingReadback::kFailed;
  state.reset();
}

std::unique_ptr<PassTimer> PassTimer::create(Backend &backend) {
  if (!backend.limits().timestamps)
    return nullptr;
  return std::make_unique<PassTimer>();
}

void PassTimer::stamp(Backend &backend) {
  std::optional<QueryId> query;
  {
    const LabelScope label(backend, "vm_compose_time");
    query = backend.write_timestamp();
  }
  // A query that was not granted would shift the pairing, so end discards a run marked as
  // overflowed.
  if (query)
    pending_.push_back(*query);
  else
    overflow_ = true;
}

void PassTimer::reset(Backend &backend) {
  for (QueryId q : pending_)
    backend.release_timestamp(q);
  pending_.clear();
  // Giving up a run that was split turns the timer off, as begin then returns early; an unsplit
  // run costs only its own sample.
  disabled_ = disabled_ || split_;
  overflow_ = false;
  split_ = false;
}

void PassTimer::begin(Backend &backend, std::uint64_t pixels) {
  if (pending_read_ || disabled_ || armed_)
    return;
  split_ = false;
  pixels_ = pixels;
  armed_ = true;
  stamp(backend);
}

// Closes the current segment and opens the next, so the count stays even after end: two splits
// give 1 + 4 + 1 = 6 queries in three segments.
void PassTimer::split(Backend &backend) {
  if (!armed_)
    return;
  split_ = true;
  if (pending_.size() >= kQueries) {
    overflow_ = true;
    return;
  }
  stamp(backend);
  // The closing stamp may have used the last query, leaving none to open a segment.
  if (pending_.size() == kQueries) {
    overflow_ = true;
    return;
  }
  stamp(backend);
}

void PassTimer::end(Backend &backend) {
  if (!armed_)
    return;
  armed_ = false;
  if (pending_.size() >= kQueries) {
    reset(backend);
    return;
  }
  stamp(backend);
  if (pending_.size() % 2 == 0 && !overflow_) {
    resolved_ = std::move(pending_);
    pending_.clear();
    resolved_pixels_ = pixels_;
    pending_read_ = std::make_shared<TimingReadback>();
    read_requested_ = true;
    split_ = false;
    return;
  }
  reset(backend);
}

void PassTimer::request_read() {
  if (!read_requested_)
    return;
  read_requested_ = false;
  if (pending_read_)
    mapping_ = pending_read_;
}

void PassTimer::complete_read(Backend &backend) {
  if (!mapping_ || mapping_->status != TimingReadback::kPending)
    return;
  // One query that is not ready leaves the state pending, and the next read tries again.
  for (QueryId q : resolved_)
    if (!backend.timestamp_ready(q))
      return;
  readback_mapped(mapping_, true);
}

// Adds up the time inside each pair and leaves out the gaps between segments. A missing or
// backward pair ends the sum early, before any time is stored.
PassTiming PassTimer::measured(Backend &backend) const {
  PassTiming result;
  result.pixels = resolved_pixels_;
  std::uint64_t ticks = 0;
  for (std::size_t i = 0; i + 1 < resolved_.size(); i += 2) {
    const auto a = backend.timestamp_ns(resolved_[i]);
    const auto b = backend.timestamp_ns(resolved_[i + 1]);
    if (!a || !b || *b < *a)
      return result;
    ticks += *b - *a;
  }
  // Nanoseconds to milliseconds: 2,500,000 becomes 2.5. Ten minutes or more is not accepted.
  result.gpu_ms = static_cast<double>(ticks) / 1e6;
  result.valid = std::isfinite(result.gpu_ms) && result.gpu_ms < 600000;
  result.segments = static_cast<std::uint32_t>(resolved_.size() / 2);
  return result;
}

PassTiming PassTimer::read(Backend &backend) {
  complete_read(backend);
  if (pending_read_ && pending_read_->status != TimingReadback::kPending) {
    if (pending_read_->status == TimingReadback::kMapped)
      last_ = measured(backend);
    for (QueryId q : resolved_)
      backend.release_timestamp(q);
    resolved_.clear();
    pending_read_.reset();
  }
  PassTiming out = last_;
  // Clearing the flag after copying means a measurement is reported as valid once only.
  last_.valid = false;
  return out;
}

} // namespace gpu
