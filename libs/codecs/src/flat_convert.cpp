// Layout and sample-type conversion of flat images. Integer paths stay byte-wise; only colour
// family changes and float sample types go through 32-bit floats.

#include "codecs/flat_image.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace codecs {
namespace {

constexpr std::array<std::uint8_t, 4> opaque_bytes(SampleType t) {
  switch (t) {
  case SampleType::U8:
    return {0xFF, 0, 0, 0};
  case SampleType::U16:
    return {0xFF, 0xFF, 0, 0};
  case SampleType::F16:
    return {0x00, 0x3C, 0, 0};
  case SampleType::F32:
    return {0x00, 0x00, 0x80, 0x3F};
  }
  return {};
}

FlatImage shell_like(const FlatImage &src, ChannelLayout layout, SampleType type) {
  FlatImage out;
  out.metadata = clone_metadata(src.metadata);
  out.warnings = src.warnings;
  if (color_family(src.layout) == color_family(layout))
    out.icc = src.icc;
  out.width = src.width;
  out.height = src.height;
  out.layout = layout;
  out.sample_type = type;
  return out;
}

std::size_t pixel_count(const FlatImage &src) {
  const std::size_t bpp = src.bytes_per_pixel();
  return bpp == 0 ? 0 : src.samples.size() / bpp;
}

// Pixels per band when a whole image is copied on the pool.
constexpr std::int64_t kBandPixels = 1 << 16;

// The colour bytes of every pixel copied across, with `Alpha` opaque alpha bytes added after
// them (Add) or the source's alpha bytes dropped; fixed lengths, so each pixel is a few moves.
template <std::size_t Colour, std::size_t Alpha, bool Add>
void reshape_pixels(const std::uint8_t *s, std::uint8_t *d, std::size_t n,
                    const std::array<std::uint8_t, 4> &opaque) noexcept {
  constexpr std::size_t in = Add ? Colour : Colour + Alpha, out = Add ? Colour + Alpha : Colour;
  for (std::size_t i = 0; i < n; ++i, s += in, d += out) {
    std::memcpy(d, s, Colour);
    if constexpr (Add)
      std::memcpy(d + Colour, opaque.data(), Alpha);
  }
}

template <bool Add>
void reshape_band(std::size_t colour, std::size_t sample, const std::uint8_t *s, std::uint8_t *d,
                  std::size_t n, const std::array<std::uint8_t, 4> &opaque) noexcept {
  const auto run = [&]<std::size_t Channels, std::size_t Sample>() {
    reshape_pixels<Channels * Sample, Sample, Add>(s, d, n, opaque);
  };
  if (colour == 1)
    sample == 1   ? run.template operator()<1, 1>()
    : sample == 2 ? run.template operator()<1, 2>()
                  : run.template operator()<1, 4>();
  else
    sample == 1   ? run.template operator()<3, 1>()
    : sample == 2 ? run.template operator()<3, 2>()
                  : run.template operator()<3, 4>();
}

// Grey or RGB with an alpha channel added (Add) or taken away, the sample type kept: the step
// between a decoded file and a document, in bands on the pool.
template <bool Add> void reshape_alpha(const FlatImage &src, FlatImage &out) {
  const std::size_t n = pixel_count(src);
  const std::size_t sb = bytes_per_sample(src.sample_type);
  const std::size_t colour = static_cast<std::size_t>(channel_count(Add ? src.layout : out.layout));
  const std::size_t in = src.bytes_per_pixel(), px = out.bytes_per_pixel();
  const auto opaque = opaque_bytes(src.sample_type);
  out.samples.resize(n * px);
  const std::uint8_t *s = src.samples.data();
  std::uint8_t *d = out.samples.data();
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(0, static_cast<std::int64_t>(n), kBandPixels,
                             [&](std::int64_t begin, std::int64_t end) {
                               const auto b = static_cast<std::size_t>(begin);
                               reshape_band<Add>(colour, sb, s + b * in, d + b * px,
                                                 static_cast<std::size_t>(end - begin), opaque);
                             });
}

bool grey_or_rgb(ChannelLayout layout) {
  return color_family(layout) == ColorFamily::Gray || color_family(layout) == ColorFamily::Rgb;
}

void add_alpha(const FlatImage &src, FlatImage &out) {
  if (grey_or_rgb(src.layout)) {
    reshape_alpha<true>(src, out);
    return;
  }
  const std::size_t n = pixel_count(src);
  const std::size_t in_px = src.bytes_per_pixel();
  const std::size_t sb = bytes_per_sample(src.sample_type);
  const auto opaque = opaque_bytes(src.sample_type);
  out.samples.resize(n * (in_px + sb));
  std::uint8_t *d = out.samples.data();
  const std::uint8_t *s = src.samples.data();
  for (std::size_t i = 0; i < n; ++i) {
    std::memcpy(d, s, in_px);
    std::memcpy(d + in_px, opaque.data(), sb);
    d += in_px + sb;
    s += in_px;
  }
}

std::uint16_t read_int(const std::uint8_t *p, SampleType t) {
  return t == SampleType::U8 ? p[0] : static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
void write_int(std::uint8_t *p, SampleType t, std::uint16_t v) {
  if (t == SampleType::U8) {
    p[0] = static_cast<std::uint8_t>(v);
  } else {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
  }
}
std::uint16_t convert_int(std::uint16_t v, SampleType from, SampleType to) {
  if (from == to)
    return v;
  if (from == SampleType::U16)
    return static_cast<std::uint16_t>((std::uint32_t{v} * 65281u + 8355968u) >> 24);
  return static_cast<std::uint16_t>(v * 257u);
}

void integer_path(const FlatImage &src, FlatImage &out) {
  const std::size_t n = pixel_count(src);
  const int src_ch = channel_count(src.layout), dst_ch = channel_count(out.layout);
  const int src_colour = src_ch - (has_alpha(src.layout) ? 1 : 0);
  const int dst_colour = dst_ch - (has_alpha(out.layout) ? 1 : 0);
  const int sb = bytes_per_sample(src.sample_type), db = bytes_per_sample(out.sample_type);
  const std::uint16_t opaque = out.sample_type == SampleType::U8 ? 255 : 65535;
  out.samples.resize(n * dst_ch * db);
  const std::uint8_t *s = src.samples.data();
  std::uint8_t *d = out.samples.data();
  for (std::size_t i = 0; i < n; ++i) {
    for (int c = 0; c < dst_colour; ++c) {
      const int from = src_colour == 1 ? 0 : std::min(c, src_colour - 1);
      write_int(
          d + c * db, out.sample_type,
          convert_int(read_int(s + from * sb, src.sample_type), src.sample_type, out.sample_type));
    }
    if (has_alpha(out.layout)) {
      const std::uint16_t a = has_alpha(src.layout)
                                  ? convert_int(read_int(s + src_colour * sb, src.sample_type),
                                                src.sample_type, out.sample_type)
                                  : opaque;
      write_int(d + dst_colour * db, out.sample_type, a);
    }
    s += src_ch * sb;
    d += dst_ch * db;
  }
}

float srgb_encode(float c) {
  return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}
float srgb_decode(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

std::array<float, 3> to_rgb(ColorFamily family, const float *c) {
  switch (family) {
  case ColorFamily::Gray:
    return {c[0], c[0], c[0]};
  case ColorFamily::Rgb:
    return {c[0], c[1], c[2]};
  case ColorFamily::Cmyk: {
    const float k = 1 - c[3];
    return {(1 - c[0]) * k, (1 - c[1]) * k, (1 - c[2]) * k};
  }
  case ColorFamily::Lab: {
    const float L = 100 * c[0], a = 255 * c[1] - 128, b = 255 * c[2] - 128;
    const float fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    auto g = [](float t) { return t > 0.20689656f ? t * t * t : (t - 0.13793103f) * 0.12841855f; };
    const float X = 0.96422f * g(fx), Y = g(fy), Z = 0.82521f * g(fz);
    const float r = 3.133856f * X - 1.616867f * Y - 0.490615f * Z;
    const float gg = -0.978768f * X + 1.916142f * Y + 0.033454f * Z;
    const float bb = 0.071945f * X - 0.228991f * Y + 1.405243f * Z;
    return {srgb_encode(std::clamp(r, 0.0f, 1.0f)), srgb_encode(std::clamp(gg, 0.0f, 1.0f)),
            srgb_encode(std::clamp(bb, 0.0f, 1.0f))};
  }
  }
  return {};
}

void from_rgb(ColorFamily family, const std::array<float, 3> &rgb, float *out) {
  const float R = rgb[0], G = rgb[1], B = rgb[2];
  switch (family) {
  case ColorFamily::Gray:
    out[0] = 0.2126f * R + 0.7152f * G + 0.0722f * B;
    return;
  case ColorFamily::Rgb:
    out[0] = R, out[1] = G, out[2] = B;
    return;
  case ColorFamily::Cmyk: {
    const float k = 1 - std::max({R, G, B});
    if (k >= 1) {
      out[0] = out[1] = out[2] = 0, out[3] = 1;
      return;
    }
    out[0] = (1 - R - k) / (1 - k), out[1] = (1 - G - k) / (1 - k), out[2] = (1 - B - k) / (1 - k);
    out[3] = k;
    return;
  }
  case ColorFamily::Lab: {
    const float r = srgb_decode(std::clamp(R, 0.0f, 1.0f));
    const float g = srgb_decode(std::clamp(G, 0.0f, 1.0f));
    const float b = srgb_decode(std::clamp(B, 0.0f, 1.0f));
    const float X = (0.436074f * r + 0.385064f * g + 0.143080f * b) / 0.96422f;
    const float Y = 0.222504f * r + 0.716878f * g + 0.060618f * b;
    const float Z = (0.013932f * r + 0.097104f * g + 0.714173f * b) / 0.82521f;
    auto f = [](float t) {
      return t > 0.008856453f ? std::cbrt(t) : t / 0.12841855f + 0.13793103f;
    };
    out[0] = std::clamp((116 * f(Y) - 16) / 100, 0.0f, 1.0f);
    out[1] = std::clamp((500 * (f(X) - f(Y)) + 128) / 255, 0.0f, 1.0f);
    out[2] = std::clamp((200 * (f(Y) - f(Z)) + 128) / 255, 0.0f, 1.0f);
    return;
  }
  }
}

void float_path(const FlatImage &src, FlatImage &out) {
  const std::size_t n = pixel_count(src);
  const int src_ch = channel_count(src.layout), dst_ch = channel_count(out.layout);
  const int src_colour = src_ch - (has_alpha(src.layout) ? 1 : 0);
  const int dst_colour = dst_ch - (has_alpha(out.layout) ? 1 : 0);
  const ColorFamily sf = color_family(src.layout), df = color_family(out.layout);
  std::vector<float> in = samples_to_f32(src);
  std::vector<float> dst(n * dst_ch);
  for (std::size_t i = 0; i < n; ++i) {
    const float *s = in.data() + i * src_ch;
    float *d = dst.data() + i * dst_ch;
    const float alpha = has_alpha(src.layout) ? s[src_colour] : 1.0f;
    if (sf == df)
      std::copy(s, s + dst_colour, d);
    else
      from_rgb(df, to_rgb(sf, s), d);
    if (has_alpha(out.layout))
      d[dst_colour] = alpha;
  }
  out.samples = f32_to_sample_bytes(dst, out.sample_type);
}

} // namespace

FlatImage convert_flat_image(const FlatImage &src, ChannelLayout layout, SampleType type) {
  FlatImage out = shell_like(src, layout, type);
  const bool same_family = color_family(src.layout) == color_family(layout);
  if (src.layout == layout && src.sample_type == type) {
    out.samples = src.samples;
  } else if (src.sample_type == type && !has_alpha(src.layout) &&
             layout == with_alpha(src.layout)) {
    add_alpha(src, out);
  } else if (is_integer(type) && src.sample_type == type && has_alpha(src.layout) &&
             layout == without_alpha(src.layout) && grey_or_rgb(layout)) {
    reshape_alpha<false>(src, out); // the integer path's bytes, a pixel at a time
  } else if (is_integer(src.sample_type) && is_integer(type) &&
             (same_family || (color_family(src.layout) == ColorFamily::Gray &&
                              color_family(layout) == ColorFamily::Rgb))) {
    integer_path(src, out);
  } else {
    float_path(src, out); // same layout with a float type on either side also lands here
  }
  return out;
}

} // namespace codecs
