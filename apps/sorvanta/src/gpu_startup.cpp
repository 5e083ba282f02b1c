/*
 * Chooses the GPU backend for a launch, using a marker file that exists while a start is under
 * way. read_marker opens and locks the file and parses what the last start left; compute_plan
 * weighs that against the options. write_marker then records the current attempt, record_adapter
 * adds the adapter, and close_marker clears the file. Text still found at the next launch means
 * that the earlier start never got to close_marker.
 */
#include "app/gpu_startup.hpp"

#include "app/app_logger.hpp"
#include "app/launch_options.hpp"
#include "app/text.hpp"
#include "codecs/bounded_json.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cerrno>

namespace app::gpu_startup {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr std::string_view kTarget = "sorvanta::gpu_startup";

std::string optional_debug(const std::optional<std::string> &text) {
  return text ? fmt::format("Some({})", debug_quoted(*text)) : "None";
}

// The first `limit` characters (code points) of a UTF-8 text.
std::string first_chars(const std::string &text, std::size_t limit) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only the others are counted. With a
    // limit of 2, the four bytes of "aéb" reach the third character at index 3, and the first
    // three bytes, "aé", are returned.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == limit)
      return text.substr(0, i);
  }
  return text;
}

// A missing key, a value that isn't a string, or a parent that isn't an object gives an empty
// string, so a damaged marker can't throw from here.
std::string field(const Json &object, const char *key) {
  if (!object.is_object())
    return {};
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string())
    return {};
  return first_chars(it->get<std::string>(), kMarkerFieldChars);
}

// pread takes an explicit offset and leaves the descriptor's own position alone. Short reads are
// continued until the buffer is full or the file ends; a read error or invalid UTF-8 yields an
// empty text.
std::string read_prefix(int fd) {
  std::string text(kMarkerReadBytes, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return {};
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return is_utf8(text) ? text : std::string();
}

} // namespace

std::optional<GpuStartupMarker> MarkerSlot::take() {
  std::lock_guard guard(lock);
  auto out = std::move(marker);
  // Moving from an optional leaves it engaged, so the reset is needed for later callers to find
  // the slot empty.
  marker.reset();
  return out;
}

std::string plan_debug(const Plan &plan) {
  return fmt::format("Plan {{ backend: {}, env: {}, reason: {}, remember: {} }}",
                     backend_variant(plan.backend), optional_debug(plan.env),
                     optional_debug(plan.reason), plan.remember);
}

std::string marker_json(const MarkerRecord &record) {
  Json object = Json::object();
  object["adapter"] = record.adapter;
  object["adapterBackend"] = record.adapter_backend;
  object["backend"] = record.backend;
  object["driver"] = record.driver;
  object["version"] = record.version;
  return object.dump();
}

// Blank text means no unfinished start. Text that can't be parsed still gives a record, with empty
// fields, and so still counts as one.
std::optional<MarkerRecord> parse_marker(std::string_view text) {
  const std::string_view trimmed = trim(text);
  if (trimmed.empty())
    return std::nullopt;
  const Json object = codecs::parse_bounded_json(trimmed).value_or(Json());
  return MarkerRecord{field(object, "backend"), field(object, "adapter"),
                      field(object, "adapterBackend"), field(object, "driver"),
                      field(object, "version")};
}

// A slot always comes back, but it stays empty if there is no settings folder or the file can't be
// opened or locked. The launch then goes on without a marker.
MarkerRead read_marker(const std::optional<fs::path> &settings) {
  MarkerRead out{std::make_shared<MarkerSlot>(), std::nullopt};
  if (!settings)
    return out;
  std::error_code ec;
  fs::create_directories(*settings, ec);
  if (ec) {
    log(LogLevel::Warn, kTarget, fmt::format("GPU startup marker: {}", ec.message()));
    return out;
  }
  const fs::path path = *settings / "gpu-starting.json";
  std::string error;
  LockFile file = LockFile::open(path.string(), true, error);
  if (!file.is_open()) {
    log(LogLevel::Warn, kTarget, fmt::format("GPU startup marker {}: {}", path.string(), error));
    return out;
  }
  const LockAttempt attempt = file.try_lock();
  // Another process holds the marker, so its record may belong to a start still in progress and
  // isn't read as a failed one.
  if (attempt.outcome == LockOutcome::HeldElsewhere)
    return out;
  if (attempt.outcome == LockOutcome::Failed) {
    log(LogLevel::Warn, kTarget, fmt::format("GPU startup marker lock: {}", attempt.error));
    return out;
  }
  // The read must come before the next line, which moves the file into the slot. The lock then
  // stays with the marker.
  out.previous = parse_marker(read_prefix(file.fd()));
  out.slot->marker = GpuStartupMarker{std::move(file), path, {}};
  return out;
}

// The first matching case wins: the safe switch, CPU rendering, a non-blank environment value,
// then the stored preference corrected by an unfinished start. An environment choice therefore
// ignores the marker altogether.
Plan compute_plan(const PlanInputs &inputs) {
  if (inputs.safe)
    return {GpuBackend::Cpu, std::nullopt, "--safe-gpu: CPU renderer for this launch", false};
  if (inputs.rendering_mode == RenderingMode::Cpu)
    return {GpuBackend::Cpu, std::nullopt, std::nullopt, false};
  if (inputs.backend_variable) {
    const std::string value(trim(*inputs.backend_variable));
    if (!value.empty())
      return {GpuBackend::Auto, value,
              fmt::format("{}={} overrides the backend", kBackendVariable, value), false};
  }
  const GpuBackend preferred =
      inputs.preferred == GpuBackend::Cpu || inputs.preferred == GpuBackend::Metal
          ? GpuBackend::Auto
          : inputs.preferred;
  if (!inputs.previous)
    return {preferred, std::nullopt, std::nullopt, false};
  const MarkerRecord &previous = *inputs.previous;
  GpuBackend failed = GpuBackend::Auto;
  if (!previous.backend.empty() && previous.backend != "auto") {
    // A recorded name that matches no backend gives nothing to fall back from, so the preference
    // stands.
    const auto named = match_gpu_backend(previous.backend);
    if (!named)
      return {preferred, std::nullopt, std::nullopt, false};
    failed = *named;
  } else {
    // With an automatic choice, the backend the adapter reported tells what really ran. If that
    // matches Vulkan, failed becomes Vulkan and the fallback Dx12. With no match, failed stays
    // Auto, which also falls back to Dx12.
    failed = match_gpu_backend(previous.adapter_backend).value_or(GpuBackend::Auto);
  }
  const GpuBackend fallback = fallback_after(failed);
  std::string reason = fmt::format("the previous start didn't finish on {}", backend_word(failed));
  if (!previous.adapter.empty())
    reason += fmt::format(" ({})", previous.adapter);
  reason += fallback == GpuBackend::Cpu ? "; using cpu" : "; using dx12";
  // The last field, remember, is set only here, and only if the fallback differs from the
  // preference.
  return {fallback, std::nullopt, reason, preferred != fallback};
}

MarkerRecord plan_record(const Plan &plan) {
  MarkerRecord record;
  record.backend = plan.env ? "env:" + *plan.env : std::string(backend_word(plan.backend));
  record.version = version_text();
  return record;
}

std::string previous_start_warning(const MarkerRecord &previous, const Plan &plan) {
  return fmt::format("the previous start didn't finish (GPU backend {}, adapter {}); {}",
                     previous.backend, debug_quoted(previous.adapter), plan.reason.value_or(""));
}

std::optional<std::string> write_marker(GpuStartupMarker &marker, const MarkerRecord &record) {
  if (!marker.file.is_open())
    return "marker closed";
  // Both calls are needed: truncating doesn't move the file position, so without the seek a second
  // record would start after a gap of zero bytes.
  if (::ftruncate(marker.file.fd(), 0) != 0 || ::lseek(marker.file.fd(), 0, SEEK_SET) != 0)
    return system_error_text(errno);
  const std::string text = marker_json(record);
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(marker.file.fd(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR)
      continue;
    // A write of zero bytes is treated as an I/O error, otherwise the loop could run forever.
    if (n <= 0)
      return system_error_text(n < 0 ? errno : EIO);
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // Set only after the full text is written, since record_adapter builds on this copy.
  marker.current = record;
  return std::nullopt;
}

// The file is emptied before it is removed. Should the removal fail, the next launch reads blank
// text and sees no unfinished start.
void close_marker(GpuStartupMarker &marker) {
  if (marker.file.is_open())
    (void)::ftruncate(marker.file.fd(), 0);
  marker.file.close();
  std::error_code ignored;
  fs::remove(marker.path, ignored);
}

void record_adapter(MarkerSlot &slot, const AdapterInfo &adapter) {
  std::lock_guard guard(slot.lock);
  if (!slot.marker)
    return;
  // Starts from the last written record, so the backend and version stay as they were while the
  // adapter fields are replaced.
  MarkerRecord record = slot.marker->current;
  record.adapter = adapter.name;
  record.adapter_backend = adapter.backend;
  record.driver = adapter.driver;
  if (!adapter.driver_info.empty())
    record.driver += (record.driver.empty() ? "" : " ") + adapter.driver_info;
  if (auto error = write_marker(*slot.marker, record))
    log(LogLevel::Warn, kTarget, fmt::format("GPU startup marker: {}", *error));
}

} // namespace app::gpu_startup
