/*
 * Turns an image resource into a typed view chosen by its numeric id. Some ids are parsed into
 * fields, some are passed on as bytes with their id, and the rest give an empty optional. Parse
 * failures come back as errors, so a caller can tell malformed data from an id that has no view.
 */
#include "psd/psd_resource_views.hpp"

#include "psd/descriptor_read.hpp"
#include "psd/psd_bytes.hpp"
#include "psd_fail.hpp"

namespace psd {
namespace {

PsdResult<std::int32_t> signed_value(std::span<const std::uint8_t> data) {
  PsdCursor cursor(data);
  return read_i32(cursor);
}

// Reads one big-endian 16-bit id per pair of bytes; empty data gives an empty list. Rejecting odd
// sizes first keeps the second byte of each pair in range.
PsdResult<LayerGroups> layer_groups(std::span<const std::uint8_t> data) {
  if (data.size() % 2 == 1)
    return std::unexpected(PsdError::invalid("layer group info has odd length"));
  LayerGroups groups;
  groups.ids.reserve(data.size() / 2);
  for (std::size_t i = 0; i < data.size(); i += 2)
    groups.ids.push_back(static_cast<std::uint16_t>((data[i] << 8) | data[i + 1]));
  return groups;
}

} // namespace

PsdResult<VersionInfo> read_version_info(std::span<const std::uint8_t> data) {
  // This check and the next guarantee five bytes, which is why the first two reads below are
  // dereferenced untested. With one byte present, the error asks for 3 more.
  if (data.size() <= 3)
    return std::unexpected(PsdError::eof(0, 4 - data.size()));
  if (data.size() == 4)
    return std::unexpected(PsdError::eof(4, 1));
  PsdCursor cursor(data);
  VersionInfo info;
  info.version = *cursor.read_u32();
  info.has_real_merged_data = *cursor.read_u8() != 0;
  auto writer = read_unicode_string(cursor);
  if (!writer)
    return fail(writer);
  auto reader = read_unicode_string(cursor);
  if (!reader)
    return fail(reader);
  auto file_version = cursor.read_u32();
  if (!file_version)
    return fail(file_version);
  info.writer_name = std::move(*writer);
  info.reader_name = std::move(*reader);
  info.file_version = *file_version;
  return info;
}

PsdResult<std::optional<ResourceView>> decode_image_resource(const ImageResource &resource) {
  const std::span<const std::uint8_t> data = resource.data;
  // Moves a parsed value into the view variant and passes an error through unchanged, whatever the
  // parser's result type.
  const auto wrap = [](auto result) -> PsdResult<std::optional<ResourceView>> {
    if (!result)
      return std::unexpected(std::move(result.error()));
    return ResourceView(std::move(*result));
  };
  switch (resource.id) {
  case 1005:
    return wrap(read_resolution_info(data));
  case 1024: {
    PsdCursor cursor(data);
    auto target = cursor.read_u16();
    if (!target)
      return fail(target);
    return ResourceView(LayerState{*target});
  }
  case 1026:
    return wrap(layer_groups(data));
  case 1037:
  // Both ids carry one signed 32-bit number, so only the id decides which view is built.
  case 1049: {
    auto degrees = signed_value(data);
    if (!degrees)
      return fail(degrees);
    return resource.id == 1037 ? ResourceView(GlobalAngle{*degrees})
                               : ResourceView(GlobalAltitude{*degrees});
  }
  case 1057:
    return wrap(read_version_info(data));
  case 1033:
  case 1036:
  case 1039:
  case 1058:
  case 1060:
    return ResourceView(ResourceBytes{resource.id, data});
  // An id without a view counts as success, not as an error.
  default:
    return std::optional<ResourceView>{};
  }
}

} // namespace psd
