// Outside JSON as the parameters of Fill, Stroke, the quick fills and the guide commands on a small
// document with a selection, and as a length text: every refusal is an error value that leaves the
// document as it was, every guide that lands in the document is finite and within range, and
// nothing may crash.

#include "../src/view_cmds/length_text.hpp"

#include "engine/catalogue.hpp"
#include "engine/engine.hpp"
#include "engine/run_command.hpp"

#include "doc/document.hpp"
#include "raster/region.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using nlohmann::json;

constexpr const char *commands[] = {
    "edit.fill",
    "edit.stroke",
    "view.newGuide",
    "view.moveGuide",
    "view.editGuide",
    "view.deleteGuide",
    "view.setRulerOrigin",
    "view.newGuideLayout",
    "view.clearGuides",
    "edit.fillForeground",
    "edit.fillBackground",
    "edit.fillForegroundPreserve",
    "edit.fillBackgroundPreserve",
    "edit.fillHistory",
};

engine::Engine fuzz_engine() {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  doc::Document document =
      doc::new_document("Fuzz", 24, 16, color::ColorMode::Rgb, color::SampleFormat::U8);
  document.layers.push_back(
      doc::new_layer("Layer 1", doc::RasterContent{raster::new_surface(
                                    {color::ColorMode::Rgb, color::SampleFormat::U8, true})}));
  doc::Selection selection{
      raster::new_surface({color::ColorMode::Grayscale, color::SampleFormat::U8, false})};
  raster::fill_rect(selection.surface, {3, 2, 17, 11}, std::vector<float>{0.75f});
  document.selection = std::move(selection);
  document.guides.horizontal = {4, 8};
  document.guides.vertical = {2};
  engine::add_document(engine, std::move(document));
  return engine;
}

void check_guides(const doc::Guides &guides) {
  for (const auto *list : {&guides.horizontal, &guides.vertical})
    for (const double at : *list)
      if (!std::isfinite(at) || std::abs(at) > 1000000)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  (void)engine::view_cmds::parse_length_text(
      std::string_view(reinterpret_cast<const char *>(data), size));
  const json params = json::parse(data, data + size, nullptr, false);
  if (params.is_discarded())
    return 0;
  for (const char *id : commands) {
    engine::Engine engine = fuzz_engine();
    const engine::DocState before = engine::active_entry(engine)->state;
    const auto result = engine::run_command(engine, id, params);
    const engine::DocState after = engine::active_entry(engine)->state;
    if (!result && after != before)
      __builtin_trap();
    check_guides(after->guides);
  }
  return 0;
}
