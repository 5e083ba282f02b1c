#pragma once
// Test images and libwebp-side checks for the VP8 encoder tests.

#include "codecs/vp8_encoder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>
#include <webp/decode.h>

namespace codecs::vp8_testing {

struct Rgb {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels; // interleaved RGB
};

// Photo: smooth shading, edges and fine grain together, the mix a camera image has.
enum class Pattern { Gradient, Noise, Shapes, Flat, Photo };

inline Rgb make_image(Pattern p, std::uint32_t w, std::uint32_t h, std::uint32_t seed = 7) {
  Rgb img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 3)};
  std::mt19937 rng(seed);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t *px = &img.pixels[(std::size_t{y} * w + x) * 3];
      switch (p) {
      case Pattern::Gradient:
        px[0] = static_cast<std::uint8_t>(255 * x / std::max(1u, w - 1));
        px[1] = static_cast<std::uint8_t>(255 * y / std::max(1u, h - 1));
        px[2] = static_cast<std::uint8_t>((x + y) * 2);
        break;
      case Pattern::Noise:
        for (int c = 0; c < 3; ++c)
          px[c] = static_cast<std::uint8_t>(rng());
        break;
      case Pattern::Shapes: {
        const int dx = static_cast<int>(x) - static_cast<int>(w / 2);
        const int dy = static_cast<int>(y) - static_cast<int>(h / 2);
        const bool disc = dx * dx + dy * dy < static_cast<int>(w * h / 10);
        const bool bar = (x / 8 + y / 8) % 3 == 0;
        px[0] = disc ? 230 : (bar ? 20 : 120);
        px[1] = disc ? 40 : (bar ? 200 : 110);
        px[2] = disc ? 60 : (bar ? 90 : 250);
        break;
      }
      case Pattern::Flat:
        px[0] = px[1] = px[2] = 128;
        break;
      case Pattern::Photo:
        for (int c = 0; c < 3; ++c) {
          const double shade = 128 + 80 * std::sin(x * 0.05 * (c + 1)) * std::cos(y * 0.07);
          const double edge = (x / 24 + y / 20) % 2 ? 25 : -25;
          const double grain = static_cast<double>(rng() % 13) - 6;
          px[c] = static_cast<std::uint8_t>(std::clamp(shade + edge + grain, 0.0, 255.0));
        }
        break;
      }
    }
  return img;
}

// A RIFF/WEBP file holding the frame alone.
// The decoder side of the boolean coder, to read back what the encoder wrote.
class BoolReader {
public:
  explicit BoolReader(const std::vector<std::uint8_t> &bytes) : bytes_(bytes) {
    value_ = (next() << 8) | next();
  }
  bool read(std::uint8_t prob) {
    const std::uint32_t split = 1 + (((range_ - 1) * prob) >> 8);
    const std::uint32_t big = split << 8;
    bool bit = false;
    if (value_ >= big) {
      bit = true;
      range_ -= split;
      value_ -= big;
    } else {
      range_ = split;
    }
    while (range_ < 128) {
      value_ <<= 1;
      range_ <<= 1;
      if (++bit_count_ == 8) {
        bit_count_ = 0;
        value_ |= next();
      }
    }
    return bit;
  }

private:
  std::uint32_t next() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }
  const std::vector<std::uint8_t> &bytes_;
  std::size_t pos_ = 0;
  std::uint32_t value_ = 0, range_ = 255;
  int bit_count_ = 0;
};

inline std::vector<std::uint8_t> wrap_frame(const std::vector<std::uint8_t> &frame) {
  std::vector<std::uint8_t> body = {'W', 'E', 'B', 'P'};
  write_riff_chunk(body, "VP8 ", frame);
  std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F'};
  const auto n = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i)
    file.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

inline std::optional<std::vector<std::uint8_t>> libwebp_rgb(const std::vector<std::uint8_t> &file,
                                                            std::uint32_t w, std::uint32_t h) {
  int dw = 0, dh = 0;
  std::uint8_t *out = WebPDecodeRGB(file.data(), file.size(), &dw, &dh);
  if (!out)
    return std::nullopt;
  std::vector<std::uint8_t> rgb(out, out + std::size_t{w} * h * 3);
  WebPFree(out);
  if (static_cast<std::uint32_t>(dw) != w || static_cast<std::uint32_t>(dh) != h)
    return std::nullopt;
  return rgb;
}

// Planes of libwebp's decode of a frame, cropped to the image; unfiltered, the planes before
// the decoder's loop filter, which the encoder's reconstruction must equal.
struct DecodedYuv {
  std::vector<std::uint8_t> y, u, v;
};

inline DecodedYuv libwebp_yuv(const std::vector<std::uint8_t> &file, std::uint32_t w,
                              std::uint32_t h, bool filtered = true) {
  WebPDecoderConfig config;
  DecodedYuv out;
  if (!WebPInitDecoderConfig(&config))
    return out;
  config.options.bypass_filtering = filtered ? 0 : 1;
  config.output.colorspace = MODE_YUV;
  if (WebPDecode(file.data(), file.size(), &config) != VP8_STATUS_OK)
    return out;
  const WebPYUVABuffer &b = config.output.u.YUVA;
  const std::uint32_t cw = w - w / 2, ch = h - h / 2;
  for (std::uint32_t r = 0; r < h; ++r)
    out.y.insert(out.y.end(), b.y + r * b.y_stride, b.y + r * b.y_stride + w);
  for (std::uint32_t r = 0; r < ch; ++r) {
    out.u.insert(out.u.end(), b.u + r * b.u_stride, b.u + r * b.u_stride + cw);
    out.v.insert(out.v.end(), b.v + r * b.v_stride, b.v + r * b.v_stride + cw);
  }
  WebPFreeDecBuffer(&config.output);
  return out;
}

inline double psnr(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b) {
  double se = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    se += d * d;
  }
  const double mse = se / static_cast<double>(a.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace codecs::vp8_testing
