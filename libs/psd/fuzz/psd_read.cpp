// PSD and PSB files come from anywhere: reading one, decoding its merged image and every layer
// channel, and writing the model back must fail cleanly (or succeed) on every input.

#include "psd/psd_read.hpp"
#include "psd/psd_layer_info.hpp"
#include "psd/psd_merged.hpp"
#include "psd/psd_write.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  auto file = psd::read_psd_file(std::span(data, size));
  if (!file)
    return 0;
  (void)psd::merged_to_rgba8(*file);
  if (file->layer_info)
    for (const psd::LayerRecord &record : file->layer_info->layers)
      for (const psd::ChannelInfo &channel : record.channels)
        (void)psd::channel_rect(record, channel.id, file->header.depth, file->header.is_psb);
  (void)psd::write_psd_file(*file);
  return 0;
}
