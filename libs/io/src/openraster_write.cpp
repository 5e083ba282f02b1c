/*
 * Saves a document as an OpenRaster archive held in memory. One writer carries the archive, the
 * `stack.xml` text and the notes through the whole save: the mimetype goes in first, the layer
 * stack is written next, and the closing entries follow with the stack text, the merged image and
 * the thumbnail. The check before a save makes the same walk with a writer of its own and returns
 * only notes.
 */
#include "io/openraster_write.hpp"

#include "io/rgba_png.hpp"
#include "ora_stack_writer.hpp"

#include "codecs/flat_image.hpp"
#include "compose/reduced.hpp"
#include "compose/render_entry.hpp"

namespace io {
namespace {

constexpr std::string_view kMimetype = "image/openraster";
constexpr std::uint32_t kThumbnailSide = 256;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

std::expected<void, IoError> add(OpenRasterWriter &writer, std::string_view name,
                                 std::span<const std::uint8_t> data) {
  if (auto added = writer.archive.add_stored(name, data); !added)
    return std::unexpected(IoError::bundle(added.error().display()));
  return {};
}

// The whole document is composited at full size, and `sixteen_bit` is handed to the encoder with
// the pixels.
std::expected<std::vector<std::uint8_t>, IoError> merged_png(const OpenRasterWriter &writer) {
  const compose::RgbaImage merged = compose::render_document_full(writer.document);
  return encode_rgba_png(writer.document.size.width, writer.document.size.height, merged.pixels,
                         writer.sixteen_bit);
}

std::expected<std::vector<std::uint8_t>, IoError> thumbnail_png(const doc::Document &document) {
  compose::Rgba8Image thumbnail = compose::thumbnail_rgba8(document, kThumbnailSide);
  return encode_rgba_samples_png(thumbnail.width, thumbnail.height,
                                 {codecs::SampleType::U8, std::move(thumbnail.bytes)});
}

// Every entry after the layer files, in the layout's order.
std::expected<void, IoError> add_closing_entries(OpenRasterWriter &writer) {
  // The tail closes the text, so the walk must be over; calling this twice would add it twice.
  writer.stack_xml += kStackTail;
  if (auto added = add(writer, "stack.xml", bytes_of(writer.stack_xml)); !added)
    return added;
  auto merged = merged_png(writer);
  if (!merged)
    return std::unexpected(std::move(merged.error()));
  if (auto added = add(writer, "mergedimage.png", *merged); !added)
    return added;
  auto thumbnail = thumbnail_png(writer.document);
  if (!thumbnail)
    return std::unexpected(std::move(thumbnail.error()));
  return add(writer, "Thumbnails/thumbnail.png", *thumbnail);
}

} // namespace

std::expected<SaveOutput, IoError> write_openraster(const doc::Document &document,
                                                    const base::CancelCheck &cancel) {
  if (base::cancelled(cancel))
    return std::unexpected(IoError::cancelled());
  if (!openraster_mode_supported(document))
    return std::unexpected(IoError::unsupported(std::string(kModeRefusal)));
  OpenRasterWriter writer(document, false, cancel);
  // Has to be the first entry: `looks_like_openraster` reads it at the start of the file,
  // uncompressed.
  if (auto added = add(writer, "mimetype", bytes_of(kMimetype)); !added)
    return std::unexpected(std::move(added.error()));
  openraster_save_notes(document, writer.notes);
  // An assignment, so it must come before the walk; text added earlier would be lost.
  writer.stack_xml = openraster_stack_head(document);
  if (auto written = write_openraster_stack(writer, document.layers, 1); !written)
    return std::unexpected(std::move(written.error()));
  if (auto closed = add_closing_entries(writer); !closed)
    return std::unexpected(std::move(closed.error()));
  // Finishing consumes the archive, so no entry can be added after it.
  auto bytes = std::move(writer.archive).finish();
  if (!bytes)
    return std::unexpected(IoError::bundle(bytes.error().display()));
  if (base::cancelled(cancel))
    return std::unexpected(IoError::cancelled());
  return SaveOutput{std::move(*bytes), finish_import_notes(writer.notes)};
}

// Collects notes as the save does, without finishing an archive. A document in a refused mode gets
// the refusal alone, and an error from the walk becomes one more note instead of ending the check.
std::vector<std::string> check_openraster_save(const doc::Document &document) {
  if (!openraster_mode_supported(document))
    return {std::string(kModeRefusal)};
  OpenRasterWriter writer(document, true, {});
  openraster_save_notes(document, writer.notes);
  if (auto walked = write_openraster_stack(writer, document.layers, 1); !walked)
    push_unique_warning(writer.notes.notes, walked.error().display());
  return finish_import_notes(writer.notes);
}

} // namespace io
