// Adjustments and gradient fills with arbitrary values (as stored documents may carry them) over
// arbitrary small pixel runs: applying them must neither crash nor allocate without bound, and
// visible pixels must stay finite where the run held finite, in-range values.
#include "compose/adjust.hpp"
#include "compose/gradient_render.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Reader {
  const std::uint8_t *data;
  std::size_t size;
  std::uint8_t byte() {
    if (size == 0)
      return 0;
    --size;
    return *data++;
  }
  float number() {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
      bits = bits << 8 | byte();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  bool flag() { return byte() & 1; }
  template <std::size_t N> std::array<float, N> numbers() {
    std::array<float, N> out;
    for (float &v : out)
      v = number();
    return out;
  }
  std::vector<doc::CurvePoint> points() {
    std::vector<doc::CurvePoint> p(byte() % 6);
    for (auto &q : p)
      q = {number(), number()};
    return p;
  }
  doc::LevelsChannel levels() { return {number(), number(), number(), number(), number()}; }
};

doc::Adjustment read_adjustment(Reader &r) {
  switch (r.byte() % 17) {
  case 0:
    return doc::BrightnessContrast{r.number(), r.number(), r.flag()};
  case 1: {
    doc::Levels l{r.levels(),
                  {r.levels(), r.levels(), r.levels()},
                  static_cast<doc::AdjustmentSpace>(r.byte() % 3),
                  r.levels()};
    return l;
  }
  case 2: {
    doc::Curves c;
    c.master = r.points();
    for (auto &ch : c.per_channel)
      ch = r.points();
    c.space = static_cast<doc::AdjustmentSpace>(r.byte() % 3);
    c.black = r.points();
    c.pencil = r.flag();
    return c;
  }
  case 3:
    return doc::Exposure{r.number(), r.number(), r.number()};
  case 4:
    return doc::Vibrance{r.number(), r.number()};
  case 5: {
    doc::HueSaturation h{r.number(), r.number(), r.number(), r.flag()};
    for (auto &range : h.ranges)
      range = {r.number(), r.number(), r.number(), r.numbers<4>()};
    return h;
  }
  case 6:
    return doc::ColorBalance{r.numbers<3>(), r.numbers<3>(), r.numbers<3>(), r.flag()};
  case 7: {
    doc::BlackWhite b{r.numbers<6>(), std::nullopt};
    if (r.flag())
      b.tint = r.numbers<3>();
    return b;
  }
  case 8:
    return doc::PhotoFilter{r.numbers<3>(), r.number(), r.flag()};
  case 9:
    return doc::ChannelMixer{{r.numbers<4>(), r.numbers<4>(), r.numbers<4>()}, r.flag()};
  case 10: {
    doc::ColorLookup c;
    c.size = r.byte() % 6;
    std::vector<float> table(r.byte() % 200);
    for (float &v : table)
      v = r.number();
    c.lut = std::make_shared<const std::vector<float>>(std::move(table));
    c.tetrahedral = r.flag();
    c.dither = r.flag();
    return c;
  }
  case 11:
    return doc::Invert{};
  case 12:
    return doc::Posterize{static_cast<std::uint32_t>(r.number())};
  case 13:
    return doc::Threshold{r.number()};
  case 14: {
    doc::GradientMap g;
    g.stops.resize(r.byte() % 5);
    for (auto &s : g.stops)
      s = {r.number(), r.numbers<3>()};
    g.reverse = r.flag();
    g.dither = r.flag();
    return g;
  }
  case 15: {
    doc::SelectiveColor s;
    s.relative = r.flag();
    for (auto &rec : s.adjustments)
      rec = r.numbers<4>();
    return s;
  }
  default:
    return doc::UnsupportedAdjustment{};
  }
}

void fuzz_adjustment(Reader &r) {
  const doc::Adjustment adjustment = read_adjustment(r);
  const std::uint8_t mode = r.byte() % 8;
  const std::uint8_t samples[4] = {0, 1, 2, 255};
  const compose::ToneSettings tone{r.flag(), r.number(), samples[r.byte() % 4]};
  std::vector<float> run(4 * (1 + r.byte() % 16));
  for (std::size_t i = 0; i < run.size(); ++i)
    run[i] = static_cast<float>(r.byte()) / 255; // in-range colours, alpha 0..1
  const std::int32_t x0 = static_cast<std::int32_t>(r.number());
  compose::apply_adjustment_to_pixels(adjustment, {run, {x0, 0, x0 + 4, 4}}, tone, mode);
  for (std::size_t i = 0; i < run.size(); i += 4)
    for (std::size_t c = 0; c < 4 && run[i + 3] > 0; ++c)
      if (!std::isfinite(run[i + c]) && tone.sample != compose::kSampleF32)
        std::abort();
}

void fuzz_gradient(Reader &r) {
  doc::GradientFill g;
  g.stops.resize(r.byte() % 5);
  for (auto &s : g.stops)
    s = {r.number(), doc::Color{color::ColorMode::Rgb, r.numbers<4>(), r.number()}};
  g.opacity_stops.resize(r.byte() % 4);
  for (auto &s : g.opacity_stops)
    s = {r.number(), r.number()};
  g.midpoints.resize(r.byte() % 4);
  for (float &m : g.midpoints)
    m = r.number();
  g.angle = r.number();
  g.scale = r.number();
  g.style = static_cast<doc::GradientStyle>(r.byte() % 5);
  g.reverse = r.flag();
  g.dither = r.flag();
  g.offset = {r.number(), r.number()};
  const auto side = [&] { return static_cast<std::int32_t>(r.byte() % 9); };
  const std::int32_t fx = static_cast<std::int32_t>(r.number());
  const geom::IntRect frame{fx, 0, fx + side(), side()};
  const geom::IntRect rect{0, 0, side(), side()};
  auto px = compose::render_gradient_rgba(doc::Fill{g}, rect, frame, {r.flag(), r.number()});
  if (px.size() != static_cast<std::size_t>(rect.empty() ? 0 : rect.width() * rect.height()) * 4)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Reader r{data, size};
  if (r.flag())
    fuzz_gradient(r);
  else
    fuzz_adjustment(r);
  return 0;
}
