#pragma once
// Layer records for the layer and document tests: the JSON text of a minimal layer (the twelve
// required keys) with a chosen content, and edits of it by key.

#include <nlohmann/json.hpp>

#include <string>

namespace format_test {

inline constexpr const char *kTestSurfaceText =
    R"({"format": {"mode": "Rgb", "sample": "U8", "alpha": true}, "default": "00000000",
        "tiles": [{"tx": 0, "ty": 1, "hash": "ab"}]})";

inline nlohmann::json raster_content_json() {
  nlohmann::json content = {{"kind", "raster"}};
  content["surface"] = nlohmann::json::parse(kTestSurfaceText);
  return content;
}

// A layer object with only the required keys; `content` defaults to a raster content.
inline nlohmann::json minimal_layer_json(std::uint64_t id = 1,
                                         nlohmann::json content = raster_content_json()) {
  return {{"id", id},
          {"name", "Layer"},
          {"visible", true},
          {"locks",
           {{"transparency", false},
            {"pixels", false},
            {"position", false},
            {"artboard", false},
            {"all", false}}},
          {"blend", "Normal"},
          {"opacity", 1},
          {"fill_opacity", 1},
          {"clipped", false},
          {"effects", {{"enabled", true}, {"items", nlohmann::json::array()}}},
          {"label", "None"},
          {"content", std::move(content)},
          {"psd_blocks", nlohmann::json::array()}};
}

inline nlohmann::json group_content_json(nlohmann::json children) {
  return {{"kind", "group"}, {"children", std::move(children)}, {"expanded", false}};
}

} // namespace format_test
