/*
 * Decodes an OpenEXR file into a flat image. Flat files go through part selection, pixel reading
 * and conversion, with a warning when there are several parts. Deep files hold a varying number of
 * samples per pixel, so flatten_exr_deep assigns channels to roles, composites each pixel's
 * samples from front to back, and places the result in the display window if needed. Sample
 * colours are treated as premultiplied by alpha and are divided by it only when the output has an
 * alpha channel.
 */
#include "codecs/exr_deep.hpp"
#include "codecs/exr_read.hpp"

#include "exr_support.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace codecs {
namespace {

// Points into the sample vectors of a DeepImage, which must outlive it. Null means the channel is
// absent.
struct DeepRoles {
  const std::vector<float> *r = nullptr, *g = nullptr, *b = nullptr, *y = nullptr;
  const std::vector<float> *a = nullptr, *ar = nullptr, *ag = nullptr, *ab = nullptr;
  const std::vector<float> *z = nullptr;
  bool rgb = false;
  ChannelLayout layout = ChannelLayout::Gray;
};

bool holds_data(const std::vector<float> *c) { return c != nullptr && !c->empty(); }

// Missing channels and samples past the end read as 0, so short vectors need no special case in
// the compositing loop.
float at(const std::vector<float> *c, std::uint64_t s) {
  return c != nullptr && s < c->size() ? (*c)[static_cast<std::size_t>(s)] : 0.0f;
}

// Assigns channels by exact, case-sensitive name, and the first of a duplicate wins. Colour needs
// R, G and B together; otherwise Y is used, or the only channel whatever its name.
CodecResult<DeepRoles> deep_roles(const DeepImage &deep) {
  DeepRoles roles;
  bool has_alpha = false;
  for (const auto &c : deep.channels) {
    const std::vector<float> *samples = &c.samples;
    const std::string &n = c.name;
    auto take = [&](const std::vector<float> *&slot) {
      if (slot == nullptr)
        slot = samples;
    };
    if (n == "R")
      take(roles.r);
    else if (n == "G")
      take(roles.g);
    else if (n == "B")
      take(roles.b);
    else if (n == "Y")
      take(roles.y);
    else if (n == "Z")
      take(roles.z);
    else if (n == "A" || n == "AR" || n == "AG" || n == "AB") {
      has_alpha = true;
      take(n == "A" ? roles.a : n == "AR" ? roles.ar : n == "AG" ? roles.ag : roles.ab);
    }
  }
  roles.rgb = roles.r && roles.g && roles.b;
  if (!roles.rgb) {
    if (roles.y == nullptr && deep.channels.size() != 1)
      return fail(detail::exr_unsupported("no R/G/B or Y channels in the deep part"));
    // Either Y exists or there is exactly one channel at this point, so front() has an element.
    if (!holds_data(roles.y))
      roles.y = &deep.channels.front().samples;
  }
  roles.layout = roles.rgb ? (has_alpha ? ChannelLayout::Rgba : ChannelLayout::Rgb)
                           : (has_alpha ? ChannelLayout::GrayA : ChannelLayout::Gray);
  return roles;
}

// IEEE total order of 32-bit floats as an unsigned key (-0 before +0, NaN after numbers).
std::uint32_t depth_key(float f) {
  const auto bits = std::bit_cast<std::uint32_t>(f);
  return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

struct Composite {
  float colour[3] = {0, 0, 0};
  float alpha[3] = {0, 0, 0};
};

// Composites n samples starting at index first. The order vector is scratch space passed in by the
// caller, so its storage is reused from pixel to pixel.
Composite composite_pixel(const DeepRoles &roles, std::uint64_t first, std::uint64_t n,
                          std::vector<std::uint32_t> &order) {
  order.clear();
  for (std::uint32_t k = 0; k < n; ++k)
    order.push_back(k);
  if (holds_data(roles.z) && n >= 2) {
    const auto key = [&](std::uint32_t k) {
      const std::uint64_t s = first + k;
      return s < roles.z->size() ? depth_key((*roles.z)[static_cast<std::size_t>(s)])
                                 : depth_key(std::numeric_limits<float>::quiet_NaN());
    };
    // Smaller depths come first. The stable sort keeps file order for equal depths, and a sample
    // with no depth value gets a NaN key.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t l, std::uint32_t r) { return key(l) < key(r); });
  }
  // Each colour lane prefers its own alpha channel and falls back to A. A lane with neither counts
  // as opaque, so its first sample hides the rest.
  const std::vector<float> *alpha_of[3] = {holds_data(roles.ar) ? roles.ar : roles.a,
                                           holds_data(roles.ag) ? roles.ag : roles.a,
                                           holds_data(roles.ab) ? roles.ab : roles.a};
  Composite px;
  for (std::uint32_t k : order) {
    const std::uint64_t s = first + k;
    const float colour[3] = {at(roles.rgb ? roles.r : roles.y, s),
                             at(roles.rgb ? roles.g : roles.y, s),
                             at(roles.rgb ? roles.b : roles.y, s)};
    for (int lane = 0; lane < 3; ++lane) {
      const float alpha = holds_data(alpha_of[lane]) ? at(alpha_of[lane], s) : 1.0f;
      // What still shows through the samples in front. Colour 0.3 with alpha 0.5 over colour 0.4
      // with alpha 1 gives 0.3 + 0.4 * 0.5 = 0.5. The floor at 0 stops an alpha sum above 1 from
      // subtracting colour.
      const float t = std::max(1.0f - px.alpha[lane], 0.0f);
      px.colour[lane] += colour[lane] * t;
      px.alpha[lane] += alpha * t;
    }
    // Once all lanes are opaque, t would be 0 for whatever lies behind.
    if (px.alpha[0] >= 1 && px.alpha[1] >= 1 && px.alpha[2] >= 1)
      break;
  }
  return px;
}

// The three lane alphas are averaged into one. Layouts with alpha store colour divided by it, so
// 0.25 at alpha 0.5 becomes 0.5; near-zero alpha gives 0 to avoid a huge quotient.
void write_pixel(const Composite &px, bool has_alpha, ChannelLayout layout, float *out) {
  float a = has_alpha ? (px.alpha[0] + px.alpha[1] + px.alpha[2]) / 3.0f : 1.0f;
  a = std::clamp(a, 0.0f, 1.0f);
  const bool covered = a > 0.000001f;
  switch (layout) {
  case ChannelLayout::Rgba:
    for (int lane = 0; lane < 3; ++lane)
      out[lane] = covered ? px.colour[lane] / a : 0.0f;
    out[3] = a;
    break;
  case ChannelLayout::Rgb:
    std::copy_n(px.colour, 3, out);
    break;
  case ChannelLayout::GrayA:
    out[0] = covered ? px.colour[0] / a : 0.0f;
    out[1] = a;
    break;
  default:
    out[0] = px.colour[0];
  }
}

void add_parts_warning(FlatImage &image, std::size_t parts) {
  if (parts < 2)
    return;
  LoadWarning w;
  w.kind = LoadWarning::Kind::ExrParts;
  // A count beyond 32 bits is reported as unknown rather than truncated.
  w.has_count = parts <= 0xFFFFFFFFu;
  w.values[0] = w.has_count ? static_cast<std::uint32_t>(parts) : 0;
  image.warnings.push_back(w);
}

} // namespace

CodecResult<FlatImage> flatten_exr_deep(const DeepImage &deep) {
  auto roles = deep_roles(deep);
  if (!roles)
    return fail(roles.error());
  // The layout follows channel names, while this asks whether any alpha samples exist; without
  // them alpha is written as 1.
  const bool has_alpha = holds_data(roles->a) || holds_data(roles->ar) || holds_data(roles->ag) ||
                         holds_data(roles->ab);
  const std::size_t channels = channel_count(roles->layout);
  const std::size_t pixels = std::size_t{deep.width} * deep.height;
  std::vector<float> out(pixels * channels, 0.0f);
  std::vector<std::uint32_t> order;
  std::uint64_t most = 0;
  for (std::size_t p = 0; p < pixels; ++p) {
    const std::uint64_t first =
        p < deep.pixel_offsets.size() ? deep.pixel_offsets[p] : deep.pixel_offsets.back();
    // Samples of pixel p run from its offset to the next one: offsets 0, 2, 2, 5 give 2, 0 and 3
    // samples. A missing or smaller end offset counts as no samples, and such pixels keep their
    // zero fill.
    const std::uint64_t last = p + 1 < deep.pixel_offsets.size() ? deep.pixel_offsets[p + 1] : 0;
    const std::uint64_t n = last > first ? last - first : 0;
    most = std::max(most, n);
    if (n == 0)
      continue;
    write_pixel(composite_pixel(*roles, first, n, order), has_alpha, roles->layout,
                out.data() + p * channels);
  }
  std::uint32_t width = deep.width;
  std::uint32_t height = deep.height;
  if (deep.placed_in_display_window) {
    width = deep.display_width;
    height = deep.display_height;
    std::vector<float> stage(std::size_t{width} * height * channels, 0.0f);
    const std::size_t row = std::size_t{deep.width} * channels;
    for (std::uint32_t r = 0; r < deep.height; ++r) {
      // Position in floats, not pixels. With display width 10, 4 channels and offsets x = 2, y =
      // 1, the first row lands at 1 * 10 * 4 + 2 * 4 = 48.
      const std::size_t at_px = (static_cast<std::size_t>(deep.y_offset) + r) * width * channels +
                                static_cast<std::size_t>(deep.x_offset) * channels;
      if (at_px + row <= stage.size())
        std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(r * row), row,
                    stage.begin() + static_cast<std::ptrdiff_t>(at_px));
    }
    out = std::move(stage);
  }
  auto image = flat_image_from_f32_samples(width, height, roles->layout, out);
  if (!image)
    return image;
  if (deep.placed_in_display_window) {
    LoadWarning w;
    w.kind = LoadWarning::Kind::DisplayWindow;
    w.values = {deep.display_width, deep.display_height, static_cast<std::uint32_t>(deep.x_offset),
                static_cast<std::uint32_t>(deep.y_offset)};
    image->warnings.push_back(w);
  }
  LoadWarning flattened;
  flattened.kind = LoadWarning::Kind::DeepFlattened;
  flattened.format = ImageFormat::OpenExr;
  // Reports the largest sample count found in one pixel, capped to 32 bits.
  flattened.values[0] = static_cast<std::uint32_t>(std::min<std::uint64_t>(most, 0xFFFFFFFF));
  image->warnings.push_back(flattened);
  return image;
}

CodecResult<FlatImage> decode_exr(Bytes bytes, const DecodeLimits &limits) {
  auto headers = read_exr_headers(bytes, limits);
  if (!headers)
    return fail(headers.error());
  // Deep data takes its own path and returns here, so the warning about several parts is added
  // only for flat images.
  if (headers->deep) {
    auto deep = read_exr_deep(*headers, headers->multipart, bytes, limits);
    if (!deep)
      return fail(deep.error());
    return flatten_exr_deep(*deep);
  }
  auto pixels = read_exr_part_pixels(bytes, pick_exr_part(*headers));
  if (!pixels)
    return fail(pixels.error());
  auto image = exr_part_to_image(*pixels);
  if (image)
    add_parts_warning(*image, headers->parts.size());
  return image;
}

} // namespace codecs
