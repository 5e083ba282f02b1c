/*
 * Writes a native bundle to a path as either a folder or one ZIP file. save_bundle_to_path lets
 * names_a_folder choose, and passes the same state, document and previews to the writer either
 * way.
 */
#include "automation/bundle_save.hpp"

#include "format/atomic_write.hpp"
#include "format/dir_bundle_writer.hpp"
#include "format/save_bundle.hpp"

#include <filesystem>

namespace automation {
namespace {

// A folder of its own (not a link to one), or a path that asks for one.
bool names_a_folder(const std::string &path) {
  // A trailing separator is enough, even when nothing exists there yet.
  if (path.ends_with('/') || path.ends_with('\\'))
    return true;
  std::error_code error;
  // symlink_status doesn't follow links, so a link to a folder takes the ZIP route. With the error
  // code a missing path yields not_found instead of throwing.
  return std::filesystem::symlink_status(path, error).type() ==
         std::filesystem::file_type::directory;
}

} // namespace

format::SaveCache new_bundle_save_state() { return format::SaveCache{}; }

format::SaveOptions native_previews(const doc::Document &document) {
  return format::SaveOptions{io::bundle_preview(document, io::kBundleThumbnailSide),
                             io::bundle_preview(document, io::kBundlePreviewSide)};
}

std::expected<format::SaveStats, format::BundleError>
save_bundle_to_path(format::SaveCache &state, const doc::Document &document,
                    const std::string &path, const format::SaveOptions &previews) {
  if (names_a_folder(path))
    return format::save_directory_bundle(state, document, path, previews);
  // The archive is complete in memory before the file write starts, so a bundle error leaves the
  // target untouched.
  auto zip = format::write_zip_bundle(state, document, previews);
  if (!zip)
    return std::unexpected(std::move(zip.error()));
  if (auto written = format::atomic_write_file(path, zip->bytes); !written)
    return std::unexpected(
        format::BundleError{format::BundleError::Kind::Io, written.error().text});
  return zip->stats;
}

} // namespace automation
