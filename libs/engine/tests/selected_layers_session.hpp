#pragma once
// A session over one document of the given size that holds the given layers, bottom first, all
// selected with the top one active: the start of the commands that work on several layers.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include <utility>
#include <vector>

namespace engine_test {

struct SelectedLayersSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  std::vector<std::uint64_t> ids;

  SelectedLayersSession(std::vector<doc::Layer> layers, std::uint32_t width, std::uint32_t height) {
    doc::Document document = small_document(width, height, 0);
    for (doc::Layer &layer : layers) {
      ids.push_back(layer.id);
      document.layers.push_back(std::move(layer));
    }
    engine::add_document(engine, std::move(document));
    engine::set_selected_layers(engine, ids, ids.back());
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  // The pixels of the i-th layer given.
  const raster::Surface &pixels(std::size_t i) {
    return surface_of(*doc::find_layer_by_id(entry().state->layers, ids[i]));
  }
};

} // namespace engine_test
