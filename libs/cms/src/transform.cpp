#include "cms/transform.hpp"

#include "base/contract.hpp"
#include "cms/connection.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace cms {
namespace {

using SpaceKind = IccColorSpace::Kind;

std::vector<float> output_table(const ToneCurve &curve) {
  std::vector<float> table(kOutputTableSize);
  for (std::size_t j = 0; j < kOutputTableSize; ++j) {
    const double u = static_cast<double>(j) / 4095.0;
    const double v = curve_eval_inverse(curve, u * u * u * u);
    table[j] = static_cast<float>(std::min(1.0, std::max(0.0, v)));
  }
  return table;
}

// Takes a final inverse curve set (and a clamp before it) off the working list as tables.
std::optional<std::vector<std::vector<float>>> take_output_tables(std::vector<Stage> &w,
                                                                  std::size_t outputs) {
  if (w.empty())
    return std::nullopt;
  const auto *inverse = std::get_if<stage::InverseCurves>(&w.back());
  if (!inverse || inverse->curves.size() != outputs)
    return std::nullopt;
  std::vector<std::vector<float>> tables;
  tables.reserve(outputs);
  for (const ToneCurve &curve : inverse->curves)
    tables.push_back(output_table(curve));
  w.pop_back();
  if (!w.empty() && std::holds_alternative<stage::Clamp>(w.back()))
    w.pop_back();
  return tables;
}

std::vector<std::size_t> standard_grid(std::size_t inputs) {
  switch (inputs) {
  case 1:
    return {4096};
  case 4:
    return {17, 17, 17, 17};
  default:
    return std::vector<std::size_t>(inputs, 33);
  }
}

// Node j's coordinates, the last input varying fastest; inputs with one point sit at 0.
void node_coordinates(std::size_t j, const std::vector<std::size_t> &grid, float *coords) {
  for (std::size_t i = grid.size(); i-- > 0;) {
    const std::size_t g = std::max<std::size_t>(grid[i], 1);
    const std::size_t index = j % g;
    j /= g;
    coords[i] = g >= 2 ? static_cast<float>(index) / static_cast<float>(g - 1) : 0.0f;
  }
}

std::size_t node_count(const std::vector<std::size_t> &grid) {
  std::size_t n = 1;
  for (std::size_t g : grid)
    n *= std::max<std::size_t>(g, 1);
  return n;
}

Clut sample_lookup(const Pipeline &w) {
  std::vector<std::size_t> grid = standard_grid(w.inputs);
  const std::size_t nodes = node_count(grid);
  std::vector<float> data(nodes * w.outputs);
  std::array<float, kMaxPipelineChannels> in{}, out{};
  for (std::size_t j = 0; j < nodes; ++j) {
    node_coordinates(j, grid, in.data());
    pipeline_eval(w, in, out);
    std::copy_n(out.begin(), w.outputs, data.begin() + static_cast<std::ptrdiff_t>(j * w.outputs));
  }
  return clut_new(std::move(grid), w.outputs, std::move(data));
}

std::vector<IndexEntry> index_tables_for(const Clut &table) {
  std::vector<IndexEntry> entries;
  if (table.inputs < 2)
    return entries;
  entries.resize(table.inputs * 256);
  for (std::size_t i = 0; i < table.inputs; ++i) {
    const std::size_t g = table.grid[i];
    for (std::size_t c = 0; c < 256; ++c) {
      IndexEntry &e = entries[i * 256 + c];
      if (g < 2)
        continue;
      const float t = (static_cast<float>(c) / 255.0f) * static_cast<float>(g - 1);
      const std::size_t k = std::min(static_cast<std::size_t>(t), g - 2);
      e = {static_cast<std::uint32_t>(k * table.strides[i]), t - static_cast<float>(k)};
    }
  }
  return entries;
}

bool has_lut_stage(const std::vector<Stage> &w) {
  return std::any_of(w.begin(), w.end(),
                     [](const Stage &s) { return std::holds_alternative<stage::Lut>(s); });
}

const stage::Curves *curves_of(const Stage &s, std::size_t count) {
  const auto *c = std::get_if<stage::Curves>(&s);
  return c && c->curves.size() == count ? c : nullptr;
}

EvaluationForm choose_form(std::vector<Stage> w, std::size_t inputs) {
  if (w.empty())
    return shaper_new({}, std::nullopt);
  if (w.size() == 1) {
    if (const auto *c = curves_of(w[0], inputs))
      return shaper_new(c->curves, std::nullopt);
    if (const auto *m = std::get_if<stage::Matrix>(&w[0]))
      return shaper_new({}, *m);
  }
  if (w.size() == 2) {
    const auto *c = curves_of(w[0], inputs);
    const auto *m = std::get_if<stage::Matrix>(&w[1]);
    if (c && m)
      return shaper_new(c->curves, *m);
  }
  if (has_lut_stage(w) && inputs >= 1 && inputs <= 4) {
    Pipeline sampled = pipeline_new(std::move(w), inputs);
    if (sampled.outputs >= 1 && sampled.outputs <= kMaxClutChannels)
      return form::Lookup{sample_lookup(sampled)};
  }
  return form::Direct{};
}

// Overwrites the lookup node of the source white with the destination white, when that node
// exists exactly on the grid.
void correct_device_white(ColorTransform &t, IccColorSpace source, IccColorSpace destination) {
  const auto ws = device_white(source);
  auto wd = device_white(destination);
  if (!ws || !wd)
    return;
  if (t.output_tables) {
    if (destination.kind != SpaceKind::Rgb && destination.kind != SpaceKind::Gray)
      return;
    std::fill(wd->begin(), wd->end(), 1.0f);
  }
  auto *lookup = std::get_if<form::Lookup>(&t.form);
  if (!lookup)
    return;
  Clut &table = lookup->table;
  if (table.inputs != ws->size() || table.outputs != wd->size())
    return;
  std::size_t offset = 0;
  for (std::size_t i = table.inputs; i-- > 0;) {
    const float v = static_cast<float>(std::max<std::size_t>(table.grid[i], 1) - 1) * (*ws)[i];
    const float r = std::round(v);
    if (std::fabs(v - r) > 1e-6f)
      return;
    offset += static_cast<std::size_t>(r) * table.strides[i];
  }
  std::copy(wd->begin(), wd->end(), table.data.begin() + static_cast<std::ptrdiff_t>(offset));
  // The index tables hold offsets only, so they stay valid.
}

} // namespace

form::Shaper shaper_new(const std::vector<ToneCurve> &curves,
                        const std::optional<stage::Matrix> &matrix) {
  form::Shaper shaper;
  for (const ToneCurve &curve : curves) {
    std::vector<float> t8(256), t(kInputTableSize);
    for (std::size_t c = 0; c < 256; ++c)
      t8[c] = static_cast<float>(curve_eval(curve, static_cast<double>(c) / 255.0));
    for (std::size_t j = 0; j < kInputTableSize; ++j)
      t[j] = static_cast<float>(curve_eval(curve, static_cast<double>(j) / 4096.0));
    shaper.input_tables_8bit.push_back(std::move(t8));
    shaper.input_tables.push_back(std::move(t));
  }
  if (matrix) {
    base::expects(matrix->rows <= kMaxPipelineChannels && matrix->cols <= kMaxPipelineChannels &&
                      matrix->coefficients.size() >= matrix->rows * matrix->cols &&
                      matrix->offsets.size() >= matrix->rows,
                  "shaper matrix larger than its coefficients or 16 channels");
    ShaperMatrix m{{}, matrix->rows, matrix->cols, {}};
    m.coefficients.assign(matrix->coefficients.begin(), matrix->coefficients.end());
    m.offsets.assign(matrix->offsets.begin(), matrix->offsets.end());
    shaper.matrix = std::move(m);
  }
  return shaper;
}

ColorTransform transform_from_pipeline(Pipeline pipeline, std::uint32_t flags) {
  pipeline_optimize(pipeline);
  std::vector<Stage> w = stages_clone(pipeline.stages);
  ColorTransform t;
  t.inputs = pipeline.inputs;
  t.outputs = pipeline.outputs;
  t.flags = static_cast<std::uint16_t>(flags & 0xFFFFu);
  t.intent = static_cast<std::uint8_t>((flags >> 16) & 0xFFu);
  t.output_tables = take_output_tables(w, pipeline.outputs);
  t.form = choose_form(std::move(w), pipeline.inputs);
  if (const auto *lookup = std::get_if<form::Lookup>(&t.form))
    t.index_tables = index_tables_for(lookup->table);
  t.pipeline = std::move(pipeline);
  return t;
}

std::expected<ColorTransform, IccError>
transform_new(const IccProfile &source, const IccProfile &destination, std::uint32_t flags) {
  const auto intent = static_cast<std::uint8_t>((flags >> 16) & 0xFFu);
  auto stages =
      build_stages(source, destination, intent, (flags & kFlagBlackPointCompensation) != 0);
  if (!stages)
    return std::unexpected(stages.error());
  ColorTransform t = transform_from_pipeline(
      pipeline_new(std::move(*stages), channel_count(source.color_space)), flags);
  if (intent != kAbsoluteColorimetric)
    correct_device_white(t, source.color_space, destination.color_space);
  return t;
}

std::optional<std::vector<float>> device_white(IccColorSpace space) {
  switch (space.kind) {
  case SpaceKind::Lab:
    return std::vector<float>{1.0f, 0.5f, 0.5f};
  case SpaceKind::Rgb:
    return std::vector<float>{1.0f, 1.0f, 1.0f};
  case SpaceKind::Gray:
    return std::vector<float>{1.0f};
  case SpaceKind::Cmyk:
    return std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f};
  case SpaceKind::Cmy:
    return std::vector<float>{0.0f, 0.0f, 0.0f};
  default:
    return std::nullopt;
  }
}

Clut delta_e_clut_new(std::vector<std::size_t> grid, const Pipeline &first,
                      const Pipeline &second) {
  const std::size_t nodes = node_count(grid);
  std::vector<float> values(nodes);
  std::array<float, kMaxPipelineChannels> in{}, a{}, b{};
  for (std::size_t j = 0; j < nodes; ++j) {
    node_coordinates(j, grid, in.data());
    pipeline_eval(first, in, a);
    pipeline_eval(second, in, b);
    const float dl = (a[0] - b[0]) * 100.0f;
    const float da = (a[1] - b[1]) * 255.0f;
    const float db = (a[2] - b[2]) * 255.0f;
    values[j] = std::sqrt(dl * dl + da * da + db * db);
  }
  return clut_new(std::move(grid), 1, std::move(values));
}

} // namespace cms
