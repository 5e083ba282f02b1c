/*
 * Serialises a PsdFile into one byte vector, section by section in the order the reader expects.
 * Sections of unknown size get a reserved length field that is patched after their content. Layer
 * info goes either into its own slot or, when layer_info_block is set, into a tagged block among
 * the global blocks. The first error ends the work, and write_psd_file turns failed allocations
 * into errors too.
 */
#include "psd/psd_write.hpp"

#include "psd/psd_bytes.hpp"
#include "psd/psd_layer_info.hpp"
#include "psd/psd_sections.hpp"
#include "psd/psd_tagged_blocks.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace psd {
namespace {

// Used only to reserve memory, so it may be too low. The sum sticks at UINT64_MAX, a size for
// which reserve throws and write_psd_file reports a memory error.
std::uint64_t size_estimate(const PsdFile &file) {
  std::uint64_t estimate = file.merged_image.data.size();
  if (file.layer_info)
    for (const LayerRecord &record : file.layer_info->layers)
      for (const ChannelInfo &channel : record.channels)
        if (channel.compression)
          estimate = estimate > UINT64_MAX - channel.data.size() - 2
                         ? UINT64_MAX
                         : estimate + channel.data.size() + 2;
  return estimate;
}

PsdResult<void> write_wrapped_layer_info(Bytes &out, const LayerInfo &info,
                                         const LayerInfoBlock &wrapper, bool psb) {
  put_bytes(out, wrapper.signature);
  put_bytes(out, wrapper.key);
  // The width depends on the key as well as on the format, so it can differ from that of the
  // surrounding section.
  const bool wide = is_long_length_key(psb, wrapper.key);
  const std::size_t length = reserve_length(out, wide);
  if (auto written = write_layer_info(info, out, psb); !written)
    return written;
  // Measured before any padding is added, and the length is patched at this point too, so neither
  // includes the padding.
  const std::size_t info_size = out.size() - length - (wide ? 8 : 4);
  if (auto patched = patch_length(out, length, wide); !patched)
    return patched;
  // Recorded padding is written as it stands, even when empty. Otherwise ten bytes of info get two
  // zeros to reach a multiple of 4.
  if (wrapper.padding)
    put_bytes(out, *wrapper.padding);
  else
    out.insert(out.end(), (4 - info_size % 4) % 4, 0);
  return {};
}

PsdResult<void> write_global_blocks(Bytes &out, const PsdFile &file) {
  const bool psb = file.header.is_psb;
  // Without both the info and its wrapper there is nothing to insert, and the blocks are written
  // in one go.
  if (!file.layer_info || !file.layer_info_block)
    return write_tagged_blocks(out, file.global_blocks, psb);
  // Capping the index puts the wrapper last if the list has become shorter than it was. Blocks A,
  // B, C with index 1 come out as A, wrapper, B, C.
  const auto k = static_cast<std::ptrdiff_t>(
      std::min<std::uint64_t>(file.layer_info_block->index, file.global_blocks.size()));
  const std::vector<TaggedBlock> before(file.global_blocks.begin(), file.global_blocks.begin() + k);
  const std::vector<TaggedBlock> after(file.global_blocks.begin() + k, file.global_blocks.end());
  if (auto written = write_tagged_blocks(out, before, psb); !written)
    return written;
  if (auto written = write_wrapped_layer_info(out, *file.layer_info, *file.layer_info_block, psb);
      !written)
    return written;
  return write_tagged_blocks(out, after, psb);
}

} // namespace

PsdResult<void> write_layer_and_mask_section(Bytes &out, const PsdFile &file) {
  const bool psb = file.header.is_psb;
  if (!file.layer_info && !file.global_mask_info && file.global_blocks.empty() &&
      file.layer_section_tail.empty()) {
    // An empty section is just a length of zero. The reserved bytes are already zero, so no patch
    // is needed.
    reserve_length(out, psb);
    return {};
  }
  const std::size_t section = reserve_length(out, psb);
  // This field lies inside the section and is patched first. It ends up as zero when there is no
  // layer info or when the info is wrapped in a block.
  const std::size_t info_length = reserve_length(out, psb);
  if (file.layer_info && !file.layer_info_block)
    if (auto written = write_layer_info(*file.layer_info, out, psb); !written)
      return written;
  if (auto patched = patch_length(out, info_length, psb); !patched)
    return patched;
  if (file.global_mask_info) {
    if (file.global_mask_info->size() > 0xFFFFFFFFULL)
      return std::unexpected(section_too_large());
    put_u32(out, static_cast<std::uint32_t>(file.global_mask_info->size()));
    put_bytes(out, *file.global_mask_info);
  } else if ((file.layer_info && file.layer_info_block) || !file.global_blocks.empty()) {
    // Blocks must be preceded by a mask length, even a zero one; otherwise the reader would take
    // the first four bytes of a block for it.
    put_u32(out, 0);
  }
  if (auto written = write_global_blocks(out, file); !written)
    return written;
  put_bytes(out, file.layer_section_tail);
  return patch_length(out, section, psb);
}

namespace {

std::expected<std::vector<std::uint8_t>, PsdError> serialize(const PsdFile &file) {
  Bytes out;
  // The reservation saves repeated regrowth while pixel data is appended; with no pixel data it is
  // skipped.
  if (const std::uint64_t estimate = size_estimate(file); estimate != 0)
    out.reserve(static_cast<std::size_t>(std::max<std::uint64_t>(estimate, 8)));
  write_header(out, file.header);
  if (file.color_mode_data.size() > 0xFFFFFFFFULL)
    return std::unexpected(section_too_large());
  put_u32(out, static_cast<std::uint32_t>(file.color_mode_data.size()));
  put_bytes(out, file.color_mode_data);
  // The resource section has a 32-bit length in both formats, unlike the layer section.
  const std::size_t resources = reserve_length(out, false);
  for (const ImageResource &resource : file.image_resources)
    if (auto written = write_image_resource(out, resource); !written)
      return std::unexpected(std::move(written.error()));
  if (auto patched = patch_length(out, resources, false); !patched)
    return std::unexpected(std::move(patched.error()));
  if (auto written = write_layer_and_mask_section(out, file); !written)
    return std::unexpected(std::move(written.error()));
  // The merged image has no length field: after the compression code, its data runs to the end of
  // the output.
  put_u16(out, file.merged_image.compression.code);
  put_bytes(out, file.merged_image.data);
  return out;
}

} // namespace

std::expected<std::vector<std::uint8_t>, PsdError> write_psd_file(const PsdFile &file) {
  // The estimate covers the pixel data only, so later appends may still need memory.
  try {
    return serialize(file);
  } catch (const std::bad_alloc &) {
    return std::unexpected(PsdError::limit("not enough memory to serialize the file"));
  } catch (const std::length_error &) {
    return std::unexpected(PsdError::limit("not enough memory to serialize the file"));
  }
}

} // namespace psd
