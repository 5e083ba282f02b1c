#pragma once
// Writing documents out. A flat format is encoded in memory and put in place by atomic
// replacement, so a failed save leaves the target as it was. The format is the given name
// (leading '.' removed, lower-cased) or else the path's extension; "velmar" writes the native
// bundle (bundle_save.hpp). Without a path, only a document opened from a .velmar file is
// saved, back to that file (PSD and PSB keep the whole document too, but this build has no
// writer for them). A save into a format that keeps the whole document binds the
// document to the file: it takes the file's name and counts as saved. The warnings end with one
// per font family the document names that is not installed.

#include "automation/headless_session.hpp"
#include "io/save_options.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace automation {

// Saves the document at the index (absent: the active one) to the path: {"path", "warnings"}.
[[nodiscard]] AutomationResult<nlohmann::json>
headless_save(HeadlessSession &session, std::optional<std::uint64_t> index,
              const std::optional<std::string> &path, const std::optional<std::string> &format,
              const io::SaveOptions &options);

// Encodes and writes the document to the path on the real file system; the encoder's warnings.
// A native save uses the given bundle writer state, or else one of its own for this save.
[[nodiscard]] AutomationResult<std::vector<std::string>>
save_to_path(const doc::Document &document, const std::string &path,
             const std::optional<std::string> &format, const io::SaveOptions &options,
             format::SaveCache *state = nullptr);

// The file's bytes and the encoder's warnings, written nowhere.
[[nodiscard]] AutomationResult<io::SaveOutput>
encode_for_path(const doc::Document &document, const std::string &path,
                const std::optional<std::string> &format, const io::SaveOptions &options);

// Writes the bytes under the session's file access: directly, refused, or beneath the write
// root.
[[nodiscard]] AutomationResult<void> write_with_access(const HeadlessSession &session,
                                                       const std::string &path,
                                                       std::span<const std::uint8_t> bytes);

// The format name a save uses: the given one normalised, else the path's extension lower-cased;
// "cannot tell the format of `{}`; pass a format" when neither gives one.
[[nodiscard]] AutomationResult<std::string>
save_format_name(const std::string &path, const std::optional<std::string> &format);

} // namespace automation
