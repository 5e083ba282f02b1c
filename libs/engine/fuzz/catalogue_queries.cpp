// Outside JSON reaching the catalogue's query commands: {"id": text, "params": value} documents
// run through the real catalogue on a small document. Only commands that read or list are run,
// so the target stays fast; every refusal must be an error value, never a crash.

#include "engine/catalogue.hpp"
#include "engine/engine.hpp"
#include "engine/run_command.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "raster/region.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 7> queries{
    "command.list", "document.pixel", "document.inspect", "session.inspect",
    "jobs.list",    "jobs.cancel",    "layer.list"};

engine::Engine small_engine() {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  const color::PixelFormat rgba8{color::ColorMode::Rgb, color::SampleFormat::U8, true};
  doc::Document document =
      doc::new_document("Fuzz", 16, 16, color::ColorMode::Rgb, color::SampleFormat::U8);
  document.layers.push_back(
      doc::new_layer("Layer 1", doc::RasterContent{raster::new_surface(rgba8)}));
  engine::add_document(engine, std::move(document));
  return engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const nlohmann::json input = nlohmann::json::parse(data, data + size, nullptr, false);
  if (!input.is_object() || !input.contains("id") || !input["id"].is_string())
    return 0;
  const std::string id = input["id"].get<std::string>();
  bool allowed = false;
  for (std::string_view query : queries)
    allowed = allowed || query == id;
  if (!allowed)
    return 0;
  static engine::Engine engine = small_engine();
  const auto outcome = engine::run_command(engine, id, input.value("params", nlohmann::json()));
  if (outcome)
    (void)outcome->value.json().dump();
  else
    (void)outcome.error().display();
  return 0;
}
