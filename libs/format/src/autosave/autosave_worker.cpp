/*
 * Writes autosaves on a worker thread: it takes the newest request from the channel, saves the
 * document as a directory bundle and then writes a small JSON record next to it. Each attempt is
 * added to the outcome list and then replaces the value in the status slot. A failed save leaves
 * the loop running for the next request, while an exception ends the thread and shuts the channel.
 */
#include "format/autosave.hpp"

#include "autosave/autosave_channel.hpp"
#include "format/atomic_write.hpp"
#include "format/dir_bundle_writer.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace format {
namespace {

namespace fs = std::filesystem;

BundleError io(std::string text) {
  return BundleError{BundleError::Kind::Io, std::move(text), 0, 0};
}

std::expected<SaveStats, BundleError> autosave_once(SaveCache &cache, const AutosaveRequest &r,
                                                    const fs::path &bundle_path,
                                                    const fs::path &record_path) {
  std::error_code made;
  fs::create_directories(bundle_path, made);
  if (made)
    return std::unexpected(io(fmt::format("{}: {}", bundle_path.string(), made.message())));
  auto stats = save_directory_bundle(cache, *r.document, bundle_path, r.options);
  if (!stats)
    return stats;
  // The record is written only after the bundle was saved, so a failed bundle save leaves the
  // earlier record as it was.
  const RecoveryInfo info{r.key, r.document_name, r.original_path, r.saved_at, r.revision};
  const std::string text = recovery_record_text(info);
  auto written = atomic_write_file(
      record_path.string(), {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()});
  if (!written)
    return std::unexpected(io(written.error().text));
  return stats;
}

} // namespace

// The ordered JSON type keeps the keys in the order set here. A document without a path gets an
// explicit null, so the key is present either way.
std::string recovery_record_text(const RecoveryInfo &info) {
  nlohmann::ordered_json j;
  j["key"] = info.key;
  j["document_name"] = info.document_name;
  j["original_path"] = info.original_path ? nlohmann::ordered_json(*info.original_path) : nullptr;
  j["saved_at"] = info.saved_at;
  j["revision"] = info.revision;
  return j.dump(2);
}

void set_autosave_status(AutosaveStatusSlot &slot, AutosaveStatus value) {
  std::lock_guard lock(slot.mutex);
  slot.value = std::move(value);
}

void autosave_worker(std::shared_ptr<AutosaveChannel> receiver, const fs::path &bundle_path,
                     const fs::path &record_path, std::shared_ptr<AutosaveStatusSlot> status,
                     std::shared_ptr<AutosaveOutcomes> outcomes) {
  try {
    // One cache serves every save of this thread and is used by no other, so it needs no lock.
    SaveCache cache;
    while (auto request = receiver->receive()) {
      auto saved = autosave_once(cache, *request, bundle_path, record_path);
      std::optional<std::string> error;
      if (!saved)
        error = saved.error().display();
      {
        // The outcome list and the status slot are never locked together.
        std::lock_guard lock(outcomes->mutex);
        // Requests the channel dropped leave no outcome: if revisions 5, 6 and 7 are waiting, only
        // 7 is saved and listed.
        outcomes->list.push_back({request->revision, std::move(error)});
      }
      if (saved)
        set_autosave_status(*status, *saved);
      else
        set_autosave_status(*status, saved.error());
    }
  } catch (const std::exception &e) {
    // A fault ends this worker; later requests report it instead of vanishing.
    set_autosave_status(*status,
                        io(fmt::format("the autosave worker stopped unexpectedly: {}", e.what())));
  }
  // Reached after a normal end and after an exception alike. The status is set before this, so a
  // sender that is refused finds the reason already in the slot.
  receiver->receiver_gone();
}

// A missing bundle or record is not an error, so this can be repeated. If the bundle cannot be
// removed the record stays too, and the remains keep their description.
std::expected<void, BundleError> remove_autosave_files(const fs::path &folder,
                                                       std::string_view key) {
  std::error_code error;
  const fs::path bundle = folder / fmt::format("{}.velmar", key);
  fs::remove_all(bundle, error);
  if (error)
    return std::unexpected(io(fmt::format("{}: {}", bundle.string(), error.message())));
  const fs::path record = folder / fmt::format("{}.json", key);
  fs::remove(record, error);
  if (error)
    return std::unexpected(io(fmt::format("{}: {}", record.string(), error.message())));
  return {};
}

} // namespace format
