/*
 * Runs one background autosave thread per document and hands it snapshots to write. The first
 * request for a document starts its worker, and later ones go through that worker's channel, so
 * the caller does not wait for the disk. Results come back through a status slot shared with the
 * thread and guarded by its mutex. Stopping a worker closes the channel and joins the thread,
 * which has to happen before its files are removed.
 */
#include "format/autosave.hpp"

#include "autosave/autosave_channel.hpp"

#include <fmt/format.h>

#include <pthread.h>

#include <chrono>

namespace format {
namespace {

namespace fs = std::filesystem;

std::uint64_t seconds_since_epoch() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// A longer name would be refused, not shortened, hence the cut: the key "report-2" gives
// "autosave-report".
void name_thread(std::thread &thread, const std::string &name) {
  // The system keeps at most 15 bytes of a thread's name.
  (void)::pthread_setname_np(thread.native_handle(), name.substr(0, 15).c_str());
}

// The worker and its thread share the channel, status slot and outcome list through shared
// pointers. If the thread cannot start, a worker is still returned: its slot holds the reason and
// its channel refuses requests, so send_autosave_request reports that error.
AutosaveWorker start_worker(const AutosaveService &service, const std::string &key) {
  AutosaveWorker worker;
  worker.folder = service.folder;
  worker.key = key;
  worker.status = std::make_shared<AutosaveStatusSlot>();
  worker.outcomes = std::make_shared<AutosaveOutcomes>();
  worker.sender = std::make_shared<AutosaveChannel>();
  const fs::path bundle = service.folder / fmt::format("{}.velmar", key);
  const fs::path record = service.folder / fmt::format("{}.json", key);
  try {
    worker.thread.emplace(autosave_worker, worker.sender, bundle, record, worker.status,
                          worker.outcomes);
    name_thread(*worker.thread, fmt::format("autosave-{}", key));
  } catch (const std::system_error &e) {
    set_autosave_status(
        *worker.status,
        BundleError{BundleError::Kind::Io,
                    fmt::format("the autosave thread could not start: {}", e.what()), 0, 0});
    worker.sender->receiver_gone();
  }
  return worker;
}

} // namespace

AutosaveWorker::AutosaveWorker() = default;
AutosaveWorker::AutosaveWorker(AutosaveWorker &&) noexcept = default;
// The old thread must be joined first, because assigning over a running std::thread terminates the
// program. The wait lasts until its last save is finished.
AutosaveWorker &AutosaveWorker::operator=(AutosaveWorker &&other) noexcept {
  if (this != &other) {
    stop_autosave_worker(*this);
    sender = std::move(other.sender);
    folder = std::move(other.folder);
    key = std::move(other.key);
    status = std::move(other.status);
    outcomes = std::move(other.outcomes);
    thread = std::move(other.thread);
  }
  return *this;
}
AutosaveWorker::~AutosaveWorker() { stop_autosave_worker(*this); }

// The result holds only ASCII letters, digits, "-" and "_", so it cannot contain a path separator
// or a dot. Applying the function again changes nothing, which the recovery cleanup uses to
// recognise bundle names. "Été 1" becomes "_t__1".
std::string sanitize_recovery_key(std::string_view text) {
  if (text.empty())
    return "untitled";
  std::string key;
  key.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    key += keep ? static_cast<char>(c) : '_';
    // One underscore per character, however many bytes it takes in UTF-8.
    std::size_t step = 1;
    // The lead byte gives the length of the sequence, and the minimum below stops at the end of
    // the text when the last sequence is cut short.
    if (c >= 0xC0)
      step = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    i += std::min(step, text.size() - i);
  }
  return key;
}

AutosaveResult send_autosave_request(AutosaveWorker &worker,
                                     std::shared_ptr<const doc::Document> document,
                                     std::uint64_t revision,
                                     std::optional<std::string> original_path,
                                     SaveOptions options) {
  if (!worker.sender)
    return std::unexpected(std::string("autosave worker is stopped"));
  // Braced initialisers are evaluated from left to right, so the document's name is copied before
  // the pointer is moved away. Swapping these two would read through a null pointer.
  AutosaveRequest request{worker.key,
                          document->name,
                          std::move(document),
                          std::move(original_path),
                          seconds_since_epoch(),
                          revision,
                          std::move(options)};
  if (worker.sender->send(std::move(request)))
    return {};
  // A refused send means the thread ended or never started. Either way the error was put in the
  // slot before the channel was shut.
  std::lock_guard lock(worker.status->mutex);
  if (const auto *error = std::get_if<BundleError>(&worker.status->value))
    return std::unexpected(error->display());
  return std::unexpected(std::string("autosave worker is unavailable"));
}

AutosaveResult schedule_autosave(AutosaveService &service,
                                 std::shared_ptr<const doc::Document> document,
                                 std::uint64_t revision, std::optional<std::string> original_path) {
  const std::uint64_t id = document->id;
  auto it = service.workers.find(id);
  // The key is fixed when the worker starts. A recovered document goes on under its earlier key,
  // so new saves land on the same files, while any other gets one built from the session and its
  // id.
  if (it == service.workers.end()) {
    const auto recovered = service.recovered_keys.find(id);
    const std::string key = sanitize_recovery_key(
        recovered != service.recovered_keys.end() ? recovered->second
                                                  : fmt::format("doc-{}-{}", service.session, id));
    it = service.workers.emplace(id, start_worker(service, key)).first;
  }
  return send_autosave_request(it->second, std::move(document), revision, std::move(original_path));
}

// Closing lets the thread finish the newest queued request, so this blocks until that save is
// done. A second call does nothing, as the sender is already null and the thread is gone.
void stop_autosave_worker(AutosaveWorker &worker) {
  if (auto sender = std::exchange(worker.sender, nullptr))
    sender->close();
  // A moved-from worker can still hold an empty std::thread, and joining that would throw.
  if (worker.thread && worker.thread->joinable())
    worker.thread->join();
  worker.thread.reset();
}

std::variant<std::monostate, SaveStats, std::string>
autosave_worker_status(const AutosaveWorker &worker) {
  std::lock_guard lock(worker.status->mutex);
  if (const auto *stats = std::get_if<SaveStats>(&worker.status->value))
    return *stats;
  if (const auto *error = std::get_if<BundleError>(&worker.status->value))
    return error->display();
  return std::monostate{};
}

// The worker is stopped before its files go, since a save still running could create them again.
// Both removals are attempted even if the first fails, and the first error is returned. When both
// keys name the same files, the second pass finds nothing, which is no error.
std::expected<void, BundleError> discard_autosave(AutosaveService &service,
                                                  std::uint64_t document_id) {
  std::expected<void, BundleError> first = {};
  if (auto node = service.workers.extract(document_id)) {
    stop_autosave_worker(node.mapped());
    first = remove_autosave_files(node.mapped().folder, node.mapped().key);
  }
  std::expected<void, BundleError> second = {};
  if (auto node = service.recovered_keys.extract(document_id))
    second = remove_autosave_files(service.folder, sanitize_recovery_key(node.mapped()));
  return !first ? first : second;
}

} // namespace format
