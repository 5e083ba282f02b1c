#include "automation/headless_save.hpp"

#include "automation/automation_roots.hpp"
#include "base/ascii.hpp"
#include "document_encode.hpp"
#include "engine/document_entry.hpp"
#include "format/atomic_write.hpp"
#include "format/save_bundle.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace automation {
namespace {

constexpr std::string_view kNative = "velmar";

// The text after the last '.' of the last component, unless that '.' starts the component.
std::string extension_of(const std::string &path) {
  const auto cut = path.find_last_of("/\\");
  const std::string_view name =
      cut == std::string::npos ? std::string_view(path) : std::string_view(path).substr(cut + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0)
    return {};
  return base::ascii_lowered(name.substr(dot + 1));
}

AutomationResult<EncodedFile> encode_bundle(const doc::Document &document,
                                            const std::string &path) {
  auto bytes = format::save_bundle(document, format::SaveOptions{});
  if (!bytes)
    return std::unexpected(
        AutomationError::bundle(fmt::format("{}: {}", path, bytes.error().display())));
  return EncodedFile{std::move(*bytes), {}};
}

} // namespace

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

AutomationResult<std::vector<std::string>> save_to_path(const doc::Document &document,
                                                        const std::string &path,
                                                        const std::optional<std::string> &format,
                                                        const SaveOptions &options) {
  auto encoded = encode_for_path(document, path, format, options);
  if (!encoded)
    return std::unexpected(std::move(encoded.error()));
  if (auto written = format::atomic_write_file(path, encoded->bytes); !written)
    return std::unexpected(AutomationError::io(written.error().text));
  return std::move(encoded->warnings);
}

AutomationResult<nlohmann::json> headless_save(HeadlessSession &session,
                                               std::optional<std::uint64_t> index,
                                               const std::optional<std::string> &path,
                                               const std::optional<std::string> &format,
                                               const SaveOptions &options) {
  auto resolved = resolve_document(session, index);
  if (!resolved)
    return std::unexpected(std::move(resolved.error()));
  const engine::DocumentEntry &entry = session.engine.documents[*resolved];
  std::string target;
  std::optional<std::string> target_format = format;
  if (path) {
    target = *path;
  } else if (!entry.path) {
    return std::unexpected(AutomationError::message("document has no path; pass `path`"));
  } else if (!entry.marker && is_native_bundle_name(*entry.path)) {
    // A bundle holds the whole document, so it is written back in its own format.
    target = *entry.path;
    target_format = std::string(kNative);
  } else {
    // Only a file that holds the whole document may be written back.
    return std::unexpected(AutomationError::message(fmt::format(
        "pass `path`: without one, only a PSD, PSB, .velmar or OpenRaster file that holds the "
        "whole document is written back, in its own format, so `{}` was left unchanged",
        *entry.path)));
  }
  if (!is_valid_utf8(target))
    return std::unexpected(AutomationError::message("automation paths must be valid UTF-8"));
  if (session.access.kind == FileAccess::Kind::NotGranted)
    return std::unexpected(AutomationError::message(std::string(kWriteNotGranted)));
  if (session.access.kind == FileAccess::Kind::Rooted) {
    auto encoded = encode_for_path(*entry.state, target, target_format, options);
    if (!encoded)
      return std::unexpected(std::move(encoded.error()));
    if (auto written = write_under_root(*session.access.roots, target, encoded->bytes); !written)
      return std::unexpected(std::move(written.error()));
    return nlohmann::json{{"path", target}, {"warnings", encoded->warnings}};
  }
  auto warnings = save_to_path(*entry.state, target, target_format, options);
  if (!warnings)
    return std::unexpected(std::move(warnings.error()));
  return nlohmann::json{{"path", target}, {"warnings", *warnings}};
}

AutomationResult<EncodedFile> encode_for_path(const doc::Document &document,
                                              const std::string &path,
                                              const std::optional<std::string> &format,
                                              const SaveOptions &options) {
  auto name = save_format_name(path, format);
  if (!name)
    return std::unexpected(std::move(name.error()));
  if (*name == kNative)
    return encode_bundle(document, path);
  return encode_document(document, *name, options);
}

AutomationResult<void> write_with_access(const HeadlessSession &session, const std::string &path,
                                         std::span<const std::uint8_t> bytes) {
  if (!is_valid_utf8(path))
    return std::unexpected(AutomationError::message("automation paths must be valid UTF-8"));
  switch (session.access.kind) {
  case FileAccess::Kind::NotGranted:
    return std::unexpected(AutomationError::message(std::string(kWriteNotGranted)));
  case FileAccess::Kind::Rooted:
    return write_under_root(*session.access.roots, path, bytes);
  default:
    if (auto written = format::atomic_write_file(path, bytes); !written)
      return std::unexpected(AutomationError::io(written.error().text));
    return {};
  }
}

} // namespace automation
