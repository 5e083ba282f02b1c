/*
 * Chooses a reader for a file's bytes and runs it between two cancel checks. The choice goes from
 * the bundle through OpenRaster and PSD to the flat image reader, by extension or by the look of
 * the bytes, and the first match wins. A reader's error is passed on as it is, and completion is
 * reported here only after success.
 */
#include "io/open_document.hpp"

#include "io/flat_open.hpp"
#include "io/openraster_read.hpp"
#include "io/path_extension.hpp"
#include "io/psd_read_document.hpp"

#include "doc/color_lookup_check.hpp"
#include "format/open_bundle.hpp"
#include "format/zip_reader.hpp"

namespace io {
namespace {

// The flat reader's conversion ends here, so that the open's last report is its only 1.0.
constexpr float kFlatConverted = 0.95F;

std::expected<OpenResult, IoError> open_bundle_bytes(std::span<const std::uint8_t> bytes) {
  auto archive = format::zip_bundle_reader(bytes);
  if (!archive)
    return std::unexpected(IoError::bundle(archive.error().display()));
  auto document = format::bundle_to_document(*archive, format::OpenLimits{});
  if (!document)
    return std::unexpected(IoError::bundle(document.error().display()));
  OpenResult opened;
  // The check reads the document, so it has to run before the move below.
  opened.notes = doc::check_color_lookup_layers(*document);
  opened.document = std::move(*document);
  return opened;
}

std::expected<OpenResult, IoError> open_dispatch(std::string_view path,
                                                 std::span<const std::uint8_t> bytes,
                                                 const ProgressToken &token) {
  const std::string extension = path_extension(path);
  const std::string name(path);
  // Either test is enough, so a `velmar` extension leads here even when the bytes look like
  // something else.
  if (extension == "velmar" || format::looks_like_bundle(bytes))
    return open_bundle_bytes(bytes);
  if (looks_like_openraster(bytes) || extension == "ora")
    return read_openraster(name, bytes, token.cancel, token.progress);
  if (looks_like_psd(bytes) || extension == "psd" || extension == "psb")
    return read_psd(name, bytes, token);
  return open_flat_image(name, bytes, token.sub_range(0, kFlatConverted));
}

} // namespace

std::expected<OpenResult, IoError> open_document(std::string_view path,
                                                 std::span<const std::uint8_t> bytes,
                                                 std::uint64_t /*svg_level*/,
                                                 const ProgressToken &token) {
  if (token.cancelled())
    return std::unexpected(IoError::cancelled());
  auto opened = open_dispatch(path, bytes, token);
  if (!opened)
    return opened;
  // A cancel that came during the read discards the opened document, before completion is
  // reported.
  if (token.cancelled())
    return std::unexpected(IoError::cancelled());
  token.report(1.0F);
  return opened;
}

} // namespace io
