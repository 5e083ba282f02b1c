/*
 * Places an image file as a new layer of the active document. Both commands share place_from_path,
 * which reads the file and hands its bytes to place_file; that decodes them, works out scale and
 * position, renders the pixels, builds the layer and commits a changed copy of the document. Each
 * error return comes before the commit, so a refused placement leaves the document state as it
 * was. Explicit parameters win over preferences, and apart from "path" a value of the wrong type
 * falls back to a default instead of failing.
 */
#include "engine/place_file.hpp"

#include "engine/commit.hpp"
#include "engine/file_names.hpp"
#include "engine/file_open.hpp"
#include "file_cmds/scaled_size.hpp"

#include "algo/resample.hpp"
#include "compose/merged.hpp"
#include "doc/document.hpp"
#include "doc/ids.hpp"
#include "doc/layer_tree.hpp"
#include "layer_cmds/structure_support.hpp"
#include "raster/surface_bounds.hpp"
#include "raster/translate.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

namespace engine {
namespace {

using nlohmann::json;

constexpr std::string_view kPlaceEmbedded = "file.placeEmbedded";
constexpr std::string_view kPlaceLinked = "file.placeLinked";
constexpr double kMinScale = 0.0001; // 0.01 percent
constexpr std::int32_t kMaxSide = std::numeric_limits<std::int32_t>::max();

// A General preference that is a boolean, else its default (both place preferences start on).
bool general_preference(const Engine &engine, const char *key) {
  const json &record = engine.preference_record.json();
  if (!record.is_object())
    return true;
  const auto general = record.find("general");
  if (general == record.end() || !general->is_object())
    return true;
  const auto value = general->find(key);
  return value != general->end() && value->is_boolean() ? value->get<bool>() : true;
}

// Returns a pointer into params, valid only while params lives. Null means there is no such key; a
// key that holds JSON null still gives a pointer.
const json *member(const json &params, const char *key) {
  if (!params.is_object())
    return nullptr;
  const auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

std::optional<bool> bool_param(const json &params, const char *key) {
  const json *value = member(params, key);
  return value && value->is_boolean() ? std::optional(value->get<bool>()) : std::nullopt;
}

// An explicit "scale" is a percentage and skips fitting: 250 gives 2.5, while 0 or a negative
// number is raised to kMinScale. Fitting only shrinks: a 2000 x 2000 image on a 1000 x 500 canvas
// has ratios 0.5 and 0.25, and the smaller one keeps both sides inside.
double placement_scale(const Engine &engine, const json &params, double canvas_w, double canvas_h,
                       double width, double height) {
  if (const json *scale = member(params, "scale"); scale && scale->is_number()) {
    const double percent = scale->get<double>();
    if (std::isfinite(percent))
      return std::max(percent / 100, kMinScale);
  }
  const bool fit =
      bool_param(params, "fit").value_or(general_preference(engine, "resizeImageDuringPlace"));
  if (!fit || !(width > canvas_w || height > canvas_h))
    return 1;
  const double by_width = canvas_w / width, by_height = canvas_h / height;
  // 0 / 0 is NaN when canvas and image both have zero height; the image is then wider than the
  // canvas, so the width ratio decides alone.
  return std::isnan(by_height) ? by_width : std::min(by_width, by_height);
}

// The canvas centre, each coordinate replaced by a number of a two-element "center".
std::pair<double, double> placement_center(const json &params, double canvas_w, double canvas_h) {
  std::pair<double, double> center{canvas_w * 0.5, canvas_h * 0.5};
  const json *given = member(params, "center");
  if (!given || !given->is_array() || given->size() != 2)
    return center;
  if ((*given)[0].is_number())
    center.first = (*given)[0].get<double>();
  if ((*given)[1].is_number())
    center.second = (*given)[1].get<double>();
  return center;
}

// Rounded half away from zero and held to the int32 range; NaN becomes 0.
std::int32_t offset_of(double value) {
  if (std::isnan(value))
    return 0;
  const double rounded = std::round(value);
  return static_cast<std::int32_t>(std::clamp<double>(
      rounded, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

json finite_or_null(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

// Flattens in the target's pixel format, scales, and only then moves, so left and top are canvas
// pixels and are not scaled themselves. At a scale of 1 the flattened pixels skip resampling and
// keep their exact values.
raster::Surface placed_pixels(const doc::Document &opened, const color::PixelFormat &format,
                              double scale, std::int32_t left, std::int32_t top) {
  const geom::IntRect whole{
      0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(opened.size.width, kMaxSide)),
      static_cast<std::int32_t>(std::min<std::uint32_t>(opened.size.height, kMaxSide))};
  raster::Surface pixels = compose::flatten_to_surface(opened, whole, format);
  if (std::abs(scale - 1) > 1e-9) {
    std::optional<geom::IntRect> canvas;
    pixels = algo::resample_surface(pixels, scale, scale, algo::ResampleMethod::Bicubic, canvas);
  }
  return raster::translate_surface(pixels, left, top, raster::content_bounds(pixels));
}

// A smart layer keeps its source, a transform and the rendered pixels as a cache. Transform and
// pixels must be given the same scale, left and top to agree: with 0.25, 250 and 0 the source
// corner (2000, 2000) lands on (750, 500). A plain layer takes only the pixels and the name.
doc::Layer placed_layer(const std::string &name, doc::SharedBytes bytes,
                        const std::optional<std::string> &link, raster::Surface pixels, bool smart,
                        double scale, std::int32_t left, std::int32_t top) {
  if (!smart)
    return doc::new_layer(file_stem(name), doc::RasterContent{std::move(pixels)});
  doc::SmartContent content;
  content.contents_id = std::to_string(doc::next_id());
  if (link)
    content.source = doc::LinkedSource{*link};
  else
    content.source = doc::EmbeddedSource{std::string(file_name_part(name)), std::move(bytes)};
  content.transform = geom::Affine{{scale, 0, 0, scale, double(left), double(top)}};
  content.cache = std::move(pixels);
  return doc::new_layer(file_stem(name), std::move(content));
}

// The absolute form of a path for a link to record; the path itself when that cannot be made.
std::string absolute_link(const std::string &path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

// Path and read errors come ahead of the "no document" error, because place_file looks for the
// active document only after the file is read. The link is made absolute so that it does not
// depend on the working directory.
EngineResult<json> place_from_path(Engine &engine, const json &params, bool linked) {
  const std::string id(linked ? kPlaceLinked : kPlaceEmbedded);
  const json *path = member(params, "path");
  if (!path || !path->is_string() || path->get_ref<const std::string &>().empty())
    return std::unexpected(EngineError::invalid_params(id, "missing \"path\""));
  const std::string &text = path->get_ref<const std::string &>();
  auto bytes = read_whole_file(text);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  return place_file(engine, text, std::move(*bytes),
                    linked ? std::optional(absolute_link(text)) : std::nullopt, params);
}

} // namespace

EngineResult<json> place_file(Engine &engine, const std::string &name, doc::SharedBytes bytes,
                              const std::optional<std::string> &link, const json &params) {
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // An embedded source stores this pointer, so null is replaced by an empty buffer here and not
  // only inside the decoder.
  if (!bytes)
    bytes = std::make_shared<const std::vector<std::uint8_t>>();
  auto opened = open_file_job_body(name, bytes, engine.preferences.rasterize_svg_groups_deeper_than,
                                   JobControl{});
  if (!opened)
    return std::unexpected(
        EngineError::message(fmt::format("{}: {}", name, opened.error().display())));

  const doc::Document &current = *entry->state;
  const double canvas_w = current.size.width, canvas_h = current.size.height;
  const double width = opened->document.size.width, height = opened->document.size.height;
  const double scale = placement_scale(engine, params, canvas_w, canvas_h, width, height);
  // Must come before placed_pixels, which makes the scaled surface. An image 200000 wide at 200
  // percent would need 400000 and is refused; so is a NaN size, since its comparisons are false.
  if (auto fits = file_cmds::check_scaled_size(width * scale, height * scale); !fits)
    return std::unexpected(std::move(fits.error()));
  const auto [cx, cy] = placement_center(params, canvas_w, canvas_h);
  // Steps back half the scaled size from the centre, to a whole pixel. For the 2000 x 2000 image
  // at 0.25 on a 1000 x 500 canvas, left is 500 - 250 = 250 and top is 250 - 250 = 0.
  const double left = std::round(cx - scale * width * 0.5);
  const double top = std::round(cy - scale * height * 0.5);
  // A link always makes a smart object: plain pixels would drop the link.
  const bool smart =
      link.has_value() ||
      bool_param(params, "smartObject")
          .value_or(general_preference(engine, "alwaysCreateSmartObjectsWhenPlacing"));

  raster::Surface pixels = placed_pixels(opened->document, layer_cmds::layer_pixel_format(current),
                                         scale, offset_of(left), offset_of(top));
  doc::Document next = current;
  doc::Layer layer = placed_layer(name, std::move(bytes), link, std::move(pixels), smart, scale,
                                  offset_of(left), offset_of(top));
  const std::uint64_t id = doc::insert_layer(next, entry->active_layer, std::move(layer));
  commit_document_state(engine, std::move(next), link ? "Place Linked" : "Place Embedded",
                        ActiveLayerChoice{false, id});
  // The bounds use left and top as they were before offset_of held them to the int32 range.
  return json{{"layer", id},
              {"scale", finite_or_null(scale * 100)},
              {"bounds",
               {finite_or_null(left), finite_or_null(top), finite_or_null(left + width * scale),
                finite_or_null(top + height * scale)}},
              {"smartObject", smart}};
}

EngineResult<json> place_embedded(Engine &engine, const json &params) {
  return place_from_path(engine, params, false);
}

EngineResult<json> place_linked(Engine &engine, const json &params) {
  return place_from_path(engine, params, true);
}

} // namespace engine
