#pragma once
// Small PSD models for the container tests: a layer record with the common parts filled and a
// whole file around a list of records.

#include "psd/psd_file.hpp"
#include "psd/psd_layer_blocks.hpp"
#include "psd/psd_layer_info.hpp"

#include <string>

namespace psd_test {

inline psd::ChannelInfo raw_channel(std::int16_t id, std::vector<std::uint8_t> samples) {
  return {id, psd::Compression::of(psd::Compression::Kind::Raw), std::move(samples)};
}

// A 2 x 1 layer at (1, 1) with raw channels -1, 0, 1, 2.
inline psd::LayerRecord small_record(const std::string &name) {
  psd::LayerRecord record;
  record.rect = {1, 1, 2, 3};
  for (std::int16_t id = -1; id < 3; ++id)
    record.channels.push_back(raw_channel(id, {std::uint8_t(10 + id), std::uint8_t(20 + id)}));
  record.name.assign(name.begin(), name.end());
  record.blending_ranges = psd::default_blending_ranges(3);
  record.blocks.push_back(psd::make_luni_block(name));
  return record;
}

inline psd::PsdFile file_of(std::vector<psd::LayerRecord> records, std::uint16_t depth = 8) {
  psd::PsdFile file;
  file.header = {false, 3, 4, 4, depth, psd::PsdColorMode::of(psd::PsdColorMode::Kind::Rgb), {}};
  if (!records.empty())
    file.layer_info = psd::LayerInfo{std::move(records), std::nullopt, false};
  file.merged_image.compression = psd::Compression::of(psd::Compression::Kind::Raw);
  file.merged_image.data.assign(std::size_t{3} * 4 * 4 * (depth / 8), 0x7F);
  return file;
}

} // namespace psd_test
