/*
 * Builds one byte block from a document: a fixed header string, the layer records, the global
 * mask, the other global blocks and the leftover tail, in that order. Parts the document lacks are
 * skipped. Any failure returns an error in place of the partly filled buffer.
 */
#include "psd/psd_tiff_layers.hpp"

#include "psd/psd_bytes.hpp"
#include "psd/psd_layer_info.hpp"
#include "psd/psd_tagged_blocks.hpp"

#include <new>
#include <string_view>

namespace psd {
namespace {

// The explicit length keeps the closing NUL, which a view made from the pointer alone would leave
// out.
constexpr std::string_view kHeader("Adobe Photoshop Document Data Block\0", 36);
constexpr std::string_view kHeaderPsb("Adobe Photoshop Document Data V0002\0", 36);

// The key of an existing layer block wins over the bit depth. Depths other than 16 and 32 get the
// general key.
FourCC layer_key(const PsdFile &file) {
  if (file.layer_info_block)
    return file.layer_info_block->key;
  if (file.header.depth == 16)
    return fourcc("Lr16");
  if (file.header.depth == 32)
    return fourcc("Lr32");
  return fourcc("Layr");
}

PsdResult<void> write_layer_block(Bytes &out, const PsdFile &file) {
  const bool psb = file.header.is_psb;
  auto size = layer_info_size(*file.layer_info, psb);
  if (!size)
    return std::unexpected(std::move(size.error()));
  TaggedBlock block;
  block.key = layer_key(file);
  try {
    // The extra 3 leave room for the padding added below.
    block.data.reserve(static_cast<std::size_t>(*size + 3));
  } catch (const std::bad_alloc &) {
    return std::unexpected(PsdError::limit("not enough memory for the layer data"));
  }
  if (auto written = write_layer_records(*file.layer_info, block.data, psb); !written)
    return written;
  // This padding becomes part of the data, so the block's length counts it: a size of 10 gets 2
  // zeros, a size of 12 none.
  block.data.resize(block.data.size() + (4 - *size % 4) % 4, 0);
  return write_tagged_block(out, block, psb, 4);
}

} // namespace

PsdResult<TiffLayerBlock> write_tiff_layer_block(const PsdFile &file) {
  const bool psb = file.header.is_psb;
  TiffLayerBlock result;
  const std::string_view header = psb ? kHeaderPsb : kHeader;
  result.bytes.assign(header.begin(), header.end());
  if (file.layer_info)
    if (auto written = write_layer_block(result.bytes, file); !written)
      return std::unexpected(std::move(written.error()));
  if (file.global_mask_info) {
    const TaggedBlock mask{fourcc("8BIM"), fourcc("LMsk"), *file.global_mask_info, std::nullopt};
    if (auto written = write_tagged_block(result.bytes, mask, psb, 4); !written)
      return std::unexpected(std::move(written.error()));
  }
  if (auto written = write_tagged_blocks(result.bytes, file.global_blocks, psb); !written)
    return std::unexpected(std::move(written.error()));
  // Copied as it is, with no signature, length or alignment.
  put_bytes(result.bytes, file.layer_section_tail);
  return result;
}

} // namespace psd
