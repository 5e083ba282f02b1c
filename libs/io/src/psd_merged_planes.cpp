/*
 * Composites the document in horizontal bands and spreads each band's pixels over separate colour
 * and alpha planes in one buffer. render_merged_planes first fills a Conversion with all that
 * stays constant during the run, then renders a band, scans its alpha for the two flags and has
 * parallel workers call convert_pixel on disjoint index ranges. The workers share the buffer
 * without locks because no two pixels write the same bytes.
 */
#include "psd_merged_planes.hpp"

#include "io/psd_channel_planes.hpp"

#include "base/parallel.hpp"
#include "color/mode_conversion.hpp"
#include "color/profile_context.hpp"
#include "compose/render_context_state.hpp"
#include "compose/render_driver.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace io {
namespace {

constexpr std::uint64_t kBandPixels = 8388608;
constexpr std::int64_t kPixelGrain = 1 << 15;
// Brings a 16-bit sample of 32896 (128 * 257) down to 32768 (128 * 256).
constexpr float kLabAbToFile = 256.0F / 257.0F;

// Rounds up to a multiple of 256 rows, so a band may exceed kBandPixels: width 4000 gives 2097
// rows, raised to 2304. Width 0 would divide by zero; the caller returns before that.
std::int64_t band_rows(std::uint64_t width) {
  if (width > kBandPixels)
    return 256;
  return static_cast<std::int64_t>((kBandPixels / width + 255) / 256 * 256);
}

// Tells whether alpha reaches the format's highest value once stored. In 8 bits 0.999 becomes 255
// and counts as opaque, 0.998 becomes 254 and does not; a float must be exactly 1.
bool quantises_opaque(float a, color::SampleFormat sample) {
  switch (sample) {
  case color::SampleFormat::U8:
    return std::round(std::clamp(a, 0.0F, 1.0F) * 255.0F) == 255.0F;
  case color::SampleFormat::U16:
    return std::trunc(std::clamp(a, 0.0F, 1.0F) * 65535.0F + 0.5F) == 65535.0F;
  case color::SampleFormat::F32:
    break;
  }
  return a == 1.0F;
}

struct Conversion {
  color::PixelFormat format;
  std::size_t colour = 3;
  std::size_t sample_bytes = 1;
  std::size_t plane_bytes = 0;
  bool invert = false;
  bool matte = false;
  bool lab16 = false;
  std::array<float, 5> matte_colour{};
  color::ProfileContextPtr cmyk_context;
};

void convert_pixel(const Conversion &c, const compose::Pixel &pixel, std::uint8_t *data,
                   std::size_t index) {
  std::array<float, 5> values{};
  color::rgb_to_pixel_values_into(c.format, {pixel[0], pixel[1], pixel[2], pixel[3]},
                                  values.data());
  const float a = values[c.colour];
  for (std::size_t i = 0; i <= c.colour; ++i) {
    float v = values[i];
    if (i < c.colour) {
      // Matting comes before inversion because matte_colour is not inverted: a = 0.25, v = 0 and a
      // matte of 1 give 0.75, which inversion then turns into 0.25.
      if (c.matte)
        v = (1 - a) * c.matte_colour[i] + v * a;
      if (c.invert)
        v = 1 - v;
      if (c.lab16 && (i == 1 || i == 2))
        v *= kLabAbToFile;
    }
    store_psd_sample(v, c.format.sample, data + i * c.plane_bytes + index * c.sample_bytes);
  }
}

} // namespace

MergedPlanes render_merged_planes(const doc::Document &document, const color::PixelFormat &format,
                                  bool invert_colour, bool matte_white,
                                  const ProgressToken &progress) {
  const std::uint64_t width = document.size.width;
  const std::uint64_t height = document.size.height;
  Conversion c;
  c.format = format;
  c.colour = format.color_channels();
  c.sample_bytes = format.bytes_per_sample();
  c.plane_bytes = width * height * c.sample_bytes;
  c.invert = invert_colour;
  c.matte = matte_white;
  c.lab16 = format.mode == color::ColorMode::Lab && format.sample == color::SampleFormat::U16;
  c.cmyk_context = compose::document_color_context(document);
  color::with_thread_cmyk_transform(c.cmyk_context, [&] {
    color::rgb_to_pixel_values_into(format, {1, 1, 1, 1}, c.matte_colour.data());
  });
  MergedPlanes merged;
  merged.data.assign((c.colour + 1) * c.plane_bytes, 0);
  if (width == 0 || height == 0)
    return merged;
  auto context = compose::new_render_context(document);
  const std::int64_t rows = band_rows(width);
  for (std::int64_t y0 = 0; y0 < static_cast<std::int64_t>(height); y0 += rows) {
    const std::int64_t y1 = std::min<std::int64_t>(y0 + rows, static_cast<std::int64_t>(height));
    const geom::IntRect rect{0, static_cast<std::int32_t>(y0), static_cast<std::int32_t>(width),
                             static_cast<std::int32_t>(y1)};
    const compose::RgbaImage band = compose::render_core(document, rect, 256, *context);
    // The band just rendered is dropped, so its rows stay zero and the flags describe earlier
    // bands only.
    if (progress.cancelled())
      return merged;
    for (const compose::Pixel &p : band.pixels) {
      merged.needs_alpha = merged.needs_alpha || !quantises_opaque(p[3], format.sample);
      merged.partial_alpha = merged.partial_alpha || p[3] < 1.0F;
    }
    const std::size_t first = static_cast<std::size_t>(y0) * width;
    (void)base::parallel_bands(0, static_cast<std::int64_t>(band.pixels.size()), kPixelGrain,
                               [&](std::int64_t begin, std::int64_t end) {
                                 // Pixels must be converted under the same CMYK context as
                                 // matte_colour, so every range sets it for the thread it runs on.
                                 color::ThreadCmykScope scope(c.cmyk_context);
                                 for (auto i = static_cast<std::size_t>(begin);
                                      i < static_cast<std::size_t>(end); ++i)
                                   convert_pixel(c, band.pixels[i], merged.data.data(), first + i);
                               });
    progress.report(static_cast<float>(y1) / static_cast<float>(height));
  }
  return merged;
}

} // namespace io
