#pragma once
// The document file services of the services record: encoding a document in memory, the
// background save with its stages ("Encoding" up to 0.85, then "Writing" up to 0.99, then 1.0;
// cancellable until the write begins), and the services the control server's automation roots
// confine. Each runs on its caller's thread, under a guard that turns an unexpected fault into
// "{job} failed with an internal error (logged); your open documents are unchanged".

#include "app/crash_guard.hpp"
#include "automation/automation_roots.hpp"
#include "doc/document.hpp"
#include "engine/engine.hpp"
#include "engine/job.hpp"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace app {

// The window's save and export settings as far as the services read them.
struct SaveSettings {
  std::optional<std::uint8_t> jpeg_quality; // 90 when absent
  std::optional<std::uint8_t> webp_quality; // 80 when absent
};

// The job a background save runs under: its progress record and its commit state (0 running,
// 1 writing and no longer cancellable, 2 cancelled).
struct SaveJob {
  std::shared_ptr<engine::JobProgress> progress = std::make_shared<engine::JobProgress>();
  std::shared_ptr<std::atomic<std::uint8_t>> commit =
      std::make_shared<std::atomic<std::uint8_t>>(0);
};

struct EncodedDocument {
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> warnings;
};

using Writer = std::function<std::optional<std::string>(const std::string &path,
                                                        std::span<const std::uint8_t> bytes)>;

[[nodiscard]] std::expected<EncodedDocument, std::string>
encode_document(const doc::Document &document, const std::string &path,
                const SaveSettings &settings);
// Encodes, then writes through `write` unless the job was cancelled first; the warnings.
[[nodiscard]] std::expected<std::vector<std::string>, std::string>
save_document(const doc::Document &document, const std::string &path, const SaveSettings &settings,
              const SaveJob &job, const Writer &write);

// Runs the body; an escaping fault becomes the guard's text for the job's name.
template <class T>
[[nodiscard]] std::expected<T, std::string>
guarded(std::string_view job, const std::function<std::expected<T, std::string>()> &body);
[[nodiscard]] std::string internal_error_text(std::string_view job);

// The automation-confined services (present only with a control server).
// A directory bundle opened beneath the read root, with the path's display name.
struct OpenedBundle {
  std::string name;
  doc::Document document;
};
// The path is not a folder: the caller reads it as a file through `read` and decodes it.
struct NotABundleFolder {};

// Empty unless a control server's automation roots are configured; each holds its own copy of
// the roots.
struct AutomationServices {
  std::function<std::expected<std::pair<std::string, std::vector<std::uint8_t>>, std::string>(
      const std::string &path)>
      automation_read;
  std::function<std::optional<std::string>(const std::string &path,
                                           std::span<const std::uint8_t> bytes)>
      automation_write;
  std::function<std::optional<std::string>(const std::string &id, const nlohmann::json &params)>
      automation_check;
  std::function<std::expected<std::vector<std::string>, std::string>(
      const doc::Document &document, const std::string &path, const SaveSettings &settings,
      const SaveJob &job)>
      automation_save;
  std::function<std::expected<std::variant<NotABundleFolder, OpenedBundle>, std::string>(
      const std::string &path)>
      automation_open_bundle;
  // The same check answering an engine error, as the engine's command hook takes it.
  engine::CommandHook automation_gate;
};

[[nodiscard]] AutomationServices
automation_services(std::shared_ptr<const automation::AutomationRoots> roots);

template <class T>
std::expected<T, std::string> guarded(std::string_view job,
                                      const std::function<std::expected<T, std::string>()> &body) {
  try {
    return body();
  } catch (...) {
    crash_guard::log_caught_fault();
    return std::unexpected(internal_error_text(job));
  }
}

} // namespace app
