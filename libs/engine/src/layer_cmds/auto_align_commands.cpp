/*
 * Carries out one align request in a fixed order: find the selected pixel layers, check the
 * parameters, register the layers, sort them into moved and failed, resample the moved ones and
 * commit. Layers travel through these steps as indices into one id list, which surfaces,
 * placements and match totals share, and turn back into ids for the commit and the report. All
 * moved layers are resampled before the commit, so an error up to that point leaves the document
 * unchanged.
 */
#include "layer_cmds/auto_align_commands.hpp"

#include "layer_cmds/auto_align_features.hpp"
#include "layer_cmds/auto_align_registration.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "algo/exif_read.hpp"
#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace engine::layer_cmds {
namespace {

using nlohmann::json;

constexpr const char *command_id = "edit.autoAlignLayers";
// The wording must equal the constant of the same name in auto_align_registration.cpp:
// register_layers compares the texts to tell a lack of detail from a request the intensity method
// can't serve.
constexpr std::string_view no_detail =
    "Auto-Align couldn't find enough matching detail between the layers";

EngineError align_error(std::string message) {
  return invalid_params_error(command_id, std::move(message));
}

// The pointer leads into `params` and is good only while that json lives. Params that aren't an
// object, such as null, act like an empty object, so the readers below fall back to their
// defaults.
const json *param(const json &params, const char *key) {
  if (!params.is_object())
    return nullptr;
  const auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

// An absent or non-string value means auto, code 0; only a string that names no projection is an
// error.
EngineResult<std::uint8_t> read_projection(const json &params) {
  const json *value = param(params, "projection");
  if (!value || !value->is_string())
    return std::uint8_t{0};
  const std::string &name = value->get_ref<const std::string &>();
  if (const auto code = parse_projection(name))
    return *code;
  return std::unexpected(align_error(fmt::format(
      "unknown projection `{}` (auto|perspective|cylindrical|spherical|collage|reposition)",
      name)));
}

// Yields the position in `ids`, not the id: with ids {7, 12, 30} a reference of 12 gives 1, and 9
// is an error. A value that is absent, negative or not an integer gives 0, the first layer.
EngineResult<std::size_t> read_reference(const json &params,
                                         const std::vector<std::uint64_t> &ids) {
  const json *value = param(params, "reference");
  // A json built from a signed C++ integer isn't number_unsigned, so non-negative signed values
  // are let in separately.
  if (!value || !(value->is_number_unsigned() ||
                  (value->is_number_integer() && value->get<std::int64_t>() >= 0)))
    return std::size_t{0};
  const std::uint64_t id = value->get<std::uint64_t>();
  const auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end())
    return std::unexpected(
        align_error(fmt::format("reference {} is not a selected pixel layer", id)));
  return std::size_t(it - ids.begin());
}

EngineResult<std::string> read_registration(const json &params) {
  const json *value = param(params, "registration");
  if (!value || !value->is_string())
    return std::string("auto");
  const std::string &word = value->get_ref<const std::string &>();
  if (word != "auto" && word != "features" && word != "intensity")
    return std::unexpected(align_error("`registration` must be auto|features|intensity"));
  return word;
}

// Only a json `true` counts; 1 or "true" reads as false.
bool flag_param(const json &params, const char *key) {
  const json *value = param(params, key);
  return value && value->is_boolean() && value->get<bool>();
}

// Never an error: every other value means bicubic.
std::uint8_t read_interpolation(const json &params) {
  // A json value of another type compares unequal to a string, so a number falls through to
  // bicubic without a type check.
  const json *value = param(params, "interpolation");
  if (value && (*value == "nearest" || *value == "nearestNeighbor"))
    return 0;
  if (value && *value == "bilinear")
    return 1;
  return 2;
}

// auto_align_layers fills this by position, so the field order matters. The surfaces are borrowed
// from the document state and follow the order of the id list, which lets `reference` index both.
struct Registration {
  std::vector<const raster::Surface *> surfaces;
  std::uint32_t width = 0, height = 0;
  std::uint8_t projection = 0;
  std::size_t reference = 0;
  bool geometric_correction = false;
  std::optional<double> focal_35mm;
};

// With `auto` the features are tried first and intensity takes over when they fail; a forced
// method has no fallback. `used` is written only on success and names the method that gave the
// result.
EngineResult<AlignResult> register_layers(const Registration &r, const std::string &registration,
                                          std::string &used) {
  if (registration != "intensity") {
    auto found = align_by_features(r.surfaces, r.width, r.height, r.projection, r.reference,
                                   r.geometric_correction, r.focal_35mm);
    if (found) {
      used = "features";
      return std::move(*found);
    }
    if (registration == "features")
      return std::unexpected(EngineError::message(std::string(no_detail)));
  }
  // The intensity method takes neither the geometric correction nor the focal hint, so falling
  // back to it drops both.
  auto result = align_by_intensity(r.surfaces, r.width, r.height, r.projection, r.reference);
  if (!result) {
    // Only a forced intensity run passes on its own reason, for instance that cylindrical isn't
    // supported. Under `auto` the same projection ends in the general message.
    if (registration == "intensity" && result.error() != no_detail)
      return std::unexpected(align_error(result.error()));
    return std::unexpected(EngineError::message(std::string(no_detail)));
  }
  used = "intensity";
  return std::move(*result);
}

EngineResult<void> commit_auto_align(Engine &engine, std::vector<WarpedLayer> warped) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // The edits go into a copy, so an early return from the loop leaves the active document as it
  // was.
  doc::Document next = *entry->state;
  for (WarpedLayer &item : warped) {
    doc::Layer *layer = doc::layer_by_index_path(next, item.layer);
    if (!layer)
      return std::unexpected(EngineError::no_such_layer(item.layer));
    if (auto *raster = std::get_if<doc::RasterContent>(&layer->content))
      raster->surface = std::move(item.pixels);
    if (layer->mask && item.mask)
      layer->mask->surface = std::move(*item.mask);
  }
  commit_document_state(engine, std::move(next), "Auto-Align Layers");
  return {};
}

// The 35-mm-equivalent focal length of the document's EXIF block, when it gives one.
std::optional<double> focal_hint(const doc::Document &document) {
  if (!document.metadata.exif)
    return std::nullopt;
  return algo::read_exif(*document.metadata.exif).focal_length_35mm;
}

// JSON has no notation for NaN or infinity.
json finite_or_null(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

} // namespace

EngineResult<json> auto_align_layers(Engine &engine, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  const std::vector<std::uint64_t> ids =
      entry ? participating_layers(*entry) : std::vector<std::uint64_t>{};
  // Without an active document the id list is empty and this check returns, which is what makes
  // the later uses of `entry` valid.
  if (ids.size() < 2)
    return std::unexpected(align_error("select two or more pixel layers"));
  const auto projection = read_projection(params);
  if (!projection)
    return std::unexpected(projection.error());
  // `surfaces` points into this state, so it has to stay in scope until the resampling is done.
  const DocState state = entry->state;
  const auto reference = read_reference(params, ids);
  if (!reference)
    return std::unexpected(reference.error());
  const auto surfaces = layer_pixel_surfaces(*state, ids);
  if (!surfaces)
    return std::unexpected(surfaces.error());
  const Registration inputs{*surfaces,          state->size.width,
                            state->size.height, *projection,
                            *reference,         flag_param(params, "geometricCorrection"),
                            focal_hint(*state)};
  const auto registration = read_registration(params);
  if (!registration)
    return std::unexpected(registration.error());
  std::string used;
  const auto result = register_layers(inputs, *registration, used);
  if (!result)
    return std::unexpected(result.error());
  const std::uint8_t interpolation = read_interpolation(params);
  // A layer's total sums the pairs it takes part in, so the reference collects them all: matches
  // (0, 1, 40) and (0, 2, 25) give {65, 40, 25}.
  std::vector<std::uint64_t> totals(ids.size(), 0);
  for (const auto &match : result->matches) {
    totals[match.i] += match.count;
    totals[match.j] += match.count;
  }
  // Undoing a lens moves the reference's own pixels: it then stays only without one.
  const bool reference_stays =
      (result->layout == 1 || result->layout == 4 || result->layout == 5) && result->radial_k == 0;
  // Indices into `ids`. A layer without a placement is reported as failed and doesn't stop the
  // others; on the cylinder and the sphere the reference is moved too, because it is projected
  // like the rest.
  std::vector<std::size_t> moved;
  json failed = json::array();
  for (std::size_t m = 0; m < ids.size(); ++m) {
    if (!result->placements[m])
      failed.push_back(ids[m]);
    else if (!(reference_stays && m == *reference))
      moved.push_back(m);
  }
  if (moved.empty())
    return std::unexpected(EngineError::message(std::string(no_detail)));
  auto warped = apply_auto_align_placements(*state, moved, ids, *result, interpolation);
  if (!warped)
    return std::unexpected(warped.error());
  if (auto committed = commit_auto_align(engine, std::move(*warped)); !committed)
    return std::unexpected(committed.error());
  // The layout comes from the result, not the request: asking for auto reports perspective after a
  // feature registration and collage after an intensity one.
  return json{{"reference", ids[*reference]},
              {"layout", std::string(projection_layout_name(result->layout))},
              {"registration", used},
              {"focal", finite_or_null(result->focal)},
              {"rms", finite_or_null(result->rms)},
              {"aligned", auto_align_layer_reports(moved, ids, *result,
                                                   projection_model_name(result->layout), totals)},
              {"failed", std::move(failed)}};
}

} // namespace engine::layer_cmds
