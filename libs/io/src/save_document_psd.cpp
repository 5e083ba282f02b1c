/*
 * Writes a document as PSD or PSB bytes by building a PSD model, removing blocks the format cannot
 * carry, checking the header and serialising the result. Building the model takes the first 0.9 of
 * the progress range. Warnings gather in one list along the way, and the caller gets them only
 * with a successful save.
 */
#include "save_document_routes.hpp"

#include "io/psd_write.hpp"

#include "psd/psd_layer_blocks.hpp"
#include "psd/psd_sections.hpp"
#include "psd/psd_write.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace io {
namespace {

constexpr float kModelBuilt = 0.9F;
constexpr std::string_view kTextMetadataDropped =
    "free-form text metadata is not supported by PSD/PSB; it will be dropped";

// The byte-reversed signatures a little-endian TIFF's blocks carry.
bool is_little_endian_block(const psd::TaggedBlock &block) {
  return block.signature == psd::fourcc("MIB8") || block.signature == psd::fourcc("46B8");
}

// Warns about each unfit block before erasing any, since the message needs the block's key and
// size; the other blocks keep their order.
void drop_blocks(std::vector<psd::TaggedBlock> &blocks, const std::string &owner,
                 std::vector<std::string> &warnings) {
  for (const psd::TaggedBlock &block : blocks)
    if (is_little_endian_block(block))
      warnings.push_back(fmt::format(
          "{}: {} block ({} bytes) kept from a little-endian TIFF cannot be written to PSD and "
          "was dropped",
          owner, std::string(block.key.begin(), block.key.end()), block.data.size()));
  std::erase_if(blocks, is_little_endian_block);
}

// Every layer record's preserved blocks, then the document's, lose the little-endian ones.
void drop_little_endian_blocks(psd::PsdFile &file, std::vector<std::string> &warnings) {
  if (file.layer_info)
    for (psd::LayerRecord &record : file.layer_info->layers)
      drop_blocks(record.blocks, fmt::format("layer \"{}\"", psd::layer_unicode_name(record)),
                  warnings);
  drop_blocks(file.global_blocks, "document", warnings);
}

} // namespace

std::expected<SaveOutput, IoError> save_psd(const doc::Document &document,
                                            std::string_view extension, const SaveOptions &options,
                                            const ProgressToken &progress) {
  // The comparison is exact, so the extension must come without a dot and in lower case;
  // `force_large` selects PSB whatever the extension is.
  const bool psb = options.force_large || extension == "psb";
  const PsdWriteOptions settings{options.document_path,         1, 0, psb, true, true,
                                 options.maximize_compatibility};
  auto model = write_psd(document, settings, progress.sub_range(0, kModelBuilt));
  if (!model)
    return std::unexpected(std::move(model.error()));
  if (progress.cancelled())
    return std::unexpected(IoError::cancelled());
  // Only the warnings are moved out; `model->file` stays whole for the steps below.
  std::vector<std::string> warnings = std::move(model->warnings);
  if (!document.metadata.text.empty())
    warnings.emplace_back(kTextMetadataDropped);
  // This must come before serialising, or the byte-reversed signatures would go into the file.
  drop_little_endian_blocks(model->file, warnings);
  if (auto valid = psd::validate_header(model->file.header); !valid)
    return std::unexpected(psd_io_error(valid.error()));
  auto bytes = psd::write_psd_file(model->file);
  if (!bytes)
    return std::unexpected(psd_io_error(bytes.error()));
  return SaveOutput{std::move(*bytes), std::move(warnings)};
}

} // namespace io
