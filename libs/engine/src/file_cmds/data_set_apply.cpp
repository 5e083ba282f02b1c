/*
 * Applies one data set to a document by pairing each of its values with the variable definition of
 * the same name. The kind of the value then decides whether a layer's visibility changes, an image
 * is placed, or text replacement is refused. Images come through a reader passed in by the caller,
 * and a ready-made reader resolves relative paths against the current document's folder. The
 * document is edited in place and work stops at the first error, so values applied earlier stay
 * applied.
 */
#include "engine/data_sets.hpp"

#include "engine/doc_path.hpp"
#include "engine/file_open.hpp"
#include "file_cmds/scaled_size.hpp"
#include "layer_cmds/structure_support.hpp"

#include "algo/resample.hpp"
#include "algo/surface_copies.hpp"
#include "compose/merged.hpp"
#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>

namespace engine {
namespace {

using nlohmann::json;

// How an image is scaled to its box. For a 200x200 image and a 100x50 box the ratios are 0.5 and
// 0.25: Fit uses 0.25 for both (50x50), Fill uses 0.5 (100x100), Conform uses each on its own axis
// (100x50) and AsIs keeps 200x200.
enum class Method { Fit, Fill, AsIs, Conform };

// fx and fy are the shares of the spare width and height that go to the left of and above the
// image.
struct Anchor {
  std::string_view name;
  double fx, fy;
};

// The order matters: anchor_of falls back to index 4, which must remain "center".
constexpr std::array<Anchor, 9> kAnchors{{{"topLeft", 0, 0},
                                          {"topCenter", 0.5, 0},
                                          {"topRight", 1, 0},
                                          {"centerLeft", 0, 0.5},
                                          {"center", 0.5, 0.5},
                                          {"centerRight", 1, 0.5},
                                          {"bottomLeft", 0, 1},
                                          {"bottomCenter", 0.5, 1},
                                          {"bottomRight", 1, 1}}};

// Gives an empty string when the value is not an object, the key is missing or its member is not a
// string, so callers need no checks of their own.
std::string text_of(const json &object, const char *key) {
  const auto it = object.is_object() ? object.find(key) : object.end();
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The first definition with the name wins. The result points into defs, which must outlive it.
const json *definition_of(const json &defs, const std::string &variable) {
  if (!defs.is_array())
    return nullptr;
  for (const json &def : defs)
    if (def.is_object() && text_of(def, "name") == variable)
      return &def;
  return nullptr;
}

// The value kind a definition's type takes.
std::string_view value_kind_of(const json &def) {
  const std::string type = text_of(def, "type");
  if (type == "visibility")
    return "visibility";
  if (type == "textReplacement")
    return "text";
  if (type == "pixelReplacement")
    return "pixels";
  return {};
}

// Accepts just json's unsigned integer type; a negative, fractional or textual id counts as no
// bound layer.
std::optional<std::uint64_t> bound_layer(const json &def) {
  const auto it = def.find("layer");
  return it != def.end() && it->is_number_unsigned() ? std::optional(it->get<std::uint64_t>())
                                                     : std::nullopt;
}

// A missing or unknown method means Fit.
Method method_of(const json &def) {
  const std::string method = text_of(def, "method");
  return method == "fill"      ? Method::Fill
         : method == "asIs"    ? Method::AsIs
         : method == "conform" ? Method::Conform
                               : Method::Fit;
}

const Anchor &anchor_of(const json &def) {
  const std::string align = text_of(def, "align");
  for (const Anchor &anchor : kAnchors)
    if (anchor.name == align)
      return anchor;
  return kAnchors[4];
}

// NaN is handled first because clamping would let it through, and converting NaN or an
// out-of-range double to an integer is undefined. Halves round away from zero, so 2.5 becomes 3.
std::int32_t rounded_offset(double value) {
  if (std::isnan(value))
    return 0;
  return static_cast<std::int32_t>(std::clamp<double>(std::round(value),
                                                      std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
}

// The painted pixels of the layer's surface or rendering, else the whole canvas.
geom::IntRect target_box(const doc::Document &document, const doc::Layer *layer) {
  // Stays null for a missing layer, other content, or a text or smart layer without a cached
  // rendering; these use the canvas, as does a surface with nothing painted.
  const raster::Surface *pixels = nullptr;
  if (layer) {
    if (const auto *raster = std::get_if<doc::RasterContent>(&layer->content))
      pixels = &raster->surface;
    else if (const auto *text = std::get_if<doc::TextContent>(&layer->content); text && text->cache)
      pixels = &*text->cache;
    else if (const auto *smart = std::get_if<doc::SmartContent>(&layer->content);
             smart && smart->cache)
      pixels = &*smart->cache;
  }
  if (pixels)
    if (const geom::IntRect painted = raster::content_bounds(*pixels); !painted.empty())
      return painted;
  return doc::canvas_rect(document);
}

// The image scaled and moved into the box by the definition's method and anchor.
EngineResult<raster::Surface> placed_image(const doc::Document &document, const json &def,
                                           const geom::IntRect &box, const std::string &path,
                                           const ImageFileReader &read_image) {
  // Each step depends on the one before: read the file, flatten it in the target document's pixel
  // format, scale, move, then clip.
  auto bytes = read_image(path);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  auto opened = open_file_job_body(path, *bytes, 0, JobControl{});
  if (!opened)
    return std::unexpected(std::move(opened.error()));
  raster::Surface image =
      compose::stamp_visible(opened->document, layer_cmds::layer_pixel_format(document));
  const double bw = double(box.width()), bh = double(box.height());
  // At least 1, so the ratios below never divide by zero.
  const double iw = std::max(1u, opened->document.size.width);
  const double ih = std::max(1u, opened->document.size.height);
  double sx = bw / iw, sy = bh / ih;
  switch (method_of(def)) {
  case Method::Fit:
    sx = sy = std::min(sx, sy);
    break;
  case Method::Fill:
    sx = sy = std::max(sx, sy);
    break;
  case Method::AsIs:
    sx = sy = 1;
    break;
  case Method::Conform:
    break;
  }
  // Checked before resampling, so a scaled size that is refused costs no resampling work.
  if (auto fits = file_cmds::check_scaled_size(iw * sx, ih * sy); !fits)
    return std::unexpected(std::move(fits.error()));
  // Skips resampling when both factors are 1 within rounding error, which keeps the pixels as they
  // were.
  if (std::abs(sx - 1) > 1e-9 || std::abs(sy - 1) > 1e-9) {
    std::optional<geom::IntRect> canvas;
    image = algo::resample_surface(image, sx, sy, algo::ResampleMethod::Bicubic, canvas);
  }
  const Anchor &anchor = anchor_of(def);
  // With a 200x200 image, a 100x50 box at (10, 20) and the center anchor, Fit leaves 50 spare
  // across and 0 down, giving offsets 35 and 20. Fill has -50 spare down, so y is -25 + 20 = -5
  // and the excess is split between top and bottom.
  image = algo::surface_offset_copy(image, rounded_offset((bw - sx * iw) * anchor.fx + box.x0),
                                    rounded_offset((bh - sy * ih) * anchor.fy + box.y0));
  // Clipping needs an explicit true. Without it an image larger than the box, as Fill and AsIs can
  // give, keeps the pixels outside.
  const auto clip = def.find("clip");
  if (clip != def.end() && clip->is_boolean() && clip->get<bool>())
    image = algo::surface_crop(image, box);
  return image;
}

EngineResult<void> apply_pixels(doc::Document &document, const json &def, const std::string &path,
                                const ImageFileReader &read_image) {
  const auto id = bound_layer(def);
  const doc::Layer *layer = id ? doc::find_layer_by_id(document.layers, *id) : nullptr;
  const geom::IntRect box = target_box(document, layer);
  // With no area to place into, the image file is not even read.
  if (box.empty())
    return {};
  // Runs before the target's content type is checked, so an unreadable image is an error even
  // where no raster layer would receive it.
  auto image = placed_image(document, def, box, path, read_image);
  if (!image)
    return std::unexpected(std::move(image.error()));
  doc::Layer *target = id ? doc::layer_by_index_path(document, *id) : nullptr;
  if (auto *raster = target ? std::get_if<doc::RasterContent>(&target->content) : nullptr)
    raster->surface = std::move(*image);
  return {};
}

// A missing value, or one whose json type does not suit the kind, is skipped and counts as
// success.
EngineResult<void> apply_value(doc::Document &document, const json &def, const json &value,
                               const ImageFileReader &read_image) {
  const auto id = bound_layer(def);
  const auto given = value.find("value");
  if (given == value.end())
    return {};
  const std::string_view kind = value_kind_of(def);
  if (kind == "visibility" && given->is_boolean()) {
    if (doc::Layer *layer = id ? doc::layer_by_index_path(document, *id) : nullptr)
      layer->visible = given->get<bool>();
    return {};
  }
  // Fails just when the bound layer really is a type layer; a text variable bound to nothing or to
  // another sort of layer changes nothing and succeeds.
  if (kind == "text" && given->is_string()) {
    const doc::Layer *layer = id ? doc::find_layer_by_id(document.layers, *id) : nullptr;
    if (layer && std::holds_alternative<doc::TextContent>(layer->content))
      return std::unexpected(EngineError::message(fmt::format(
          "replacing the text of the type layer `{}` needs type layout, which this build does "
          "not have yet",
          layer->name)));
    return {};
  }
  if (kind == "pixels" && given->is_string())
    return apply_pixels(document, def, given->get<std::string>(), read_image);
  return {};
}

} // namespace

// The returned reader captures nothing and asks for the document's path on each relative read, so
// it follows the document that is current at that moment.
ImageFileReader document_folder_reader() {
  return [](const std::string &path) -> EngineResult<doc::SharedBytes> {
    std::filesystem::path resolved(path);
    if (resolved.is_relative()) {
      const std::optional<std::string> document = current_doc_path();
      if (!document)
        return std::unexpected(EngineError::message(
            fmt::format("the image {} is not opened: the path is relative and the document has "
                        "not been saved",
                        path)));
      // For a document at /a/b/doc.psd, img/x.png becomes /a/b/img/x.png.
      resolved = std::filesystem::path(*document).parent_path() / resolved;
    }
    auto bytes = read_whole_file(resolved.string());
    if (!bytes) {
      std::string reason = bytes.error().display();
      // The read error may already begin with the resolved path; it is cut off so that the message
      // names the file once, as the data set wrote it.
      const std::string prefix = resolved.string() + ": ";
      if (reason.starts_with(prefix))
        reason.erase(0, prefix.size());
      return std::unexpected(EngineError::message(fmt::format("read `{}`: {}", path, reason)));
    }
    return std::move(*bytes);
  };
}

// Pass a copy if a failure must leave the original document untouched. A data set without a values
// array applies nothing and succeeds.
EngineResult<void> apply_data_set(doc::Document &document, const doc::Variables &variables,
                                  const json &data_set, const ImageFileReader &read_image) {
  const json &defs = variables.defs.json();
  const auto values = data_set.is_object() ? data_set.find("values") : data_set.end();
  if (values == data_set.end() || !values->is_array())
    return {};
  for (const json &value : *values) {
    if (!value.is_object())
      continue;
    const json *def = definition_of(defs, text_of(value, "variable"));
    // The kind stored with the value must still match the definition, so a value saved before its
    // variable changed type is ignored.
    if (!def || value_kind_of(*def) != text_of(value, "kind"))
      continue;
    if (auto applied = apply_value(document, *def, value, read_image); !applied)
      return applied;
  }
  return {};
}

} // namespace engine
