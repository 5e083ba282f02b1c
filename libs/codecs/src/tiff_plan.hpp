#pragma once
// The decode plan of one TIFF page: everything the chunk decoder needs, settled before any
// chunk is read and shared read-only by the workers.

#include "codecs/image_format.hpp"
#include "codecs/patched_reader.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace codecs::detail {

enum class TiffSampleKind : std::uint8_t { SubByte, U8, U16, U32, U64, F16, F32, F64 };

int decoded_sample_bytes(TiffSampleKind k);

struct TiffPlan {
  std::uint32_t width = 0, height = 0;
  std::uint32_t chunk_width = 0, chunk_height = 0;
  std::uint32_t across = 0, down = 0;
  std::uint64_t per_plane = 0;
  bool tiled = false;
  bool planar = false;
  int planes = 1;
  int delivered = 1;
  int samples_per_pixel = 1;
  TiffSampleKind kind = TiffSampleKind::U8;
  int bits = 8;
  ChannelLayout layout = ChannelLayout::Gray;
  SampleType sample_type = SampleType::U8;
  std::vector<std::array<std::uint16_t, 3>> palette;
  int alpha_index = -1;
  bool invert = false;
  bool associated_alpha = false;
  std::uint64_t scratch_limit = 0;
  std::uint64_t max_alloc = 0;
  std::size_t row_bytes = 0;      // output row
  std::vector<BytePatch> patches; // the view the decoder reads the file through
  std::vector<std::uint64_t> chunk_offsets;
  std::vector<std::uint64_t> chunk_sizes;
};

} // namespace codecs::detail
