#pragma once
// The content of a smart-object layer: its source file (embedded or linked), placement, cached
// raster and smart filters.

#include "doc/blending.hpp"
#include "doc/json_value.hpp"
#include "doc/mask.hpp"
#include "doc/shared_bytes.hpp"
#include "geom/affine.hpp"
#include "geom/rect.hpp"
#include "geom/warp.hpp"
#include "raster/surface.hpp"

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace doc {

// One smart filter: an engine command id with its JSON parameters.
struct SmartFilter {
  std::string command;
  JsonValue params = JsonValue::object();
  BlendMode blend = BlendMode::Normal;
  float opacity = 1;
  bool visible = true;
  friend bool operator==(const SmartFilter &, const SmartFilter &) = default;
};

struct EmbeddedSource {
  std::string file_name;
  SharedBytes bytes;
  friend bool operator==(const EmbeddedSource &, const EmbeddedSource &) = default;
};

struct LinkedSource {
  std::string path;
  friend bool operator==(const LinkedSource &, const LinkedSource &) = default;
};

using SmartSource = std::variant<EmbeddedSource, LinkedSource>;

struct SmartContent {
  std::string contents_id;
  SmartSource source;
  geom::Affine transform;
  std::optional<geom::Warp> warp;
  std::optional<raster::Surface> cache;
  std::vector<SmartFilter> smart_filters;
  bool filters_enabled = true;
  std::optional<Mask> filter_mask;
  std::optional<std::string> stack_mode;
  std::optional<std::array<geom::Point, 4>> perspective; // placed corners
  SharedBytes psd_raw;
};

} // namespace doc
