// links: engine codecs
// The open body on a 4096 x 4096 file held in memory: an 8-bit RGB PPM (decode, conversion to
// the layer's RGBA in strips, layer preparation) and an 8-bit RGBA PNG (written straight into
// the layer), against the decode alone, so that the cost of building the document shows apart.

#include "engine/file_open.hpp"

#include "codecs/decode_bytes.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t kSide = 4096;

std::shared_ptr<const std::vector<std::uint8_t>> file_bytes(codecs::ImageFormat format,
                                                            codecs::ChannelLayout layout) {
  const std::size_t channels = static_cast<std::size_t>(codecs::channel_count(layout));
  std::vector<std::uint8_t> samples(std::size_t{kSide} * kSide * channels);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 12));
  auto image =
      codecs::new_flat_image(kSide, kSide, layout, {codecs::SampleType::U8, std::move(samples)});
  codecs::SaveOptions options;
  options.png_compression = 1;
  auto bytes = codecs::save_image(*image, format, options);
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
}

void open_body(benchmark::State &state, codecs::ImageFormat format, codecs::ChannelLayout layout) {
  const auto bytes = file_bytes(format, layout);
  const engine::JobControl control{[] { return false; }, {}};
  for (auto _ : state) {
    auto opened = engine::open_file_job_body("bench", bytes, 100, control);
    benchmark::DoNotOptimize(opened);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kSide} * kSide);
}

void decode_only(benchmark::State &state, codecs::ImageFormat format,
                 codecs::ChannelLayout layout) {
  const auto bytes = file_bytes(format, layout);
  for (auto _ : state) {
    auto image = codecs::decode_bytes(*bytes);
    benchmark::DoNotOptimize(image);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kSide} * kSide);
}

BENCHMARK_CAPTURE(open_body, ppm_rgb8, codecs::ImageFormat::Pnm, codecs::ChannelLayout::Rgb)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_only, ppm_rgb8, codecs::ImageFormat::Pnm, codecs::ChannelLayout::Rgb)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(open_body, png_rgba8, codecs::ImageFormat::Png, codecs::ChannelLayout::Rgba)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_only, png_rgba8, codecs::ImageFormat::Png, codecs::ChannelLayout::Rgba)
    ->Unit(benchmark::kMillisecond);

} // namespace
