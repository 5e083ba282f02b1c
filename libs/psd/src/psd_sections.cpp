/*
 * Reads and writes the file header and image resources, and reads resolution data and the merged
 * image. Readers advance a shared cursor, so they must be called in file order, and the merged
 * image also needs the header for its layout. Writers append the same fields in the same order to
 * a byte buffer. The first failed read or broken rule ends a reader with an error.
 */
#include "psd/psd_sections.hpp"

#include "psd/psd_bytes.hpp"
#include "psd_fail.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace psd {
namespace {

// The message in validate_header spells this limit out, so the two must change together.
constexpr std::uint16_t kMaxChannels = 56;

// Several signatures are valid for a resource. The one found is stored with it, so
// write_image_resource can emit the same one.
bool accepted_resource_signature(const FourCC &signature) {
  static constexpr std::array<FourCC, 5> kAccepted = {
      fourcc("8BIM"), fourcc("AgHg"), fourcc("DCSR"), fourcc("MeSa"), fourcc("PHUT")};
  return std::find(kAccepted.begin(), kAccepted.end(), signature) != kAccepted.end();
}

} // namespace

PsdResult<PsdHeader> read_header(PsdCursor &cursor) {
  auto signature = read_fourcc(cursor);
  if (!signature)
    return fail(signature);
  if (*signature != fourcc("8BPS"))
    return std::unexpected(PsdError::signature(*signature, "8BPS"));
  auto version = cursor.read_u16();
  if (!version)
    return fail(version);
  if (*version != 1 && *version != 2)
    return std::unexpected(PsdError::unsupported_version(*version));
  PsdHeader header;
  header.is_psb = *version == 2;
  // Kept as found and not required to be zero, so write_header can put the same six bytes back.
  auto reserved = cursor.read_bytes(6);
  if (!reserved)
    return fail(reserved);
  std::copy(reserved->begin(), reserved->end(), header.reserved.begin());
  auto channels = cursor.read_u16();
  // Each read runs only if the one before succeeded, otherwise the earlier error is handed along.
  // Testing the last result therefore covers all five. The error is rewrapped where the value type
  // changes between 16 and 32 bits.
  auto height =
      channels ? cursor.read_u32() : PsdResult<std::uint32_t>(std::unexpected(channels.error()));
  auto width = height ? cursor.read_u32() : height;
  auto depth = width ? cursor.read_u16() : PsdResult<std::uint16_t>(std::unexpected(width.error()));
  auto mode = depth ? cursor.read_u16() : depth;
  if (!mode)
    return fail(mode);
  header.channels = *channels;
  header.height = *height;
  header.width = *width;
  header.depth = *depth;
  header.color_mode = PsdColorMode::from_code(*mode);
  if (auto valid = validate_header(header); !valid)
    return std::unexpected(std::move(valid.error()));
  return header;
}

// Zero and oversized dimensions fail differently: zero is invalid data, too large is a limit
// error. The same maximum applies whether or not the header is PSB.
PsdResult<void> validate_header(const PsdHeader &header) {
  if (header.channels < 1 || header.channels > kMaxChannels)
    return std::unexpected(
        PsdError::invalid(fmt::format("channel count {} out of range 1..=56", header.channels)));
  if (header.width == 0 || header.height == 0)
    return std::unexpected(PsdError::invalid(
        fmt::format("image dimensions {}x{} must be at least 1x1", header.width, header.height)));
  if (header.width > kMaxDimension || header.height > kMaxDimension)
    return std::unexpected(PsdError::limit("image dimensions exceed 300000"));
  if (header.depth != 1 && header.depth != 8 && header.depth != 16 && header.depth != 32)
    return std::unexpected(
        PsdError::invalid(fmt::format("unsupported bit depth {}", header.depth)));
  return {};
}

// Writes the values as given, without calling validate_header. Height comes before width, as
// read_header expects.
void write_header(Bytes &out, const PsdHeader &header) {
  put_bytes(out, fourcc("8BPS"));
  put_u16(out, header.is_psb ? 2 : 1);
  put_bytes(out, header.reserved);
  put_u16(out, header.channels);
  put_u32(out, header.height);
  put_u32(out, header.width);
  put_u16(out, header.depth);
  put_u16(out, header.color_mode.code);
}

// Leaves the cursor at the start of the next resource, past any padding.
PsdResult<ImageResource> read_image_resource(PsdCursor &cursor) {
  auto signature = read_fourcc(cursor);
  if (!signature)
    return fail(signature);
  if (!accepted_resource_signature(*signature))
    return std::unexpected(PsdError::signature(*signature, "8BIM resource"));
  ImageResource resource;
  resource.signature = *signature;
  auto id = cursor.read_u16();
  if (!id)
    return fail(id);
  resource.id = *id;
  // The 2 is the name's padding unit and must match the one in write_image_resource.
  auto name = read_pascal_string(cursor, 2);
  if (!name)
    return fail(name);
  resource.name = std::move(*name);
  auto length = cursor.read_u32();
  if (!length)
    return fail(length);
  auto data = cursor.read_bytes(*length);
  if (!data)
    return fail(data);
  resource.data.assign(data->begin(), data->end());
  // Odd-sized data is followed by a byte that the length doesn't count: a length of 5 takes up 6
  // bytes. Its value is ignored.
  if (*length % 2 == 1)
    if (auto pad = cursor.skip(1); !pad)
      return std::unexpected(std::move(pad.error()));
  return resource;
}

PsdResult<std::vector<ImageResource>> read_image_resource_section(PsdCursor &cursor) {
  auto length = cursor.read_u32();
  if (!length)
    return fail(length);
  auto bytes = cursor.read_bytes(*length);
  if (!bytes)
    return fail(bytes);
  // A cursor of its own keeps a resource from reading past the section, while the outer cursor
  // already stands after it.
  PsdCursor section(*bytes);
  std::vector<ImageResource> resources;
  // Runs until the section is used up, so leftover bytes too short for a resource make the whole
  // section fail.
  while (section.remaining() > 0) {
    auto resource = read_image_resource(section);
    if (!resource)
      return fail(resource);
    resources.push_back(std::move(*resource));
  }
  return resources;
}

PsdResult<void> write_image_resource(Bytes &out, const ImageResource &resource) {
  put_bytes(out, resource.signature);
  put_u16(out, resource.id);
  write_pascal_string(out, resource.name, 2);
  // The length field has 32 bits, so a larger size would be cut by the cast below.
  if (resource.data.size() > 0xFFFFFFFFULL)
    return std::unexpected(section_too_large());
  put_u32(out, static_cast<std::uint32_t>(resource.data.size()));
  put_bytes(out, resource.data);
  // The zero byte isn't part of the length just written; read_image_resource skips it.
  if (resource.data.size() % 2 == 1)
    out.push_back(0);
  return {};
}

// Takes 16 bytes in file order, where the width unit sits between the horizontal and vertical
// values. Errors pass down the chain as in read_header, and bytes after the sixteenth are ignored.
PsdResult<ResolutionInfo> read_resolution_info(std::span<const std::uint8_t> data) {
  PsdCursor cursor(data);
  ResolutionInfo info;
  auto h = cursor.read_u32();
  auto hu = h ? cursor.read_u16() : PsdResult<std::uint16_t>(std::unexpected(h.error()));
  auto wu = hu ? cursor.read_u16() : hu;
  auto v = wu ? cursor.read_u32() : PsdResult<std::uint32_t>(std::unexpected(wu.error()));
  auto vu = v ? cursor.read_u16() : PsdResult<std::uint16_t>(std::unexpected(v.error()));
  auto hgu = vu ? cursor.read_u16() : vu;
  if (!hgu)
    return fail(hgu);
  info.horizontal = *h;
  info.horizontal_unit = *hu;
  info.width_unit = *wu;
  info.vertical = *v;
  info.vertical_unit = *vu;
  info.height_unit = *hgu;
  return info;
}

// Takes everything left in the cursor, so nothing can be read from it afterwards.
PsdResult<MergedImageData> read_merged_image_data(PsdCursor &cursor, const PsdHeader &header) {
  auto code = cursor.read_u16();
  if (!code)
    return fail(code);
  MergedImageData merged;
  merged.compression = Compression::from_code(*code);
  auto rest = cursor.read_bytes(cursor.remaining());
  // One layout spans all channels, because they share the single compression code read above.
  const ChannelLayout layout{header.channels, header.width, header.height, header.depth,
                             header.is_psb};
  // Zlib data whose decoded size is beyond the decode limit cannot be checked and is kept.
  const bool zlib = merged.compression.kind == Compression::Kind::Zip ||
                    merged.compression.kind == Compression::Kind::ZipPrediction;
  // Raw and RLE data are checked in every case. Only zlib data whose layout size can't be computed
  // skips the check.
  if (!(zlib && !channel_layout_size(layout)))
    if (auto checked = check_channel_data(merged.compression, *rest, layout); !checked)
      return std::unexpected(std::move(checked.error()));
  // The bytes are stored as they were found, still compressed.
  merged.data.assign(rest->begin(), rest->end());
  return merged;
}

} // namespace psd
