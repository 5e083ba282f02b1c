#include "automation/bundle_save.hpp"

#include "compose/reduced.hpp"
#include "format/atomic_write.hpp"
#include "format/dir_bundle_writer.hpp"
#include "format/save_bundle.hpp"

#include <filesystem>

namespace automation {
namespace {

constexpr std::uint32_t kThumbnailSide = 256;
constexpr std::uint32_t kPreviewSide = 1024;

format::PreviewImage preview_of(const doc::Document &document, std::uint32_t side) {
  compose::Rgba8Image image = compose::thumbnail_rgba8(document, side);
  return format::PreviewImage{std::move(image.bytes), image.width, image.height};
}

// A folder of its own (not a link to one), or a path that asks for one.
bool names_a_folder(const std::string &path) {
  if (path.ends_with('/') || path.ends_with('\\'))
    return true;
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() ==
         std::filesystem::file_type::directory;
}

} // namespace

format::SaveCache new_bundle_save_state() { return format::SaveCache{}; }

format::SaveOptions native_previews(const doc::Document &document) {
  return format::SaveOptions{preview_of(document, kThumbnailSide),
                             preview_of(document, kPreviewSide)};
}

std::expected<format::SaveStats, format::BundleError>
save_bundle_to_path(format::SaveCache &state, const doc::Document &document,
                    const std::string &path, const format::SaveOptions &previews) {
  if (names_a_folder(path))
    return format::save_directory_bundle(state, document, path, previews);
  auto zip = format::write_zip_bundle(state, document, previews);
  if (!zip)
    return std::unexpected(std::move(zip.error()));
  if (auto written = format::atomic_write_file(path, zip->bytes); !written)
    return std::unexpected(
        format::BundleError{format::BundleError::Kind::Io, written.error().text});
  return zip->stats;
}

doc::Document document_named_for_path(const doc::Document &document, const std::string &path) {
  doc::Document copy = document;
  const auto cut = path.find_last_of("/\\");
  const std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
  if (!last.empty())
    copy.name = last;
  return copy;
}

} // namespace automation
