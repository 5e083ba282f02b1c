#include "codecs/exr_read.hpp"

#include "exr_stream.hpp"
#include "exr_support.hpp"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfDeepFrameBuffer.h>
#include <OpenEXR/ImfDeepScanLineInputPart.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfMultiPartInputFile.h>

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <limits>

namespace codecs {
namespace {

std::int32_t saturating_add(std::int32_t a, std::int64_t b) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{a} + b, INT32_MIN, INT32_MAX));
}

void place_in_display_window(const Imath::Box2i &data, const Imath::Box2i &display,
                             const DecodeLimits &limits, ExrDeepPart &deep) {
  const std::int64_t dw =
      std::max<std::int64_t>(std::int64_t{display.max.x} - display.min.x + 1, 1);
  const std::int64_t dh =
      std::max<std::int64_t>(std::int64_t{display.max.y} - display.min.y + 1, 1);
  deep.display_width = static_cast<std::uint32_t>(std::min<std::int64_t>(dw, 0xFFFFFFFF));
  deep.display_height = static_cast<std::uint32_t>(std::min<std::int64_t>(dh, 0xFFFFFFFF));
  deep.placed = dw <= 32768 && dh <= 32768 &&
                check_decode_limits(limits, deep.display_width, deep.display_height, 4) &&
                data.min.x >= display.min.x && data.min.y >= display.min.y &&
                saturating_add(display.min.x, dw) >= saturating_add(data.min.x, deep.width) &&
                saturating_add(display.min.y, dh) >= saturating_add(data.min.y, deep.height);
  if (deep.placed) {
    deep.x_offset = static_cast<std::uint32_t>(data.min.x - display.min.x);
    deep.y_offset = static_cast<std::uint32_t>(data.min.y - display.min.y);
  }
}

CodecResult<ExrDeepPart> read_deep(Imf::DeepScanLineInputPart &part, const DecodeLimits &limits) {
  const Imf::Header &header = part.header();
  const Imath::Box2i data = header.dataWindow();
  ExrDeepPart deep;
  const std::int64_t w = std::int64_t{data.max.x} - data.min.x + 1;
  const std::int64_t h = std::int64_t{data.max.y} - data.min.y + 1;
  if (w <= 0 || h <= 0)
    return fail(detail::exr_malformed("the data window is empty"));
  if (w > 0xFFFFFFFF || h > 0xFFFFFFFF)
    return fail(detail::exr_malformed("the data window is too large"));
  deep.width = static_cast<std::uint32_t>(w);
  deep.height = static_cast<std::uint32_t>(h);
  std::size_t channel_count = 0;
  for (auto it = header.channels().begin(); it != header.channels().end(); ++it)
    ++channel_count;
  if (auto ok = check_decode_limits(limits, deep.width, deep.height,
                                    4 * std::max<std::size_t>(channel_count, 1));
      !ok)
    return fail(ok.error());
  place_in_display_window(data, header.displayWindow(), limits, deep);

  const std::size_t pixels = std::size_t{deep.width} * deep.height;
  std::vector<unsigned int> counts(pixels);
  const std::ptrdiff_t origin = std::ptrdiff_t{data.min.x} + std::ptrdiff_t{data.min.y} * w;
  Imf::DeepFrameBuffer frame;
  frame.insertSampleCountSlice(Imf::Slice(Imf::UINT,
                                          reinterpret_cast<char *>(counts.data() - origin),
                                          sizeof(unsigned int), sizeof(unsigned int) * deep.width));
  // One pointer per pixel and channel into that channel's sample list, filled once the counts
  // are known; the frame buffer refers to these arrays.
  std::vector<std::vector<float *>> pointers;
  for (auto it = header.channels().begin(); it != header.channels().end(); ++it) {
    deep.channels.push_back({detail::latin1_to_utf8(it.name()), {}});
    std::vector<float *> &ptrs = pointers.emplace_back(pixels);
    frame.insert(it.name(),
                 Imf::DeepSlice(Imf::FLOAT, reinterpret_cast<char *>(ptrs.data() - origin),
                                sizeof(float *), sizeof(float *) * deep.width, sizeof(float)));
  }
  part.setFrameBuffer(frame);
  part.readPixelSampleCounts(data.min.y, data.max.y);

  deep.offsets.resize(pixels + 1);
  for (std::size_t p = 0; p < pixels; ++p)
    if (__builtin_add_overflow(deep.offsets[p], counts[p], &deep.offsets[p + 1]))
      return fail(detail::exr_malformed("the total sample count overflows"));
  const std::uint64_t total = deep.offsets.back();
  std::uint64_t memory = 0;
  if (__builtin_mul_overflow(total, std::max<std::uint64_t>(channel_count, 1) * 4, &memory))
    return fail(detail::exr_malformed("the sample buffer size overflows"));
  if (memory > limits.max_alloc)
    return fail(CodecError::limit(fmt::format("deep samples need {} bytes, exceeding max_alloc {}",
                                              memory, limits.max_alloc)));
  for (std::size_t c = 0; c < deep.channels.size(); ++c) {
    std::vector<float> &samples = deep.channels[c].samples;
    samples.resize(static_cast<std::size_t>(total));
    for (std::size_t p = 0; p < pixels; ++p)
      pointers[c][p] = samples.data() + deep.offsets[p];
  }
  part.readPixels(data.min.y, data.max.y);
  return deep;
}

} // namespace

CodecResult<ExrDeepPart> read_exr_deep_part(const ExrHeaders &headers, Bytes bytes,
                                            const DecodeLimits &limits) {
  const auto it = std::find_if(headers.parts.begin(), headers.parts.end(),
                               [](const ExrPartInfo &p) { return p.deep; });
  if (it == headers.parts.end())
    return fail(detail::exr_unsupported("the file has no deep part"));
  if (it->tiled)
    return fail(detail::exr_unsupported("deep tiles are not supported"));
  if (auto ok = detail::exr_check_header_section(bytes); !ok)
    return fail(ok.error());
  try {
    detail::ExrMemoryStream stream(bytes);
    Imf::MultiPartInputFile file(stream);
    Imf::DeepScanLineInputPart part(file, static_cast<int>(it->index));
    return read_deep(part, limits);
  } catch (const std::exception &e) {
    return fail(detail::exr_exception(e));
  }
}

} // namespace codecs
