#pragma once
// The headless session: one engine without a window and the file-access setting that decides
// whether its documents may be read from and written to files. Every operation of the command
// line and the control server on documents goes through it. The session has no lock: its owner
// serialises all use. Documents are addressed by their index in the engine's list; an absent
// index means the active document. A file named .velmar, or whose bytes start as a bundle,
// opens through the bundle reader; its errors come back as "{path}: {the bundle's text}", and
// its Color Lookup layers whose table cannot be used are warned of. An open into the session
// also warns of every font family the document's type layers name that is not installed.
//
// Errors are AutomationError values: "automation paths must be valid UTF-8", the not-granted
// texts of file_access.hpp, "no document at index {}", "no document open", and the load's own
// errors unchanged.

#include "automation/automation_error.hpp"
#include "automation/file_access.hpp"
#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "engine/engine.hpp"
#include "format/bundle_content.hpp"
#include "format/bundle_error.hpp"
#include "format/keyed_hash.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace automation {

struct HeadlessSession {
  engine::Engine engine;
  FileAccess access;
  // The native bundle writer's state per document id, kept from the first native save until
  // the document is closed through the session, so repeated saves write only what changed.
  format::IdMap<format::SaveCache> bundle_states;
};

// A loaded file: its document, what the load noticed, and whether it came from another
// editor's document (and so must never be written back to that file).
struct OpenedDocument {
  doc::Document document;
  std::vector<std::string> warnings;
  bool imported = false;
};

// A new engine on the catalogue, no documents, the given access.
HeadlessSession new_headless_session(FileAccess access = FileAccess::unrestricted());

[[nodiscard]] AutomationResult<OpenedDocument> open_path(const std::string &path);
[[nodiscard]] AutomationResult<OpenedDocument> open_bytes(const std::string &name,
                                                          std::span<const std::uint8_t> bytes);
// The bytes of a bundle stored as a ZIP file, read under the fixed open limits.
[[nodiscard]] std::expected<doc::Document, format::BundleError>
read_bundle_bytes(std::span<const std::uint8_t> bytes);

// Opens the file as the new active document: {"index", "layers", "name", "height", "warnings",
// "width"}.
[[nodiscard]] AutomationResult<nlohmann::json> headless_open(HeadlessSession &session,
                                                             const std::string &path);
[[nodiscard]] AutomationResult<nlohmann::json> headless_select(HeadlessSession &session,
                                                               std::uint64_t index);
[[nodiscard]] AutomationResult<nlohmann::json> headless_close(HeadlessSession &session,
                                                              std::optional<std::uint64_t> index);
[[nodiscard]] AutomationResult<nlohmann::json> headless_inspect(const HeadlessSession &session,
                                                                std::optional<std::uint64_t> index);
// The engine's session description, returned by "session.list" and after select and close.
nlohmann::json session_listing(const HeadlessSession &session);
// One entry per catalogue command in catalogue order, each with its availability now.
nlohmann::json list_commands(const HeadlessSession &session);

// The entry at the index, or the active one; "no document at index {}" / "no document open".
[[nodiscard]] AutomationResult<std::size_t> resolve_document(const HeadlessSession &session,
                                                             std::optional<std::uint64_t> index);

// True for a file name whose extension is the native bundle's, in any ASCII case.
bool is_native_bundle_name(std::string_view name) noexcept;

// The automation paths and lines are checked with the one UTF-8 rule of the code base.
using base::is_valid_utf8;

} // namespace automation
