#pragma once
// Small documents for the layer tree tests: named layers and groups built in one expression.

#include "doc/document.hpp"
#include "doc/layer.hpp"

#include <initializer_list>
#include <string>

namespace doc_test {

inline doc::Layer pixel(std::string name) {
  return doc::new_layer(std::move(name), doc::RasterContent{raster::new_surface({})});
}

inline doc::Layer group(std::string name, std::initializer_list<doc::Layer> children) {
  doc::GroupContent content;
  content.children = children;
  return doc::new_layer(std::move(name), std::move(content));
}

inline doc::Document document(std::initializer_list<doc::Layer> layers) {
  doc::Document d =
      doc::new_document("test.png", 100, 100, color::ColorMode::Rgb, color::SampleFormat::U8);
  d.layers = layers;
  return d;
}

inline std::vector<std::string> names(const std::vector<doc::Layer> &list) {
  std::vector<std::string> out;
  for (const auto &l : list)
    out.push_back(l.name);
  return out;
}

} // namespace doc_test
