#pragma once
// The image resources and global blocks of a PSD export: resolution, global light, the colour
// profile, the names of the extra channels, XMP and EXIF metadata, the resources and global
// blocks the document kept from the file it was opened from, and the version record last.

#include "doc/document.hpp"
#include "psd/psd_file.hpp"

#include <optional>
#include <string>
#include <vector>

namespace io {

struct ResourceFacts {
  std::vector<std::string> channel_names; // "Transparency" first when stored, then the extras
  std::optional<std::uint16_t> quick_mask_channel;  // its merged channel index when stored
  std::vector<const doc::Channel *> extra_channels; // stored after the colour channels
  bool transparency = false;                        // the merged image has a transparency channel
  bool has_real_merged_data = true;
};

std::vector<psd::ImageResource> export_image_resources(const doc::Document &document,
                                                       const ResourceFacts &facts);

std::vector<psd::TaggedBlock> export_global_blocks(const doc::Document &document);

// Resource 1057: version 1, the merged-data flag, writer and reader names, file version 1.
psd::ImageResource version_info_resource(bool has_real_merged_data);

// Resource 1026 of the layers' link groups, one u16 per record in record order (0 for none,
// ids beyond 1..65535 renumbered in the order met); none when no record is linked.
std::optional<psd::Bytes> link_groups_resource(const std::vector<doc::Layer> &layers);

} // namespace io
