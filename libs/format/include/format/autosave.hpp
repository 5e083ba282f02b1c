#pragma once
// Crash-recovery autosave: one background thread per autosaved document, fed requests over an
// unbounded channel, writing each as the directory bundle "{key}.velmar" in the recovery folder
// with the recovery record "{key}.json" beside it.
//
// Everything but the worker loop runs on the thread that owns the `AutosaveService` (the
// editor's main thread) and never waits for a bundle to be written; only stopping a worker
// waits, for its thread to end (after the requests already sent). A worker reports through its
// status slot (the last save's statistics or error) and its outcome list (one entry per
// write: requests queued while a write runs are coalesced to the newest); errors of one autosave
// do not stop the next.
//
// A key is the document's recovered key, else "doc-{session}-{id}", with every character other
// than an ASCII letter, digit or "-" replaced by "_". The thread is named "autosave-{key}" (the
// system keeps the first 15 bytes of a thread name).

#include "doc/document.hpp"
#include "format/bundle_content.hpp"
#include "format/keyed_hash.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace format {

struct RecoveryInfo {
  std::string key;
  std::string document_name;
  std::optional<std::string> original_path;
  std::uint64_t saved_at = 0; // seconds since 1970-01-01 UTC
  std::uint64_t revision = 0;
};

struct AutosaveRequest {
  std::string key;
  std::string document_name;
  std::shared_ptr<const doc::Document> document;
  std::optional<std::string> original_path;
  std::uint64_t saved_at = 0;
  std::uint64_t revision = 0;
  SaveOptions options;
};

using AutosaveStatus = std::variant<std::monostate, SaveStats, BundleError>;

struct AutosaveOutcome {
  std::uint64_t revision = 0;
  std::optional<std::string> error;
};

struct AutosaveStatusSlot {
  std::mutex mutex;
  AutosaveStatus value;
};

struct AutosaveOutcomes {
  std::mutex mutex;
  std::vector<AutosaveOutcome> list;
};

class AutosaveChannel; // unbounded, many senders, one receiver

struct AutosaveWorker {
  std::shared_ptr<AutosaveChannel> sender; // null once stopped
  std::filesystem::path folder;
  std::string key;
  std::shared_ptr<AutosaveStatusSlot> status;
  std::shared_ptr<AutosaveOutcomes> outcomes;
  std::optional<std::thread> thread;

  AutosaveWorker();
  AutosaveWorker(AutosaveWorker &&) noexcept;
  AutosaveWorker &operator=(AutosaveWorker &&) noexcept;
  ~AutosaveWorker(); // stops the worker
};

struct AutosaveService {
  std::filesystem::path folder;
  std::string session;
  IdMap<AutosaveWorker> workers;
  IdMap<std::string> recovered_keys;
};

using AutosaveResult = std::expected<void, std::string>;

[[nodiscard]] AutosaveResult schedule_autosave(AutosaveService &service,
                                               std::shared_ptr<const doc::Document> document,
                                               std::uint64_t revision,
                                               std::optional<std::string> original_path);

[[nodiscard]] AutosaveResult send_autosave_request(AutosaveWorker &worker,
                                                   std::shared_ptr<const doc::Document> document,
                                                   std::uint64_t revision,
                                                   std::optional<std::string> original_path,
                                                   SaveOptions options = {});

// Stops the document's worker, then deletes its files and those of a recovered key; both steps
// always run and the first error is returned.
[[nodiscard]] std::expected<void, BundleError> discard_autosave(AutosaveService &service,
                                                                std::uint64_t document_id);

void stop_autosave_worker(AutosaveWorker &worker);

// Nothing, the last statistics, or the last error's text.
std::variant<std::monostate, SaveStats, std::string>
autosave_worker_status(const AutosaveWorker &worker);

std::string sanitize_recovery_key(std::string_view text);

// The worker thread's body: one directory bundle and one recovery record per request, until
// the channel is closed and empty.
void autosave_worker(std::shared_ptr<AutosaveChannel> receiver,
                     const std::filesystem::path &bundle_path,
                     const std::filesystem::path &record_path,
                     std::shared_ptr<AutosaveStatusSlot> status,
                     std::shared_ptr<AutosaveOutcomes> outcomes);

void set_autosave_status(AutosaveStatusSlot &slot, AutosaveStatus value);

// Deletes "{key}.velmar" (with everything in it) and then "{key}.json"; missing ones are fine.
[[nodiscard]] std::expected<void, BundleError>
remove_autosave_files(const std::filesystem::path &folder, std::string_view key);

std::string recovery_record_text(const RecoveryInfo &info);

} // namespace format
