#pragma once
// Typed views of the image resources a reader of PSD files needs: resolution (1005), target
// layer (1024), layer link groups (1026), thumbnails (1033, 1036), global light angle and
// altitude (1037, 1049), the ICC profile (1039), the version record (1057), EXIF (1058) and
// XMP (1060). Views that keep bytes borrow them from the resource. A resource that does not
// decode fails alone; callers choose what that means.

#include "psd/cursor.hpp"
#include "psd/psd_file.hpp"
#include "psd/psd_sections.hpp"

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace psd {

struct VersionInfo {
  std::uint32_t version = 0;
  bool has_real_merged_data = false;
  std::u16string writer_name; // as stored
  std::u16string reader_name;
  std::uint32_t file_version = 0;
};

struct LayerState {
  std::uint16_t target_layer = 0;
};
struct LayerGroups {
  std::vector<std::uint16_t> ids; // one per layer record
};
struct GlobalAngle {
  std::int32_t degrees = 0;
};
struct GlobalAltitude {
  std::int32_t degrees = 0;
};
struct ResourceBytes {
  std::uint16_t id = 0; // 1033 / 1036 thumbnail, 1039 ICC profile, 1058 EXIF, 1060 XMP
  std::span<const std::uint8_t> data;
};

using ResourceView = std::variant<ResolutionInfo, LayerState, LayerGroups, GlobalAngle,
                                  GlobalAltitude, VersionInfo, ResourceBytes>;

// None for ids outside the list above.
[[nodiscard]] PsdResult<std::optional<ResourceView>>
decode_image_resource(const ImageResource &resource);

[[nodiscard]] PsdResult<VersionInfo> read_version_info(std::span<const std::uint8_t> data);

} // namespace psd
