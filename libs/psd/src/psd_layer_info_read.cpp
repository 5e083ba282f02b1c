/*
 * Parses the bytes of a layer info section into a LayerInfo. Layer records come first and the
 * pixel data of their channels follows after the last record, so the channel lengths met in the
 * records are queued in one shared vector. A second pass over the same layers takes them off in
 * the same order. One cursor runs through both passes, so every field has to be consumed exactly
 * once and in sequence. The first failed read ends the parse and its error goes to the caller.
 */
#include "psd/psd_layer_info.hpp"

#include "psd/psd_bytes.hpp"
#include "psd/psd_tagged_blocks.hpp"
#include "psd_fail.hpp"
#include "psd_mask_data.hpp"

#include <algorithm>

namespace psd {
namespace {

// A record without channels or extra data: 16 bytes of rectangle, 2 of channel count, 8 of
// signature and blend key, 4 single-byte fields and a 4-byte extra length.
constexpr std::uint64_t kSmallestRecord = 34;
constexpr std::uint16_t kMaxReadChannels = 64;

PsdResult<void> read_extra_data(PsdCursor &extra, LayerRecord &record, bool psb) {
  auto mask_length = extra.read_u32();
  if (!mask_length)
    return fail(mask_length);
  auto mask = extra.read_bytes(*mask_length);
  if (!mask)
    return fail(mask);
  // This step cannot fail the record: mask bytes that do not parse are kept raw.
  record.mask = parse_mask_data(*mask);
  auto ranges_length = extra.read_u32();
  if (!ranges_length)
    return fail(ranges_length);
  auto ranges = extra.read_bytes(*ranges_length);
  if (!ranges)
    return fail(ranges);
  record.blending_ranges.assign(ranges->begin(), ranges->end());
  auto name = read_pascal_string(extra, 4);
  if (!name)
    return fail(name);
  record.name = std::move(*name);
  auto blocks = read_tagged_block_list(extra, psb);
  if (!blocks)
    return fail(blocks);
  record.blocks = std::move(blocks->blocks);
  record.extra_tail = std::move(blocks->tail);
  return {};
}

PsdResult<void> read_record(PsdCursor &cursor, LayerRecord &record,
                            std::vector<std::uint64_t> &lengths, bool psb) {
  auto rect = read_psd_rect(cursor);
  if (!rect)
    return fail(rect);
  record.rect = *rect;
  auto count = cursor.read_u16();
  if (!count)
    return fail(count);
  if (*count > kMaxReadChannels)
    return std::unexpected(PsdError::limit("too many channels in layer"));
  record.channels.resize(*count);
  for (ChannelInfo &channel : record.channels) {
    auto id = read_i16(cursor);
    if (!id)
      return fail(id);
    auto length = read_length(cursor, psb);
    if (!length)
      return fail(length);
    channel.id = *id;
    // Exactly one entry per channel, zero lengths included, or the later pass would pair lengths
    // with the wrong channels.
    lengths.push_back(*length);
  }
  auto signature = read_fourcc(cursor);
  if (!signature)
    return fail(signature);
  if (*signature != fourcc("8BIM"))
    return std::unexpected(PsdError::signature(*signature, "8BIM (layer blend mode)"));
  auto key = read_fourcc(cursor);
  if (!key)
    return fail(key);
  record.blend_mode = PsdBlendMode::from_key(*key);
  for (std::uint8_t *field : {&record.opacity, &record.clipping, &record.flags, &record.filler}) {
    auto value = cursor.read_u8();
    if (!value)
      return fail(value);
    *field = *value;
  }
  auto extra_length = cursor.read_u32();
  if (!extra_length)
    return fail(extra_length);
  auto extra_bytes = cursor.read_bytes(*extra_length);
  if (!extra_bytes)
    return fail(extra_bytes);
  // A cursor of its own confines the extra data to its declared length, so a bad inner length
  // cannot run into the next record.
  PsdCursor extra(*extra_bytes);
  return read_extra_data(extra, record, psb);
}

PsdResult<void> read_channel_data(PsdCursor &cursor, ChannelInfo &channel, std::uint64_t length) {
  // Compression stays unset here, which the writer turns back into a length of 0.
  if (length == 0)
    return {};
  // The length includes the 2-byte compression code, so 1 cannot hold it, and length - 2 below
  // would wrap around.
  if (length == 1)
    return std::unexpected(PsdError::invalid("channel data length 1"));
  auto code = cursor.read_u16();
  if (!code)
    return fail(code);
  // Compares the full 64-bit length before it is narrowed to size_t, and lets data be dereferenced
  // below without a test.
  if (length - 2 > cursor.remaining())
    return std::unexpected(PsdError::eof(cursor.position(), length - 2 - cursor.remaining()));
  auto data = cursor.read_bytes(static_cast<std::size_t>(length - 2));
  channel.compression = Compression::from_code(*code);
  channel.data.assign(data->begin(), data->end());
  return {};
}

} // namespace

PsdResult<LayerInfo> read_layer_and_mask_info(std::span<const std::uint8_t> bytes, bool psb) {
  PsdCursor cursor(bytes);
  auto stored = read_i16(cursor);
  if (!stored)
    return fail(stored);
  LayerInfo info;
  // The sign is a flag and the magnitude is the count: -3 means three layers with merged_alpha
  // set, and -32768 gives 32768.
  info.merged_alpha = *stored < 0;
  const std::uint64_t count = *stored < 0 ? std::uint64_t(-std::int32_t{*stored}) : *stored;
  // Refuses a count the bytes cannot hold before resize allocates for it; 3 layers need at least
  // 102 bytes.
  if (cursor.remaining() < count * kSmallestRecord)
    return std::unexpected(PsdError::eof(2, count * kSmallestRecord - cursor.remaining()));
  info.layers.resize(static_cast<std::size_t>(count));
  std::vector<std::uint64_t> lengths;
  for (LayerRecord &record : info.layers)
    if (auto read = read_record(cursor, record, lengths, psb); !read)
      return std::unexpected(std::move(read.error()));
  std::size_t next = 0;
  for (LayerRecord &record : info.layers)
    for (ChannelInfo &channel : record.channels)
      if (auto read = read_channel_data(cursor, channel, lengths[next++]); !read)
        return std::unexpected(std::move(read.error()));
  auto rest = cursor.read_bytes(cursor.remaining());
  // Offset where the channel data ended. Standard padding is what makes the length even: one zero
  // byte after offset 101, none after 100. Other trailing bytes are stored so that they can be
  // written back unchanged.
  const std::size_t end_before_rest = cursor.position() - rest->size();
  const bool standard_padding =
      rest->size() == end_before_rest % 2 &&
      std::all_of(rest->begin(), rest->end(), [](std::uint8_t b) { return b == 0; });
  if (!standard_padding)
    info.padding = Bytes(rest->begin(), rest->end());
  return info;
}

} // namespace psd
