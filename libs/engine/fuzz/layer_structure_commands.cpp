// Outside JSON driving the layer structure commands: a JSON array of {"id": text, "params":
// value} steps, each id taken from the structure commands (the file-writing exports left out),
// run by the catalogue's road on a small layered document with a selection. Every refusal must
// be an error value and the document must stay a valid tree; nothing may crash or hang.

#include "engine/catalogue.hpp"
#include "engine/engine.hpp"
#include "engine/run_command.hpp"
#include "engine/undo.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "raster/region.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using nlohmann::json;

constexpr std::size_t kMaxSteps = 16;

constexpr std::array<std::string_view, 30> kCommands = {"layer.new.layer",
                                                        "layer.new.group",
                                                        "layer.groupLayers",
                                                        "layer.new.groupFromLayers",
                                                        "layer.ungroupLayers",
                                                        "layer.new.layerFromBackground",
                                                        "layer.new.backgroundFromLayer",
                                                        "layer.delete",
                                                        "layer.delete.hiddenLayers",
                                                        "layer.duplicate",
                                                        "layer.copyToDocument",
                                                        "layer.new.layerViaCopy",
                                                        "layer.new.layerViaCut",
                                                        "layer.createClippingMask",
                                                        "layer.releaseClippingMask",
                                                        "layer.mergeDown",
                                                        "layer.mergeGroup",
                                                        "layer.mergeLayers",
                                                        "layer.mergeVisible",
                                                        "layer.flattenImage",
                                                        "layer.stampDown",
                                                        "layer.layerMask.revealAll",
                                                        "layer.layerMask.hideAll",
                                                        "layer.layerMask.revealSelection",
                                                        "layer.layerMask.hideSelection",
                                                        "layer.layerMask.delete",
                                                        "layer.layerMask.edit",
                                                        "layer.layerMask.apply",
                                                        "layer.layerMask.fromTransparency",
                                                        "layer.layerStyle.createLayer"};

doc::Document seed_document() {
  doc::Document document =
      doc::new_document("Fuzz", 24, 16, color::ColorMode::Rgb, color::SampleFormat::U8);
  const color::PixelFormat rgba{color::ColorMode::Rgb, color::SampleFormat::U8, true};
  for (int i = 0; i < 3; ++i) {
    raster::Surface surface = raster::new_surface(rgba);
    raster::fill_rect(surface, {i * 4, 2, i * 4 + 10, 12}, std::vector<float>{1, 0.5f, 0, 0.75f});
    document.layers.push_back(
        doc::new_layer("Layer " + std::to_string(i + 1), doc::RasterContent{surface}));
  }
  document.layers.front().locks.transparency = document.layers.front().locks.position = true;
  doc::GroupContent group;
  group.children.push_back(document.layers.back());
  doc::assign_fresh_ids(group.children.back());
  document.layers.push_back(doc::new_layer("Group 1", std::move(group)));
  doc::Selection selection;
  selection.surface =
      raster::new_surface({color::ColorMode::Grayscale, color::SampleFormat::U8, false});
  raster::fill_rect(selection.surface, {3, 3, 9, 9}, std::vector<float>{0.5f});
  document.selection = selection;
  return document;
}

bool known(std::string_view id) {
  for (const std::string_view command : kCommands)
    if (command == id)
      return true;
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto steps = json::parse(data, data + size, nullptr, false);
  if (!steps.is_array())
    return 0;
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine::add_document(engine, seed_document());
  engine::add_document(engine, seed_document());
  std::size_t ran = 0;
  for (const json &step : steps) {
    if (++ran > kMaxSteps)
      break;
    if (!step.is_object() || !step.contains("id") || !step["id"].is_string())
      continue;
    const std::string id = step["id"];
    if (!known(id))
      continue;
    const json params = step.value("params", json());
    (void)engine::execute_and_wait(engine, id, params);
    const engine::DocumentEntry *entry = engine::active_entry(engine);
    if (!entry || !entry->state)
      std::abort();
    if (doc::max_group_depth(*entry->state) > doc::MAX_GROUP_DEPTH)
      std::abort();
  }
  while (engine::undo(engine)) {
  }
  return 0;
}
