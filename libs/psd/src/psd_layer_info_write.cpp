/*
 * Serialises a LayerInfo to bytes and computes its size without writing. Records go out first,
 * then the channel data in the same layer and channel order. layer_info_size repeats the writer's
 * layout field by field, and pad_layer_info derives its padding from that size, so a layout change
 * has to be made in both places. A failed write can leave the output buffer partly filled.
 */
#include "psd/psd_layer_info.hpp"

#include "psd/psd_bytes.hpp"
#include "psd/psd_compression.hpp"
#include "psd/psd_tagged_blocks.hpp"
#include "psd_mask_data.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace psd {
namespace {

constexpr std::size_t kMaxWriteLayers = 32767;
constexpr std::size_t kMaxWriteChannels = 65535;
// The 32-bit channel length also counts the 2-byte compression code, so the data must stay 2 bytes
// below the field's maximum.
constexpr std::uint64_t kMaxPsdChannelData = 0xFFFFFFFFULL - 2;
constexpr std::uint64_t kMax32 = 0xFFFFFFFFULL;

// Saturates where a plain sum would wrap, so that an overflowing total in extra_data_size still
// exceeds kMax32 and is refused.
std::uint64_t add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Has to pass before write_record narrows the channel count to 16 bits and, outside PSB, the
// channel length to 32 bits. layer_info_size runs it too, so sizing and writing refuse the same
// records.
PsdResult<void> check_channels(const LayerRecord &record, bool psb) {
  if (record.channels.size() > kMaxWriteChannels)
    return std::unexpected(PsdError::limit("too many channels"));
  if (!psb)
    for (const ChannelInfo &channel : record.channels)
      if (channel.compression && channel.data.size() > kMaxPsdChannelData)
        return std::unexpected(section_too_large());
  return {};
}

// A channel without compression has length 0 whatever data it holds; write_layer_records skips it
// by the same test, which keeps lengths and data in step.
std::uint64_t channel_length(const ChannelInfo &channel) {
  return channel.compression ? channel.data.size() + 2 : 0;
}

// One length byte plus at most 255 name bytes, rounded up to a multiple of 4: a 5-byte name takes
// 6 bytes and so 8, an empty one takes 4.
std::uint64_t padded_name_size(const Bytes &name) {
  const std::uint64_t n = std::min<std::size_t>(name.size(), 255) + 1;
  return (n + 3) / 4 * 4;
}

PsdResult<std::uint64_t> extra_data_size(const LayerRecord &record, bool psb) {
  const std::uint64_t mask = mask_data_size(record.mask);
  if (mask > kMax32 || record.blending_ranges.size() > kMax32)
    return std::unexpected(section_too_large());
  // The 8 covers the two 4-byte length fields in front of the mask and the blending ranges.
  std::uint64_t size = add(add(8, mask), record.blending_ranges.size());
  size = add(add(size, padded_name_size(record.name)), record.extra_tail.size());
  for (const TaggedBlock &block : record.blocks) {
    const bool wide = is_long_length_key(psb, block.key);
    if (!wide && block.data.size() > kMax32)
      return std::unexpected(section_too_large());
    // Stored padding replaces the default, which is one byte after odd-sized data and matches the
    // alignment of 2 that write_record asks for.
    const std::uint64_t padding = block.padding ? block.padding->size() : block.data.size() % 2;
    // Signature, key and a 4-byte length make 12; keys with an 8-byte length need 4 more.
    size = add(add(size, 12 + (wide ? 4 : 0)), add(block.data.size(), padding));
  }
  if (size > kMax32)
    return std::unexpected(section_too_large());
  return size;
}

PsdResult<void> write_record(Bytes &out, const LayerRecord &record, bool psb) {
  if (auto checked = check_channels(record, psb); !checked)
    return checked;
  write_psd_rect(out, record.rect);
  put_u16(out, static_cast<std::uint16_t>(record.channels.size()));
  for (const ChannelInfo &channel : record.channels) {
    put_u16(out, static_cast<std::uint16_t>(channel.id));
    if (psb)
      put_u64(out, channel_length(channel));
    else
      put_u32(out, static_cast<std::uint32_t>(channel_length(channel)));
  }
  put_bytes(out, fourcc("8BIM"));
  put_bytes(out, record.blend_mode.key);
  for (const std::uint8_t value : {record.opacity, record.clipping, record.flags, record.filler})
    out.push_back(value);
  // Both lengths are unknown until their content is written, so space is reserved and patched
  // afterwards. They are 4 bytes wide even in a PSB, and the mask length lies inside the extra
  // data that the outer one measures.
  const std::size_t extra = reserve_length(out, false);
  const std::size_t mask = reserve_length(out, false);
  write_mask_data(out, record.mask);
  if (auto patched = patch_length(out, mask, false); !patched)
    return patched;
  if (record.blending_ranges.size() > kMax32)
    return std::unexpected(section_too_large());
  put_u32(out, static_cast<std::uint32_t>(record.blending_ranges.size()));
  put_bytes(out, record.blending_ranges);
  write_pascal_string(out, record.name, 4);
  for (const TaggedBlock &block : record.blocks)
    if (auto written = write_tagged_block(out, block, psb, 2); !written)
      return written;
  put_bytes(out, record.extra_tail);
  return patch_length(out, extra, false);
}

} // namespace

PsdResult<void> write_layer_records(const LayerInfo &info, Bytes &out, bool psb) {
  if (info.layers.size() > kMaxWriteLayers)
    return std::unexpected(PsdError::limit("more than 32767 layers"));
  // The layer limit keeps the count within int16_t, so negating it cannot overflow. Three layers
  // with merged_alpha are stored as -3.
  const auto count = static_cast<std::int16_t>(info.layers.size());
  put_u16(out, static_cast<std::uint16_t>(info.merged_alpha ? -count : count));
  for (const LayerRecord &record : info.layers)
    if (auto written = write_record(out, record, psb); !written)
      return written;
  for (const LayerRecord &record : info.layers)
    for (const ChannelInfo &channel : record.channels) {
      if (!channel.compression)
        continue;
      put_u16(out, channel.compression->code);
      put_bytes(out, channel.data);
    }
  return {};
}

PsdResult<void> write_layer_info(const LayerInfo &info, Bytes &out, bool psb) {
  const std::size_t start = out.size();
  if (auto written = write_layer_records(info, out, psb); !written)
    return written;
  // Stored padding goes out as it is, even when empty. Without it the length is made even,
  // measured from start because out may already hold other data.
  if (info.padding)
    put_bytes(out, *info.padding);
  else if ((out.size() - start) % 2 == 1)
    out.push_back(0);
  return {};
}

PsdResult<std::uint64_t> layer_info_size(const LayerInfo &info, bool psb) {
  // Starts with the 2-byte layer count. Padding is left out of the total, which pad_layer_info
  // relies on.
  std::uint64_t size = 2;
  for (const LayerRecord &record : info.layers) {
    if (auto checked = check_channels(record, psb); !checked)
      return std::unexpected(std::move(checked.error()));
    auto extra = extra_data_size(record, psb);
    if (!extra)
      return extra;
    // 34 fixed bytes per record, plus a 2-byte id and a 4-byte length for each channel, or an
    // 8-byte length in a PSB.
    size = add(size, add(34 + record.channels.size() * (psb ? 10 : 6), *extra));
    for (const ChannelInfo &channel : record.channels)
      if (channel.compression)
        size = add(size, 2 + channel.data.size());
  }
  return size;
}

PsdResult<void> pad_layer_info(LayerInfo &info, bool psb, std::size_t alignment) {
  // An alignment of 0 would divide by zero below; it is treated as 1, meaning no padding.
  alignment = std::max<std::size_t>(alignment, 1);
  auto size = layer_info_size(info, psb);
  if (!size)
    return std::unexpected(std::move(size.error()));
  // Size 10 with alignment 4 gives 2 zero bytes; the outer modulo turns a full 4 into 0 when the
  // size already fits. Since padding is then set, even if empty, write_layer_info adds no byte of
  // its own.
  info.padding = Bytes((alignment - *size % alignment) % alignment, 0);
  return {};
}

Bytes default_blending_ranges(std::size_t channels) {
  static constexpr std::uint8_t kEntry[] = {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF};
  Bytes out;
  out.reserve((channels + 1) * 8);
  // Runs once more than there are channels, so 3 channels give four 8-byte entries, 32 bytes.
  for (std::size_t i = 0; i <= channels; ++i)
    out.insert(out.end(), std::begin(kEntry), std::end(kEntry));
  return out;
}

PsdResult<Bytes> channel_rect(const LayerRecord &record, std::int16_t id, std::uint16_t depth,
                              bool psb) {
  const auto found = std::find_if(record.channels.begin(), record.channels.end(),
                                  [&](const ChannelInfo &c) { return c.id == id; });
  if (found == record.channels.end())
    return std::unexpected(PsdError::invalid(fmt::format("layer has no channel {}", id)));
  // Mask channels -2 and -3 have the extent of their mask, not of the layer. -3 falls back to the
  // ordinary mask's rectangle if no real part was read, and the layer's rectangle stands when the
  // mask is absent or raw.
  PsdRect rect = record.rect;
  if (const auto *mask = std::get_if<LayerMask>(&record.mask)) {
    if (id == -2)
      rect = mask->rect;
    else if (id == -3)
      rect = mask->real ? mask->real->rect : mask->rect;
  }
  auto size = rect_size(rect);
  if (!size)
    return std::unexpected(std::move(size.error()));
  const ChannelLayout layout{1, size->width, size->height, depth, psb};
  if (found->compression)
    return decode_channel(*found->compression, found->data, layout);
  // Missing data is accepted only for a rectangle that decodes to zero bytes; otherwise it is an
  // error.
  auto decoded = channel_layout_size(layout);
  if (!decoded)
    return std::unexpected(std::move(decoded.error()));
  if (*decoded != 0)
    return std::unexpected(PsdError::invalid("channel has no data"));
  return Bytes{};
}

} // namespace psd
