/*
 * Parses the bytes of a whole file into a PsdFile, in the order header, colour mode data, image
 * resources, layer section and merged image, and stops at the first failure. The header must come
 * first, since its is_psb flag sets the width of later length fields. The layer section gets a
 * cursor of its own, which keeps its contents from running into the merged image. If the usual
 * place for layer info is empty, a tagged block may supply it instead.
 */
#include "psd/psd_read.hpp"

#include "psd/psd_bytes.hpp"
#include "psd/psd_layer_info.hpp"
#include "psd/psd_sections.hpp"
#include "psd/psd_tagged_blocks.hpp"
#include "psd_fail.hpp"

#include <algorithm>

namespace psd {
namespace {

bool is_layer_block_key(const FourCC &key) {
  return key == fourcc("Lr16") || key == fourcc("Lr32") || key == fourcc("Layr");
}

// The first layer block of the global blocks becomes the layer info, the wrapper remembered.
// One that does not parse stays among the global blocks (layer_block_error explains it), so
// the file still opens from its merged image.
void take_wrapped_layer_info(PsdFile &file) {
  // Only the first layer block is tried; if it fails to parse, later ones are not considered.
  const auto found = std::find_if(file.global_blocks.begin(), file.global_blocks.end(),
                                  [](const TaggedBlock &b) { return is_layer_block_key(b.key); });
  if (found == file.global_blocks.end())
    return;
  auto info = read_layer_and_mask_info(found->data, file.header.is_psb);
  if (!info)
    return;
  LayerInfoBlock wrapper;
  // The position is taken before the block is erased, so that the writer can put it back between
  // the same neighbours.
  wrapper.index = static_cast<std::uint64_t>(found - file.global_blocks.begin());
  wrapper.signature = found->signature;
  wrapper.key = found->key;
  // Zeros up to a multiple of 4 are the standard padding; anything else is kept.
  Bytes stored = found->padding ? *found->padding : Bytes(found->data.size() % 2, 0);
  // A block without recorded padding counts as padded to an even size. Three data bytes then have
  // one zero, which is standard. Ten have none where two are due, so an empty padding is stored in
  // the wrapper to keep that on writing.
  const bool standard =
      stored.size() == (4 - found->data.size() % 4) % 4 &&
      std::all_of(stored.begin(), stored.end(), [](std::uint8_t b) { return b == 0; });
  if (!standard)
    wrapper.padding = std::move(stored);
  file.layer_info = std::move(*info);
  file.layer_info_block = wrapper;
  // Erasing comes last, because found points into this vector and is no longer valid afterwards.
  file.global_blocks.erase(found);
}

PsdResult<void> read_layer_section(PsdCursor &cursor, PsdFile &file) {
  const bool psb = file.header.is_psb;
  auto length = read_length(cursor, psb);
  if (!length)
    return fail(length);
  // Testing the length first gives an error with the exact shortfall, and is why the result of
  // read_bytes below is used without a check.
  if (*length > cursor.remaining())
    return std::unexpected(PsdError::eof(cursor.position(), *length - cursor.remaining()));
  auto bytes = cursor.read_bytes(static_cast<std::size_t>(*length));
  if (bytes->empty())
    return {};
  PsdCursor section(*bytes);
  auto info_length = read_length(section, psb);
  if (!info_length)
    return fail(info_length);
  if (*info_length > section.remaining())
    return std::unexpected(PsdError::eof(section.position(), *info_length - section.remaining()));
  auto info_bytes = section.read_bytes(static_cast<std::size_t>(*info_length));
  // A zero length leaves layer_info unset, which is what lets the search for a wrapped block run
  // at the end.
  if (!info_bytes->empty()) {
    auto info = read_layer_and_mask_info(*info_bytes, psb);
    if (!info)
      return fail(info);
    file.layer_info = std::move(*info);
  }
  // Fewer than four bytes cannot hold a mask length, so they are left for the tagged block reader.
  // A stored length of zero still sets global_mask_info, to an empty value.
  if (section.remaining() >= 4) {
    auto mask_length = section.read_u32();
    auto mask = section.read_bytes(*mask_length);
    if (!mask)
      return fail(mask);
    file.global_mask_info = Bytes(mask->begin(), mask->end());
  }
  auto blocks = read_tagged_block_list(section, psb);
  if (!blocks)
    return fail(blocks);
  file.global_blocks = std::move(blocks->blocks);
  file.layer_section_tail = std::move(blocks->tail);
  if (!file.layer_info)
    take_wrapped_layer_info(file);
  return {};
}

} // namespace

std::optional<LayerBlockError> layer_block_error(const PsdFile &file) {
  if (file.layer_info)
    return std::nullopt;
  // Follows the same choice as take_wrapped_layer_info: the first layer block alone decides. It is
  // parsed again here because the error was dropped during reading.
  for (std::size_t i = 0; i < file.global_blocks.size(); ++i) {
    const TaggedBlock &block = file.global_blocks[i];
    if (!is_layer_block_key(block.key))
      continue;
    auto info = read_layer_and_mask_info(block.data, file.header.is_psb);
    if (info)
      return std::nullopt;
    return LayerBlockError{i, std::move(info.error())};
  }
  return std::nullopt;
}

PsdResult<PsdFile> read_psd_file(std::span<const std::uint8_t> bytes) {
  PsdCursor cursor(bytes);
  PsdFile file;
  auto header = read_header(cursor);
  if (!header)
    return fail(header);
  file.header = *header;
  auto mode_length = cursor.read_u32();
  if (!mode_length)
    return fail(mode_length);
  auto mode_data = cursor.read_bytes(*mode_length);
  if (!mode_data)
    return fail(mode_data);
  file.color_mode_data.assign(mode_data->begin(), mode_data->end());
  auto resources = read_image_resource_section(cursor);
  if (!resources)
    return fail(resources);
  file.image_resources = std::move(*resources);
  if (auto layers = read_layer_section(cursor, file); !layers)
    return std::unexpected(std::move(layers.error()));
  auto merged = read_merged_image_data(cursor, file.header);
  if (!merged)
    return fail(merged);
  file.merged_image = std::move(*merged);
  return file;
}

} // namespace psd
