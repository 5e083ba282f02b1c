#pragma once
// The shared health record of one GPU device. The back end reports a lost device and errors
// nobody captured through two handlers, on whatever thread notices them; this record turns those
// reports into one sticky answer (failed, and why) that the compositor and the window poll.
// Nothing here repairs a device: a failed record stays failed, a new device needs a new record.
//
// `failure`, `check` and `poll` begin with one lock-free load, so a healthy device costs one
// atomic read per question.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace gpu {

class Backend;
enum class PollMode : std::uint8_t;
enum class DeviceLossReason : std::uint8_t;

enum class DeviceEventKind : std::uint8_t { Lost = 0, Error = 1 };

struct DeviceEvent {
  DeviceEventKind kind = DeviceEventKind::Lost;
  std::string message;
  friend bool operator==(const DeviceEvent &, const DeviceEvent &) = default;
};

// "GPU error: ..." , "GPU device lost" or "GPU device lost: ...".
[[nodiscard]] std::string event_text(const DeviceEvent &event);

// The first line that is not blank, trimmed, cut to 200 characters with "…" appended when
// longer; empty when every line is blank.
[[nodiscard]] std::string first_line_summary(std::string_view text);

class DeviceHealth {
public:
  // First loss wins; a loss replaces an earlier error; the first error wins over later ones.
  void record(DeviceEvent event);
  [[nodiscard]] std::optional<DeviceEvent> failure() const;
  [[nodiscard]] bool failed() const noexcept { return failed_.load(std::memory_order_acquire); }
  // Polls the device once without waiting; a device error becomes a loss.
  void check(Backend &backend);
  // Waits as `mode` asks; true while the device is healthy afterwards.
  [[nodiscard]] bool poll(Backend &backend, PollMode mode);

  // The two handlers the back end calls.
  void on_device_lost(DeviceLossReason reason, std::string message);
  void on_uncaptured_error(std::string_view text);
  [[nodiscard]] std::uint64_t uncaptured_errors() const noexcept {
    return uncaptured_errors_.load(std::memory_order_relaxed);
  }

private:
  void after_poll_error(bool device_error);

  mutable std::mutex lock_;
  std::optional<DeviceEvent> event_;
  std::atomic<std::uint64_t> uncaptured_errors_{0};
  std::atomic<bool> failed_{false};
};

// A fresh record, installed as the back end's loss and error handlers (replacing earlier ones).
[[nodiscard]] std::shared_ptr<DeviceHealth> new_device_health(Backend &backend);

} // namespace gpu
