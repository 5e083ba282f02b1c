/*
 * Builds the built-in brush presets from the rows of a table. A row's changes are merged over a
 * common base brush, a generated image replaces the tip where the row asks for one, and the result
 * goes through the record reader. Each finished brush is then wrapped with its name, group and
 * capture flags.
 */
#include "settings/builtin_brushes.hpp"

#include "builtin_brush_table.hpp"

#include "base/contract.hpp"
#include "paint/generated_tips.hpp"
#include "settings/brush_settings.hpp"
#include "settings/gray_tile_json.hpp"

#include <nlohmann/json.hpp>

namespace settings {
namespace {

using json = nlohmann::json;

// Only rake, dot cluster and grass use the count, and leaf and sparkle ignore the seed as well.
// `none` gives an empty tile, but row_brush tests for it before calling.
paint::GrayTile generated_tip(const GeneratedTipSpec &tip) {
  switch (tip.image) {
  case TipImage::chalk:
    return paint::chalk_tip(tip.side, tip.seed);
  case TipImage::charcoal:
    return paint::charcoal_tip(tip.side, tip.seed);
  case TipImage::bristle:
    return paint::bristle_tip(tip.side, tip.seed);
  case TipImage::rake:
    return paint::rake_tip(tip.side, tip.seed, tip.count);
  case TipImage::sponge:
    return paint::sponge_tip(tip.side, tip.seed);
  case TipImage::dot_cluster:
    return paint::dot_cluster_tip(tip.side, tip.seed, tip.count);
  case TipImage::grass:
    return paint::grass_tip(tip.side, tip.seed, tip.count);
  case TipImage::leaf:
    return paint::leaf_tip(tip.side);
  case TipImage::sparkle:
    return paint::sparkle_tip(tip.side);
  case TipImage::none:
    break;
  }
  return {};
}

// The record reader's form of a brush, which fills in every default; the table is ours, so a
// row it refuses is a broken build.
json read_brush(const json &brush) {
  auto read = deserialize_brush_settings(brush);
  base::expects(read.has_value(), "built-in brush row does not read");
  return std::move(*read);
}

json row_brush(const json &base, const BuiltinBrushRow &row) {
  json brush = base;
  // A merge patch goes into nested objects: {"dualBrush": {"size": 30}} changes that size and
  // keeps the rest of dualBrush. A null removes the member, and an array is replaced as a whole.
  brush.merge_patch(json::parse(row.changes));
  if (row.tip.image != TipImage::none) {
    // Done after the merge, so the generated image wins over a tip named in the row's changes.
    json &slot = row.tip.dual ? brush["dualBrush"]["tip"] : brush["tip"];
    slot = {{"sampled", gray_tile_json(generated_tip(row.tip))}};
  }
  return read_brush(brush);
}

} // namespace

json make_builtin_preset(std::string_view group, std::string_view name, json brush) {
  return {{"name", name},
          {"brush", std::move(brush)},
          {"builtin", true},
          {"group", group},
          {"folder", json::array()},
          {"captures", {{"size", true}, {"toolSettings", true}, {"color", false}}}};
}

json default_brush_presets() {
  // Read once up front so that rows are merged over a complete brush, with spacing 0.25 and
  // pressureSize false where the table's defaults are about 0.1 and true.
  const json base = read_brush({{"spacing", 0.25}, {"pressureSize", false}});
  json presets = json::array();
  for (const BuiltinBrushRow &row : builtin_brush_rows())
    presets.push_back(make_builtin_preset(row.group, row.name, row_brush(base, row)));
  return presets;
}

} // namespace settings
