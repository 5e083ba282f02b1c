/*
 * Encodes documents, saves them under a cancellable job, and builds the callbacks through which
 * automation touches files. The read, write and bundle callbacks share one set of roots, which
 * each keeps alive through its own shared pointer. A save runs from encoding through the commit
 * flag to the writer it was given. Errors leave here as display text, except at the gate, which
 * wraps them as engine errors.
 */
#include "app/file_services.hpp"

#include "app/app_logger.hpp"
#include "automation/automation_roots.hpp"
#include "automation/bundle_dir.hpp"
#include "automation/command_guard.hpp"
#include "automation/headless_save.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace app {

namespace {

// Unset qualities become 90 for JPEG and 80 for WebP.
io::SaveOptions dispatcher_options(const SaveSettings &settings) {
  io::SaveOptions options;
  options.codec_options.jpeg_quality = settings.jpeg_quality.value_or(90);
  options.codec_options.webp_quality = settings.webp_quality.value_or(80);
  return options;
}

// A job counts as cancelled when its progress flag is set or its commit value is 2. The save
// itself uses 0 for still running and 1 for claimed.
bool cancelled(const SaveJob &job) {
  return job.progress->cancelled.load() || job.commit->load() == 2;
}

// A path that ends in a slash has no file name part, so the whole path is shown instead of an
// empty name.
std::string display_name(const std::string &path) {
  const std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

} // namespace

std::string internal_error_text(std::string_view job) {
  return fmt::format("{} failed with an internal error (logged); your open documents are unchanged",
                     job);
}

std::expected<EncodedDocument, std::string> encode_document(const doc::Document &document,
                                                            const std::string &path,
                                                            const SaveSettings &settings) {
  auto encoded =
      automation::encode_for_path(document, path, std::nullopt, dispatcher_options(settings));
  if (!encoded)
    return std::unexpected(encoded.error().display());
  return EncodedDocument{std::move(encoded->bytes), std::move(encoded->warnings)};
}

// Encoding happens wholly in memory before the writer is called, so an encoding failure or an
// early cancel leaves the target untouched. On success the result is the encoder's warnings, which
// may be an empty list.
std::expected<std::vector<std::string>, std::string>
save_document(const doc::Document &document, const std::string &path, const SaveSettings &settings,
              const SaveJob &job, const Writer &write) {
  engine::report_job_progress(*job.progress, 0, "Encoding");
  auto encoded = encode_document(document, path, settings);
  if (!encoded)
    return std::unexpected(encoded.error());
  std::uint8_t running = 0;
  // Moving commit from 0 to 1 atomically settles a race with a cancel. If another thread stores 2
  // just after the check, the exchange finds 2 rather than 0, fails, and nothing is written. Once
  // it succeeds, this function no longer looks at cancellation.
  if (cancelled(job) || !job.commit->compare_exchange_strong(running, 1))
    return std::unexpected(std::string("cancelled"));
  engine::report_job_progress(*job.progress, 0.85f, "Writing");
  if (auto failed = write(path, encoded->bytes))
    return std::unexpected(*failed);
  engine::report_job_progress(*job.progress, 1.0f, "");
  return std::move(encoded->warnings);
}

AutomationServices automation_services(std::shared_ptr<const automation::AutomationRoots> roots) {
  AutomationServices services;
  services.automation_read = [roots](const std::string &path)
      -> std::expected<std::pair<std::string, std::vector<std::uint8_t>>, std::string> {
    auto bytes = automation::read_bounded(*roots, path);
    if (!bytes)
      return std::unexpected(bytes.error().display());
    return std::pair{display_name(path), std::move(*bytes)};
  };
  // Kept as a local as well as a service, because the save callback below captures its own copy
  // and so writes under the same roots.
  const auto write = [roots](const std::string &path,
                             std::span<const std::uint8_t> bytes) -> std::optional<std::string> {
    if (auto written = automation::write_under_root(*roots, path, bytes); !written)
      return written.error().display();
    return std::nullopt;
  };
  services.automation_write = write;
  services.automation_check = [](const std::string &id,
                                 const nlohmann::json &params) -> std::optional<std::string> {
    if (auto allowed = automation::check_guarded_command(id, params); !allowed)
      return allowed.error().display();
    // A mode change can convert through colour profiles named by path, so the editor's
    // automation refuses the whole family whatever its parameters say.
    if (id.starts_with("image.mode."))
      return fmt::format("automation command `{}` uses ambient filesystem paths and is disabled; "
                         "use capability-scoped document methods",
                         id);
    return std::nullopt;
  };
  // Same verdict as automation_check, captured by copy so the gate doesn't depend on the services
  // object staying alive. Only the shape of the answer changes: refusal text becomes an
  // EngineError, and no text becomes success.
  services.automation_gate =
      [check = services.automation_check](
          std::string_view id,
          const nlohmann::json &params) -> std::expected<void, engine::EngineError> {
    if (auto refused = check(std::string(id), params))
      return std::unexpected(engine::EngineError::message(std::move(*refused)));
    return {};
  };
  services.automation_save = [write](const doc::Document &document, const std::string &path,
                                     const SaveSettings &settings, const SaveJob &job) {
    return guarded<std::vector<std::string>>(
        "Save", [&] { return save_document(document, path, settings, job, write); });
  };
  services.automation_open_bundle = [roots](const std::string &path) {
    using Answer = std::variant<NotABundleFolder, OpenedBundle>;
    // Three results are possible: an error text, an opened bundle, or NotABundleFolder. The last
    // is a successful answer, so a caller can tell an ordinary folder from a failed open.
    return guarded<Answer>("Open", [&]() -> std::expected<Answer, std::string> {
      auto opened = automation::open_bundle_dir(*roots, path);
      if (!opened)
        return std::unexpected(opened.error().display());
      if (auto *document = std::get_if<doc::Document>(&*opened))
        return OpenedBundle{display_name(path), std::move(*document)};
      return NotABundleFolder{};
    });
  };
  return services;
}

} // namespace app
