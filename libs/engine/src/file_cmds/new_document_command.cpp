/*
 * Builds the document that "file.new" describes and adds it to the engine. new_document_command
 * validates the parameters first; the readers below then replace a missing or unusable value with
 * a default and do not report it. The background decides the path: "transparent" gives one
 * unfilled layer, other values go through new_document_with_background, which fills and locks its
 * layer. The resolution is set last, just before the document is handed over.
 */
#include "file_cmds/new_document_command.hpp"

#include "engine/new_document.hpp"
#include "engine/param_color.hpp"

#include "color/mode_conversion.hpp"
#include "doc/layer.hpp"
#include "raster/region.hpp"
#include "raster/surface.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {

using nlohmann::json;

constexpr std::string_view kFileNew = "file.new";

// Both builders take the surface format from the finished document, so layer and document agree in
// mode and depth.
color::PixelFormat layer_format(const doc::Document &document) {
  return {document.mode, document.depth, true};
}

// A fraction rounds half away from zero; a non-finite value keeps the default.
std::uint32_t side_param(const json &params, std::string_view key, std::uint32_t fallback) {
  const auto it = params.find(key);
  if (it == params.end() || !it->is_number())
    return fallback;
  const double value = it->get<double>();
  if (!std::isfinite(value))
    return fallback;
  // The clamp must stand between rounding and the cast, because casting a double outside the
  // integer's range is undefined. 1919.5 gives 1920.
  return static_cast<std::uint32_t>(std::clamp(std::round(value), 1.0, 300000.0));
}

color::SampleFormat depth_param(const json &params) {
  const auto it = params.find("depth");
  if (it == params.end() || !it->is_number_integer())
    return color::SampleFormat::U8;
  // 32 bits mean floating point, 8 and 16 mean integers; other numbers read as 8.
  if (*it == 32)
    return color::SampleFormat::F32;
  return *it == 16 ? color::SampleFormat::U16 : color::SampleFormat::U8;
}

std::string text_param(const json &params, std::string_view key, std::string_view fallback) {
  const auto it = params.find(key);
  return it != params.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

// Unlike the sides, a resolution keeps its fraction: 72.5 stays 72.5.
float resolution_param(const json &params) {
  const auto it = params.find("resolution");
  if (it == params.end() || !it->is_number() || !std::isfinite(it->get<double>()))
    return 72;
  return static_cast<float>(std::clamp(it->get<double>(), 1.0, 30000.0));
}

// The fresh surface is left unfilled and no lock is set, so the layer can be moved and painted
// freely.
doc::Document transparent_document(std::string name, std::uint32_t width, std::uint32_t height,
                                   color::ColorMode mode, color::SampleFormat depth) {
  doc::Document document = doc::new_document(std::move(name), width, height, mode, depth);
  document.layers.push_back(
      doc::new_layer("Layer 1", doc::RasterContent{raster::new_surface(layer_format(document))}));
  return document;
}

// Any text but the named kinds reads as a hex colour; one that does not read is white.
EngineResult<doc::Document> new_document_state(const Engine &engine, const json &params) {
  std::string name = text_param(params, "name", "Untitled");
  const std::uint32_t width = side_param(params, "width", 1920);
  const std::uint32_t height = side_param(params, "height", 1080);
  const color::ColorMode mode =
      parse_color_mode_name(text_param(params, "mode", "rgb")).value_or(color::ColorMode::Rgb);
  const color::SampleFormat depth = depth_param(params);
  const std::string background = text_param(params, "background", "white");
  if (background == "transparent")
    return transparent_document(std::move(name), width, height, mode, depth);
  // Starts as opaque black, which is why "black" needs no branch below.
  Rgba colour{0, 0, 0, 1};
  if (background == "backgroundColor") {
    // Without a "backgroundColor" parameter this gives the engine's current background colour. Its
    // alpha is dropped, and the layer is filled opaque.
    auto rgb = param_background_color(params, engine.background, kFileNew);
    if (!rgb)
      return std::unexpected(std::move(rgb.error()));
    colour = {(*rgb)[0], (*rgb)[1], (*rgb)[2], 1};
  } else if (background != "black") {
    // param_color looks a colour up by key, so the text is wrapped in an object with a single key.
    // "white" takes this path too.
    auto hex = param_color(kFileNew, json{{"c", background}}, "c", Rgba{1, 1, 1, 1});
    colour = hex ? *hex : Rgba{1, 1, 1, 1};
  }
  return new_document_with_background(std::move(name), width, height, mode, depth, colour);
}

} // namespace

// Fills the canvas rectangle, not the unbounded surface, with one colour. The RGB colour is first
// converted to the values of the document's own mode and depth, so `format` must be the one the
// surface was made with.
doc::Document new_document_with_background(std::string name, std::uint32_t width,
                                           std::uint32_t height, color::ColorMode mode,
                                           color::SampleFormat depth, const Rgba &colour) {
  doc::Document document = doc::new_document(std::move(name), width, height, mode, depth);
  const color::PixelFormat format = layer_format(document);
  raster::Surface surface = raster::new_surface(format);
  const auto values = color::rgb_to_pixel_values(format, colour);
  raster::fill_rect(surface, doc::canvas_rect(document), values);
  doc::Layer layer = doc::new_layer("Background", doc::RasterContent{std::move(surface)});
  // A background layer keeps its opacity and its place: both locks are set before the layer joins
  // the document.
  layer.locks.transparency = true;
  layer.locks.position = true;
  document.layers.push_back(std::move(layer));
  return document;
}

} // namespace engine

namespace engine::file_cmds {

// Null parameters are valid and give each default: an untitled 1920 by 1080 RGB document, 8 bits
// deep, white, at 72 ppi. The engine is changed only by add_document, so an error leaves it as it
// was.
EngineResult<json> new_document_command(Engine &engine, const json &params) {
  if (auto valid = validate_new_document_params(params, engine); !valid)
    return std::unexpected(std::move(valid.error()));
  const json &given = params.is_object() ? params : json::object();
  auto state = new_document_state(engine, given);
  if (!state)
    return std::unexpected(std::move(state.error()));
  // Neither builder takes a resolution, so it has to be set here, before the state is moved into
  // the engine.
  state->resolution_dpi = resolution_param(given);
  const std::size_t index = add_document(engine, std::move(*state));
  return json{{"document", index}};
}

} // namespace engine::file_cmds
