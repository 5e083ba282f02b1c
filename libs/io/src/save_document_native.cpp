/*
 * Settles the name the bundle will carry, renders a thumbnail and a composite preview from the
 * document of that name, then serialises all three into bytes. A cancel is honoured after each
 * render.
 */
#include "io/native_save.hpp"
#include "save_document_routes.hpp"

#include "compose/reduced.hpp"
#include "format/save_bundle.hpp"

namespace io {
namespace {

// A bare format name ("velmar") is how a caller without a file name asks for the format: it
// names no file, so the document keeps its own name.
bool names_a_file(std::string_view path) {
  return path.find_first_of("./\\") != std::string_view::npos;
}

} // namespace

// The extension stays in the name: "out/pic.velmar" gives "pic.velmar". A path that ends in a
// separator leaves nothing after it, so the copy keeps the document's own name.
doc::Document document_named_for_path(const doc::Document &document, std::string_view path) {
  doc::Document copy = document;
  const auto cut = path.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (!last.empty())
    copy.name = std::string(last);
  return copy;
}

format::PreviewImage bundle_preview(const doc::Document &document, std::uint32_t side) {
  compose::Rgba8Image image = compose::thumbnail_rgba8(document, side);
  return format::PreviewImage{std::move(image.bytes), image.width, image.height};
}

std::expected<SaveOutput, IoError> save_native_bundle(const doc::Document &document,
                                                      std::string_view path,
                                                      const ProgressToken &progress) {
  // Either branch yields a copy, so the caller's document is never renamed.
  const doc::Document named =
      names_a_file(path) ? document_named_for_path(document, path) : document;
  format::SaveOptions previews;
  previews.thumbnail = bundle_preview(named, kBundleThumbnailSide);
  if (progress.cancelled())
    return std::unexpected(IoError::cancelled());
  progress.report(0.15F);
  previews.composite = bundle_preview(named, kBundlePreviewSide);
  if (progress.cancelled())
    return std::unexpected(IoError::cancelled());
  progress.report(0.4F);
  // No token goes in here, so the check above is the last chance to cancel.
  auto bytes = format::save_bundle(named, previews);
  if (!bytes)
    return std::unexpected(IoError::bundle(bytes.error().display()));
  return SaveOutput{std::move(*bytes), {}};
}

} // namespace io
