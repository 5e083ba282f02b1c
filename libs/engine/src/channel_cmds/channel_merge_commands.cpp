// "channel.merge": one colour document from open grayscale documents of one size, one document
// per colour channel and the rest as alpha channels; the merged documents are closed.

#include "channel_cmds/channel_commands.hpp"

#include "channel_cmds/channel_refs.hpp"
#include "channel_cmds/channel_sources.hpp"
#include "channel_cmds/plane_bands.hpp"

#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "raster/region.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace engine::channel_cmds {
namespace {

using nlohmann::json;

// `word` is compared with the "mode" parameter and `name` appears in the error text. `colors`
// splits the document list: that many leading documents become colour planes, in channel order,
// and the ones after them become alpha channels.
struct MergeMode {
  std::string_view word;
  std::string_view name;
  color::ColorMode mode;
  std::size_t colors;
};

// The first entry doubles as the default of merge_mode, so moving rgb from the front changes what
// a call without a mode does.
constexpr MergeMode kMergeModes[] = {{"rgb", "Rgb", color::ColorMode::Rgb, 3},
                                     {"lab", "Lab", color::ColorMode::Lab, 3},
                                     {"cmyk", "Cmyk", color::ColorMode::Cmyk, 4}};

EngineError merge_error(std::string message) {
  return invalid_params_error("channel.merge", std::move(message));
}

// A missing or non-string mode falls back to the default, while a string that matches no entry is
// an error that quotes it.
EngineResult<MergeMode> merge_mode(const json &params) {
  const auto it = params.find("mode");
  if (it == params.end() || !it->is_string())
    return kMergeModes[0];
  for (const MergeMode &mode : kMergeModes)
    if (*it == mode.word)
      return mode;
  return std::unexpected(
      merge_error(fmt::format("unknown mode `{}`", it->get_ref<const std::string &>())));
}

// The open grayscale documents of the active document's size, the active one first.
std::vector<std::size_t> mergeable_documents(const Engine &engine) {
  std::vector<std::size_t> out;
  const DocumentEntry *active = active_entry(engine);
  if (!active)
    return out;
  const auto gray = [](const doc::Document &d) { return d.mode == color::ColorMode::Grayscale; };
  // An active document in another mode is left out of the list, yet its size still decides which
  // of the others qualify.
  if (gray(*active->state))
    out.push_back(*engine.active_document);
  for (std::size_t i = 0; i < engine.documents.size(); ++i) {
    const doc::Document &d = *engine.documents[i].state;
    // The active document was dealt with above; without the index test a grayscale one would be
    // listed twice.
    if (i != *engine.active_document && gray(d) && d.size == active->state->size)
      out.push_back(i);
  }
  return out;
}

// Returns at least `mode.colors` distinct, valid indexes. A given list keeps its order and may be
// longer: [2, 0, 1, 4] with rgb takes red from 2, green from 0, blue from 1 and an alpha channel
// from 4. Mode and size of listed documents are not tested here but in merge_channels.
EngineResult<std::vector<std::size_t>> merge_list(const Engine &engine, const json &params,
                                                  const MergeMode &mode) {
  std::vector<std::size_t> list;
  if (const auto it = params.find("documents"); it != params.end() && it->is_array()) {
    for (const json &element : *it) {
      // JSON can hold a non-negative whole number as signed or unsigned, so both are accepted. The
      // sign is tested before the read as uint64, where -1 would become a huge value.
      const bool whole = element.is_number_unsigned() ||
                         (element.is_number_integer() && element.get<std::int64_t>() >= 0);
      if (!whole || element.get<std::uint64_t>() >= engine.documents.size())
        return std::unexpected(merge_error("bad document index"));
      list.push_back(element.get<std::size_t>());
    }
  } else {
    list = mergeable_documents(engine);
    // The automatic list is cut to the colour count, so it never yields alpha channels. The
    // minimum matters: a plain resize would pad a short list with zeros, which are valid-looking
    // indexes, and hide the shortage from the next test.
    list.resize(std::min(list.size(), mode.colors));
  }
  if (list.size() < mode.colors)
    return std::unexpected(merge_error(fmt::format("{} needs {} grayscale documents, got {}",
                                                   mode.name, mode.colors, list.size())));
  // Each index is searched for among the ones before it. A repeated index would make
  // merge_channels close the same position twice.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i), list[i]) !=
        list.begin() + static_cast<std::ptrdiff_t>(i))
      return std::unexpected(
          merge_error(fmt::format("document {} is listed more than once", list[i])));
  return list;
}

// Needs at least `mode.colors` planes, all with one value per canvas pixel. Size, depth and
// resolution come from `reference`.
doc::Document merged_document(const doc::Document &reference, const MergeMode &mode,
                              std::string name, const std::vector<Plane> &planes) {
  doc::Document document = doc::new_document(std::move(name), reference.size.width,
                                             reference.size.height, mode.mode, reference.depth);
  document.resolution_dpi = reference.resolution_dpi;
  const color::PixelFormat format{mode.mode, reference.depth, true};
  doc::Layer layer = doc::new_layer("Background", doc::RasterContent{raster::new_surface(format)});
  layer.locks.transparency = true;
  layer.locks.position = true;
  const geom::IntRect canvas = doc::canvas_rect(document);
  const std::size_t count = planes.front().size();
  const std::size_t stride = mode.colors + 1;
  // Filled with 1 because the loop below writes the colours only, which leaves each pixel's last
  // sample, its alpha, opaque. With rgb the stride is 4: pixel 2 has its colours at 8 to 10 and
  // its alpha at 11.
  std::vector<float> samples(count * stride, 1.0f);
  for_pixel_bands(count, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i)
      for (std::size_t k = 0; k < mode.colors; ++k)
        samples[i * stride + k] = std::clamp(planes[k][i], 0.0f, 1.0f);
  });
  auto &surface = std::get<doc::RasterContent>(layer.content).surface;
  if (!canvas.empty())
    raster::write_rect_f32(surface, canvas, samples);
  raster::prune_default_tiles(surface);
  document.layers.push_back(std::move(layer));
  // Numbering starts at 1 after the colour planes: for rgb, plane 3 becomes "Alpha 1" and plane 4
  // "Alpha 2".
  for (std::size_t k = mode.colors; k < planes.size(); ++k)
    document.channels.push_back(
        new_alpha_channel(fmt::format("Alpha {}", k - mode.colors + 1),
                          plane_to_surface(channel_format(document), canvas, planes[k])));
  return document;
}

} // namespace

// The mode is not known at this point, so two documents are enough here; merge_list tests the
// count that the chosen mode needs.
CheckResult check_merge_channels(const Engine &engine) {
  if (!active_entry(engine))
    return std::unexpected(std::string("no document open"));
  if (mergeable_documents(engine).size() < 2)
    return std::unexpected(
        std::string("Merge Channels needs at least two open grayscale documents of the same size"));
  return {};
}

// Validates the list, reads every plane and builds the merged document before closing anything, so
// an error returned on the way leaves the source documents open.
Result merge_channels(Engine &engine, const json &raw) {
  const json params = raw.is_object() ? raw : json::object();
  const auto mode = merge_mode(params);
  if (!mode)
    return std::unexpected(mode.error());
  const auto list = merge_list(engine, params, *mode);
  if (!list)
    return std::unexpected(list.error());
  const doc::Document &reference = *engine.documents[list->front()].state;
  std::vector<Plane> planes;
  for (const std::size_t index : *list) {
    const doc::Document &document = *engine.documents[index].state;
    // This can only fail for a list given by the caller, since mergeable_documents already filters
    // by mode and size.
    if (document.mode != color::ColorMode::Grayscale || !(document.size == reference.size))
      return std::unexpected(merge_error(
          fmt::format("\"{}\" is not a grayscale document of the same size", document.name)));
    auto plane = source_gray_plane(document, std::nullopt, std::nullopt, ChannelRef{});
    if (!plane)
      return std::unexpected(plane.error());
    planes.push_back(std::move(*plane));
  }
  const auto name = params.find("name");
  doc::Document merged = merged_document(
      reference, *mode,
      name != params.end() && name->is_string() ? name->get<std::string>() : "Untitled", planes);
  std::vector<std::size_t> closing = *list;
  // Closing from the highest index down keeps the remaining indexes valid: for 0, 2 and 3 the
  // order is 3, 2, 0, and no removal shifts a document still to be closed.
  std::sort(closing.begin(), closing.end(), std::greater<>());
  for (const std::size_t index : closing)
    (void)close_document(engine, index); // the closed entries are not needed
  // Added after the closes, so that they cannot shift the position of the new document.
  return json{{"document", add_document(engine, std::move(merged))}};
}

} // namespace engine::channel_cmds
