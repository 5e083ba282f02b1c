/*
 * Remembers why a GPU device failed and turns that into short text. Failures arrive from two
 * directions, the handlers installed on the backend and the outcomes of polling, and both end in
 * record(), which stores one event under the lock and then raises an atomic flag. Once the flag is
 * up, check() and poll() stop calling the backend, and failure() hands out a copy of the stored
 * event.
 */
#include "gpu/device_health.hpp"

#include "gpu/backend.hpp"
#include "gpu_log.hpp"

#include <algorithm>
#include <utility>

namespace gpu {
namespace {

constexpr std::size_t kSummaryLimit = 200;

bool is_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Unicode white space beyond ASCII that error texts carry in practice: no-break space (U+00A0)
// and the U+2000 block spaces, as UTF-8.
std::size_t unicode_space_at(std::string_view s, std::size_t i) noexcept {
  if (i < s.size() && is_space(s[i]))
    return 1;
  if (i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xC2 &&
      static_cast<unsigned char>(s[i + 1]) == 0xA0)
    return 2;
  if (i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xE2 &&
      static_cast<unsigned char>(s[i + 1]) == 0x80 &&
      (static_cast<unsigned char>(s[i + 2]) <= 0x8A ||
       static_cast<unsigned char>(s[i + 2]) == 0xAF))
    return 3;
  return 0;
}

std::string_view trim(std::string_view s) noexcept {
  std::size_t begin = 0;
  while (std::size_t n = unicode_space_at(s, begin))
    begin += n;
  s.remove_prefix(begin);
  // Trims backwards by trying suffixes of 1 to 3 bytes and accepting one only if a space starting
  // there fills it exactly. For "a" C2 A0, k=1 sees a lone A0 and fails, then k=2 matches and both
  // bytes go.
  while (!s.empty()) {
    std::size_t n = 0;
    for (std::size_t k = 1; k <= 3 && k <= s.size() && n == 0; ++k)
      if (unicode_space_at(s, s.size() - k) == k)
        n = k;
    if (n == 0)
      break;
    s.remove_suffix(n);
  }
  return s;
}

// The first `limit` characters (code points) of UTF-8 text, and whether any were left out.
std::pair<std::string_view, bool> first_chars(std::string_view s, std::size_t limit) noexcept {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Continuation bytes (10xxxxxx) are not counted, so a cut lands on the start of a character.
    // With limit 2, "aéb" yields the 3 bytes of "aé" and true; "aé" alone yields false.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
      continue;
    if (chars == limit)
      return {s.substr(0, i), true};
    ++chars;
  }
  return {s, false};
}

bool mentions_loss(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return lower.find("lost") != std::string::npos || lower.find("destroyed") != std::string::npos;
}

} // namespace

std::string event_text(const DeviceEvent &event) {
  if (event.kind == DeviceEventKind::Error)
    return "GPU error: " + event.message;
  if (event.message.empty())
    return "GPU device lost";
  return "GPU device lost: " + event.message;
}

std::string first_line_summary(std::string_view text) {
  while (!text.empty()) {
    // Without a newline, end is npos and substr takes all the remaining text. Blank lines are
    // skipped until one has content.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    line = trim(line);
    if (!line.empty()) {
      const auto [head, cut] = first_chars(line, kSummaryLimit);
      std::string out(head);
      // The ellipsis comes on top of the limit, so a cut summary has 201 characters.
      if (cut)
        out += "\u2026";
      return out;
    }
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return {};
}

// The first event wins, except that a loss replaces a stored error. Error, Lost, Lost keeps the
// second event; Lost, Error keeps the first.
void DeviceHealth::record(DeviceEvent event) {
  const std::lock_guard guard(lock_);
  if (!event_)
    event_ = std::move(event);
  else if (event_->kind == DeviceEventKind::Error && event.kind == DeviceEventKind::Lost)
    event_ = std::move(event);
  // Raised only after event_ is set, so a reader that sees the flag and takes the lock finds an
  // event.
  failed_.store(true, std::memory_order_release);
}

std::optional<DeviceEvent> DeviceHealth::failure() const {
  if (!failed())
    return std::nullopt;
  const std::lock_guard guard(lock_);
  return event_;
}

void DeviceHealth::after_poll_error(bool device_error) {
  if (device_error)
    record({DeviceEventKind::Lost, "the device stopped responding"});
}

void DeviceHealth::check(Backend &backend) {
  if (failed())
    return;
  after_poll_error(backend.poll(PollMode::NoWait) == PollOutcome::DeviceError);
}

bool DeviceHealth::poll(Backend &backend, PollMode mode) {
  if (failed())
    return false;
  const PollOutcome outcome = backend.poll(mode);
  if (outcome == PollOutcome::Timeout)
    log_line("warning", kHealthLogTarget, "GPU poll timed out");
  after_poll_error(outcome == PollOutcome::DeviceError);
  // Rereads the flag instead of the outcome, because a handler may have recorded a failure
  // meanwhile. A timeout alone is logged and does not count as failure.
  return !failed();
}

void DeviceHealth::on_device_lost(DeviceLossReason reason, std::string message) {
  if (message.empty())
    message = reason == DeviceLossReason::Destroyed ? "device destroyed" : "lost by the driver";
  log_line("error", kHealthLogTarget,
           fmt::format("GPU device lost ({}): {}",
                       reason == DeviceLossReason::Destroyed ? "destroyed" : "unknown", message));
  record({DeviceEventKind::Lost, std::move(message)});
}

void DeviceHealth::on_uncaptured_error(std::string_view text) {
  uncaptured_errors_.fetch_add(1, std::memory_order_relaxed);
  log_line("error", kHealthLogTarget, fmt::format("uncaptured GPU error: {}", text));
  // Searches the full text, so a loss named on a later line still counts although only the first
  // non-blank line is stored.
  const DeviceEventKind kind = mentions_loss(text) ? DeviceEventKind::Lost : DeviceEventKind::Error;
  record({kind, first_line_summary(text)});
}

std::shared_ptr<DeviceHealth> new_device_health(Backend &backend) {
  auto health = std::make_shared<DeviceHealth>();
  // Both handlers share ownership, keeping the object alive for as long as either exists, even if
  // the caller drops the returned pointer.
  backend.set_handlers(
      [health](DeviceLossReason reason, std::string message) {
        health->on_device_lost(reason, std::move(message));
      },
      [health](std::string_view text) { health->on_uncaptured_error(text); });
  return health;
}

} // namespace gpu
