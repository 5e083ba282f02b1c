/*
 * Saves a session's document to a file or encodes it for one. headless_save settles the target
 * path, write_document applies the session's file access, and bind_if_layered then ties the
 * document to the file if the format keeps its layers. The format name from save_format_name
 * decides the route: the native name goes to the bundle writers, other names to encode_document.
 * Content is encoded in full before it is handed to a file write, except for native saves outside
 * a write root, which save_bundle_to_path handles.
 */
#include "automation/headless_save.hpp"

#include "automation/automation_roots.hpp"
#include "automation/bundle_save.hpp"
#include "base/ascii.hpp"
#include "document_encode.hpp"
#include "engine/document_entry.hpp"
#include "engine/document_files.hpp"
#include "engine/engine.hpp"
#include "engine/missing_fonts.hpp"
#include "engine/save_format_warnings.hpp"
#include "format/atomic_write.hpp"
#include "format/save_bundle.hpp"
#include "io/path_extension.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

namespace automation {
namespace {

constexpr std::string_view kNative = "velmar";
constexpr std::string_view kOpenRaster = "ora";
constexpr std::string_view kPsd = "psd";
constexpr std::string_view kPsb = "psb";

// The text after the last '.' of the last component, unless that '.' starts the component.
// Trailing separators are no component of their own: "out.velmar/" asks for a folder bundle.
std::string extension_of(std::string_view path) {
  while (path.ends_with('/') || path.ends_with('\\'))
    path.remove_suffix(1);
  return io::path_extension(path);
}

AutomationError bundle_error(const std::string &path, const format::BundleError &error) {
  return AutomationError::bundle(fmt::format("{}: {}", path, error.display()));
}

// Under the write root a native save is always one ZIP file, encoded with a state of its own.
AutomationResult<io::SaveOutput> encode_bundle(const doc::Document &document,
                                               const std::string &path) {
  // The bundle and its previews are both built from this renamed document; the caller's own
  // document is const and stays as it was.
  const doc::Document named = document_named_for_path(document, path);
  // A fresh state for one call, so an encode under the root neither uses nor changes the states
  // kept in session.bundle_states.
  format::SaveCache state = new_bundle_save_state();
  auto zip = format::write_zip_bundle(state, named, native_previews(named));
  if (!zip)
    return std::unexpected(bundle_error(path, zip.error()));
  return io::SaveOutput{std::move(zip->bytes), {}};
}

AutomationResult<std::vector<std::string>>
save_native(const doc::Document &document, const std::string &path, format::SaveCache *state) {
  const doc::Document named = document_named_for_path(document, path);
  format::SaveCache one_off;
  // A null state means the caller keeps none, so the local one serves this call and is then
  // dropped.
  auto saved = save_bundle_to_path(state ? *state : one_off, named, path, native_previews(named));
  if (!saved)
    return std::unexpected(bundle_error(path, saved.error()));
  return std::vector<std::string>{};
}

// The format name given (normalised) or else the path's extension; empty when neither has one.
std::string written_format(const std::string &path, const std::optional<std::string> &format) {
  // The error is turned into an empty string on purpose: callers compare the result with a format
  // name, and an unknown format then simply doesn't match.
  auto name = save_format_name(path, format);
  return name ? *name : std::string();
}

// A save without a path goes back to the document's own file only when that file keeps the
// whole document, in its own format, and this build writes that format: the native bundle,
// OpenRaster, PSD and PSB.
bool may_write_back(const engine::DocumentEntry &entry, const std::optional<std::string> &format) {
  // entry.path must be set; headless_save tests for that before it calls this or
  // write_back_refusal.
  const std::string &file = *entry.path;
  // A set marker refuses the write-back until a layered save through bind_if_layered clears it.
  if (entry.marker || !engine::is_layered_format_path(*entry.state, file))
    return false;
  const std::string own = extension_of(file);
  const bool writable = own == kNative || own == kOpenRaster || own == kPsd || own == kPsb;
  // An explicit format must agree with the file: for "a.psd", ".PSD" normalises to "psd" and
  // passes, while "png" is refused, so PNG bytes can't replace the layered file.
  return writable && written_format(file, format) == own;
}

// The refusal names what the own file's format would lose of this document, when it says.
AutomationError write_back_refusal(const engine::DocumentEntry &entry) {
  // These warnings only fill in the error text; an empty list leaves the bracketed part out.
  const std::vector<std::string> lost = engine::save_format_warnings(*entry.state, *entry.path);
  const std::string cannot_keep =
      lost.empty() ? std::string() : fmt::format(" (it can't keep: {})", fmt::join(lost, "; "));
  return AutomationError::message(fmt::format(
      "pass `path`: without one, only a PSD, PSB, .velmar or OpenRaster file that holds the "
      "whole document is written back, in its own format, so `{}` was left unchanged{}",
      *entry.path, cannot_keep));
}

AutomationResult<std::vector<std::string>>
write_document(HeadlessSession &session, const doc::Document &document, const std::string &target,
               const std::optional<std::string> &format, const io::SaveOptions &options) {
  switch (session.access.kind) {
  case FileAccess::Kind::NotGranted:
    return std::unexpected(AutomationError::message(std::string(kWriteNotGranted)));
  case FileAccess::Kind::Rooted: {
    // Encoding comes first and stays in memory, so a document that can't be encoded fails before
    // the target is touched.
    auto encoded = encode_for_path(document, target, format, options);
    if (!encoded)
      return std::unexpected(std::move(encoded.error()));
    if (auto written = write_under_root(*session.access.roots, target, encoded->bytes); !written)
      return std::unexpected(std::move(written.error()));
    return std::move(encoded->warnings);
  }
  default: {
    // Only native saves keep a writer state, created by the document's first one.
    format::SaveCache *state =
        written_format(target, format) == kNative ? &session.bundle_states[document.id] : nullptr;
    // The state is looked up by document id and survives between saves, so later native saves of
    // the same document reuse it. headless_close erases it. Other formats pass null.
    return save_to_path(document, target, format, options, state);
  }
  }
}

// A file that keeps the whole document becomes the document's own: it takes the file's name,
// and its current state counts as saved. A flat export leaves name, file and saved state alone.
void bind_if_layered(HeadlessSession &session, std::size_t index, const std::string &target,
                     const std::optional<std::string> &format) {
  engine::Engine &engine = session.engine;
  // Judged by the format written, not by the file's name alone: a PNG written to "a.psd" through
  // an explicit format must not become the document's file.
  if (!engine::is_layered_format(*engine.documents[index].state, written_format(target, format)))
    return;
  // The document is made active while its file is set, and the earlier choice is put back
  // afterwards, so saving by index doesn't switch the caller's active document. If none was
  // active, the saved one stays active.
  const std::optional<std::size_t> previous = engine.active_document;
  (void)engine::set_active_document(engine, index);
  // Taken by reference after the switch, because the file and the marker must change in the
  // engine's own entry.
  engine::DocumentEntry &entry = engine.documents[index];
  engine::set_document_file(entry, target);
  // The bundle was written by this session, so it is no longer another editor's file.
  entry.marker = false;
  if (previous)
    (void)engine::set_active_document(engine, *previous);
}

} // namespace

// Normalises a given format by dropping leading dots and lowering ASCII letters, so ".PNG" becomes
// "png". A given format wins outright: if it is empty or all dots the call fails and doesn't fall
// back to the path's extension.
AutomationResult<std::string> save_format_name(const std::string &path,
                                               const std::optional<std::string> &format) {
  std::string name;
  if (format) {
    const auto start = format->find_first_not_of('.');
    name = start == std::string::npos ? std::string() : base::ascii_lowered(format->substr(start));
  } else {
    name = extension_of(path);
  }
  if (name.empty())
    return std::unexpected(AutomationError::message(
        fmt::format("cannot tell the format of `{}`; pass a format", path)));
  return name;
}

// Writes straight to the path without looking at file access, so callers must have checked that
// first, as write_document does. The state matters only for native saves and may be null.
AutomationResult<std::vector<std::string>> save_to_path(const doc::Document &document,
                                                        const std::string &path,
                                                        const std::optional<std::string> &format,
                                                        const io::SaveOptions &options,
                                                        format::SaveCache *state) {
  auto name = save_format_name(path, format);
  if (!name)
    return std::unexpected(std::move(name.error()));
  if (*name == kNative)
    return save_native(document, path, state);
  auto encoded = encode_document(document, *name, path, options);
  if (!encoded)
    return std::unexpected(std::move(encoded.error()));
  // Reached only with complete bytes in hand, so an encoder error leaves an existing file alone.
  if (auto written = format::atomic_write_file(path, encoded->bytes); !written)
    return std::unexpected(AutomationError::io(written.error().text));
  return std::move(encoded->warnings);
}

// The steps run in a fixed order: resolve the document, choose the target, write, then bind. A
// failure at any step returns before the binding, so an unsaved document isn't marked as saved.
AutomationResult<nlohmann::json> headless_save(HeadlessSession &session,
                                               std::optional<std::uint64_t> index,
                                               const std::optional<std::string> &path,
                                               const std::optional<std::string> &format,
                                               const io::SaveOptions &options) {
  auto resolved = resolve_document(session, index);
  if (!resolved)
    return std::unexpected(std::move(resolved.error()));
  const engine::DocumentEntry &entry = session.engine.documents[*resolved];
  std::string target;
  if (path) {
    target = *path;
  } else if (!entry.path) {
    // A document that was never tied to a file has nowhere to go back to, whatever format is
    // given.
    return std::unexpected(AutomationError::message("document has no path; pass `path`"));
  } else if (may_write_back(entry, format)) {
    target = *entry.path;
  } else {
    return std::unexpected(write_back_refusal(entry));
  }
  // Checked for the document's own path too, since the target ends up in the JSON reply and
  // nlohmann::json throws by default when it dumps invalid UTF-8.
  if (!is_valid_utf8(target))
    return std::unexpected(AutomationError::message("automation paths must be valid UTF-8"));
  // The write and the font check below both use this one handle, so the warnings describe the
  // state that was written.
  const engine::DocState state = entry.state;
  auto warnings = write_document(session, *state, target, format, options);
  if (!warnings)
    return std::unexpected(std::move(warnings.error()));
  // Missing fonts don't stop a save; their warnings are added after those from the encoder.
  for (std::string &font : engine::missing_font_warnings(engine::missing_fonts_of_document(*state)))
    warnings->push_back(std::move(font));
  bind_if_layered(session, *resolved, target, format);
  return nlohmann::json{{"path", target}, {"warnings", *warnings}};
}

// Produces the bytes without writing them. A native name gives a ZIP even when the path ends in a
// separator, unlike save_to_path, which may write a folder. The save options play no part in the
// native case.
AutomationResult<io::SaveOutput> encode_for_path(const doc::Document &document,
                                                 const std::string &path,
                                                 const std::optional<std::string> &format,
                                                 const io::SaveOptions &options) {
  auto name = save_format_name(path, format);
  if (!name)
    return std::unexpected(std::move(name.error()));
  if (*name == kNative)
    return encode_bundle(document, path);
  return encode_document(document, *name, path, options);
}

// Writes bytes that are already encoded under the same access rules as write_document. The session
// is const here, so no document is tied to the file or marked as saved.
AutomationResult<void> write_with_access(const HeadlessSession &session, const std::string &path,
                                         std::span<const std::uint8_t> bytes) {
  if (!is_valid_utf8(path))
    return std::unexpected(AutomationError::message("automation paths must be valid UTF-8"));
  switch (session.access.kind) {
  case FileAccess::Kind::NotGranted:
    return std::unexpected(AutomationError::message(std::string(kWriteNotGranted)));
  // The path goes to write_under_root together with the roots, so a Rooted session must have its
  // roots set.
  case FileAccess::Kind::Rooted:
    return write_under_root(*session.access.roots, path, bytes);
  default:
    if (auto written = format::atomic_write_file(path, bytes); !written)
      return std::unexpected(AutomationError::io(written.error().text));
    return {};
  }
}

} // namespace automation
