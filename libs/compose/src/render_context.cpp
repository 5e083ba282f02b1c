#include "compose/render_context.hpp"

#include "color/mode_conversion.hpp"
#include "raster/display_readout.hpp"
#include "raster/pixel_conversion.hpp"

#include <tbb/task_arena.h>

namespace compose {

namespace {

constexpr std::uint64_t kTileBytesPerPixel = 16;

bool usable_size(std::uint64_t w, std::uint64_t h) {
  return w != 0 && h != 0 && w * h <= kMaxPatternPixels;
}

bool shown_through_mode(color::ColorMode mode) {
  using color::ColorMode;
  return mode == ColorMode::Bitmap || mode == ColorMode::Grayscale || mode == ColorMode::Cmyk ||
         mode == ColorMode::Duotone;
}

std::shared_ptr<const Tile> convert(const doc::Pattern &pattern, color::ColorMode mode) {
  std::vector<std::array<float, 4>> pixels = pattern_display_pixels(pattern, mode);
  if (pixels.empty())
    return nullptr;
  for (auto &p : pixels)
    for (int c = 0; c < 3; ++c)
      p[static_cast<std::size_t>(c)] *= p[3];
  return std::make_shared<const Tile>(Tile{std::move(pixels), pattern.width, pattern.height});
}

} // namespace

RenderContext::RenderContext(PatternList patterns, std::uint64_t tile_budget, color::ColorMode mode)
    : patterns_(std::move(patterns)), budget_(tile_budget), mode_(mode) {}

std::uint64_t RenderContext::used_bytes() const {
  const std::lock_guard guard(lock_);
  return used_;
}

std::size_t RenderContext::cached_slots() const {
  const std::lock_guard guard(lock_);
  return cache_.size();
}

std::shared_ptr<const Tile> pattern_tile(RenderContext &context, std::string_view id,
                                         std::string_view name) {
  if (!context.patterns_)
    return nullptr;
  const doc::Pattern *pattern = doc::find_pattern(*context.patterns_, id, name);
  if (!pattern || !usable_size(pattern->width, pattern->height))
    return nullptr;
  const std::uint64_t bytes = std::uint64_t{pattern->width} * pattern->height * kTileBytesPerPixel;

  std::shared_ptr<RenderContext::Slot> slot;
  {
    const std::lock_guard guard(context.lock_);
    if (const auto it = context.cache_.find(pattern); it != context.cache_.end()) {
      slot = it->second;
    } else {
      const std::uint64_t left =
          context.budget_ > context.used_ ? context.budget_ - context.used_ : 0;
      if (context.cache_.size() < kMaxCachedTiles && left >= bytes) {
        slot = std::make_shared<RenderContext::Slot>();
        context.used_ += bytes;
        context.cache_.emplace(pattern, slot);
      }
    }
  }
  if (!slot)
    return convert(*pattern, context.mode_);
  // Isolated: the converting thread must not take up another request for this slot meanwhile.
  std::call_once(slot->filled, [&] {
    tbb::this_task_arena::isolate([&] { slot->tile = convert(*pattern, context.mode_); });
  });
  return slot->tile;
}

std::vector<std::array<float, 4>> pattern_display_pixels(const doc::Pattern &pattern,
                                                         color::ColorMode mode) {
  if (!usable_size(pattern.width, pattern.height))
    return {};
  const geom::IntRect rect{0, 0, static_cast<std::int32_t>(pattern.width),
                           static_cast<std::int32_t>(pattern.height)};
  std::vector<float> rgba(std::size_t{pattern.width} * pattern.height * 4);
  raster::read_rect_display_rgba_f32(pattern.surface, rect, rgba);
  std::vector<std::array<float, 4>> pixels(std::size_t{pattern.width} * pattern.height);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]};
  if (!shown_through_mode(mode) || mode == pattern.surface.format.mode)
    return pixels;

  const color::PixelFormat shown{mode, color::SampleFormat::F32, true};
  for (auto &p : pixels) {
    std::vector<float> samples;
    if (mode == color::ColorMode::Cmyk) {
      const color::Cmyk ink = color::rgb_to_cmyk_thread(p[0], p[1], p[2]);
      samples = {ink[0], ink[1], ink[2], ink[3], p[3]};
    } else {
      samples = {color::rgb_to_grey(p[0], p[1], p[2]), p[3]};
    }
    p = raster::pixel_to_display_rgba(shown, samples);
  }
  return pixels;
}

} // namespace compose
