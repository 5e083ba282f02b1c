#pragma once
// The channels of one layer record: the layer's pixels over their painted bounds as the
// transparency and colour channels (-1, 0 .. n-1), its layer mask as mask data and channel -2,
// each channel compressed (RLE for 8 and 16 bits, ZIP with prediction for 32, raw when empty or
// when the encoder refuses it).

#include "psd_export_context.hpp"

#include "io/psd_channel_planes.hpp"

#include <optional>
#include <string>
#include <vector>

namespace io {

struct LayerChannels {
  std::vector<psd::ChannelInfo> channels;
  psd::PsdRect rect;
  std::vector<std::string> warnings;
};

LayerChannels layer_pixel_channels(const PsdExportContext &context, const std::string &name,
                                   const raster::Surface *source);

struct LayerMaskData {
  psd::MaskBlock mask;
  std::optional<psd::ChannelInfo> channel;
};
LayerMaskData layer_mask_data(const PsdExportContext &context, const doc::Layer &layer);

// Entries -1, 0 .. n-1 without data, as empty layers and divider records carry.
std::vector<psd::ChannelInfo> empty_layer_channels(const PsdExportContext &context);

// A fraction 0..1 (opacity, density) as a byte, halves away from zero; NaN is 0.
std::uint8_t fraction_byte(float value);

psd::ChannelInfo encode_channel(color::SampleFormat sample, bool psb, std::int16_t id,
                                const Plane &plane, std::uint64_t width, std::uint64_t height);

} // namespace io
