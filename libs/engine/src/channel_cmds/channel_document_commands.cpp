// The channel commands that rebuild documents: spot channels (new, and merged into the image)
// and Split Channels.

#include "channel_cmds/channel_commands.hpp"

#include "channel_cmds/channel_naming.hpp"
#include "channel_cmds/channel_refs.hpp"
#include "channel_cmds/channel_sources.hpp"
#include "channel_cmds/plane_bands.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/param_color.hpp"

#include "base/ascii.hpp"
#include "color/mode_conversion.hpp"
#include "compose/render_entry.hpp"
#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "raster/region.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine::channel_cmds {
namespace {

using nlohmann::json;

// Adds spot channels, prints one into the image, and splits a document into grey documents. Adding
// and merging edit a copy of the active state, commit it, then fetch the entry again to bring its
// channel view in line with the new channel list. Merging flattens the image: the rendered
// composite with the ink on it replaces all layers. Splitting makes no such edit; it builds every
// new document from the source state before the original may be closed, and only then adds them.
const json *find_key(const json &params, std::string_view key) {
  if (!params.is_object())
    return nullptr;
  const auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

float solidity_param(const json &params) {
  const json *value = find_key(params, "solidity");
  if (!value || !value->is_number())
    return 0;
  return static_cast<float>(std::clamp(value->get<double>(), 0.0, 100.0)) / 100.0f;
}

// A channel named in the request comes first, then the targeted alpha channel, then the first spot
// channel in the list. A named or targeted channel without ink is an error and doesn't lead on to
// the search, so a different channel is never merged in its place.
EngineResult<std::size_t> spot_to_merge(const DocumentEntry &entry, const json &params) {
  const doc::Document &document = *entry.state;
  std::size_t index = 0;
  if (params.is_object() && params.contains("channel")) {
    const auto named = param_alpha_channel_index(params, document, "channel.mergeSpot");
    if (!named)
      return std::unexpected(named.error());
    index = *named;
  } else if (entry.channel_target.kind == ChannelTarget::Kind::Alpha &&
             entry.channel_target.index < document.channels.size()) {
    index = entry.channel_target.index;
  } else {
    const auto spot = std::find_if(document.channels.begin(), document.channels.end(),
                                   [](const doc::Channel &c) { return c.spot.has_value(); });
    if (spot == document.channels.end())
      return std::unexpected(invalid_params_error("channel.mergeSpot", "no spot channel"));
    index = static_cast<std::size_t>(spot - document.channels.begin());
  }
  if (!document.channels[index].spot)
    return std::unexpected(invalid_params_error("channel.mergeSpot", "not a spot channel"));
  return index;
}

// The composite with the ink printed over it: solidity 0 multiplies, 1 covers.
std::vector<float> inked_composite(const doc::Document &document, const doc::Channel &spot) {
  const geom::IntRect canvas = doc::canvas_rect(document);
  const compose::RgbaImage image = compose::render_document(document, canvas);
  const std::vector<float> coverage = read_plane(spot.surface, canvas);
  const color::Rgb ink = color::to_display_rgb(spot.spot->first);
  const float s = spot.spot->second;
  const color::PixelFormat format = working_format(document);
  const std::size_t stride = format.samples_per_pixel();
  // The shorter of the two lengths bounds the loop, so neither buffer is read past its end.
  const std::size_t count = std::min(image.pixels.size(), coverage.size());
  std::vector<float> out(count * stride);
  for_pixel_bands(count, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      const float x = std::clamp(coverage[i], 0.0f, 1.0f);
      // Alpha stays 1, so the merged image is opaque wherever the loop writes.
      color::Rgba rgba{0, 0, 0, 1};
      for (std::size_t k = 0; k < 3; ++k) {
        const float c = image.pixels[i][k];
        // With ink 0.5 over 0.8, solidity 0 gives 0.4, solidity 1 gives 0.5 and solidity 0.5 gives
        // 0.45.
        const float inked = ink[k] * ((1 - s) * c) + ink[k] * s;
        // Coverage blends between the bare and the inked colour: at 0.5, going from 0.8 to 0.4
        // gives 0.6, and at 0 the composite stays as it was.
        rgba[k] = x * (inked - c) + c;
      }
      // The mixing is done in RGB, so each pixel is converted to the document's own format as it
      // is stored.
      color::rgb_to_pixel_values_into(format, rgba, &out[i * stride]);
    }
  });
  return out;
}

// Starts blank, and the caller fills its surface. Transparency and position are locked.
doc::Layer background_layer(const color::PixelFormat &format) {
  doc::Layer layer = doc::new_layer("Background", doc::RasterContent{raster::new_surface(format)});
  layer.locks.transparency = true;
  layer.locks.position = true;
  return layer;
}

// "red" gives "R"; a first character that isn't a lowercase ASCII letter is kept. The name must
// not be empty, as front has no meaning then.
std::string split_suffix(std::string_view color_name) {
  const char first = color_name.front();
  return std::string(1, base::is_ascii_lower(first) ? static_cast<char>(first - 'a' + 'A') : first);
}

} // namespace

Result new_spot_channel(Engine &engine, const json &params) {
  const auto colour = param_color("channel.newSpot", params, "color", Rgba{1, 0, 0, 1});
  if (!colour)
    return std::unexpected(colour.error());
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  const json *from = find_key(params, "fromSelection");
  // On by default: only an explicit false turns it off. Without a selection the channel starts
  // blank either way.
  const bool from_selection = !(from && from->is_boolean()) || from->get<bool>();
  const geom::IntRect canvas = doc::canvas_rect(next);
  raster::Surface surface = from_selection && next.selection
                                ? plane_to_surface(channel_format(next), canvas,
                                                   read_plane(next.selection->surface, canvas))
                                : raster::new_surface(channel_format(next));
  const json *name = find_key(params, "name");
  doc::Channel channel = new_alpha_channel(
      name && name->is_string() ? name->get<std::string>() : next_channel_name(next, "Spot Color"),
      std::move(surface));
  channel.spot = std::pair{
      color::Color{color::ColorMode::Rgb, {(*colour)[0], (*colour)[1], (*colour)[2], 0}, 1},
      solidity_param(params)};
  next.channels.push_back(std::move(channel));
  const std::size_t index = next.channels.size() - 1;
  commit_document_state(engine, std::move(next), "New Spot Channel");
  // Fetched again because the commit may have changed the entry, and the view flags must be set on
  // the current one.
  entry = active_entry(engine);
  // The flags can be shorter than the channel list. For index 3 with one flag stored, the list
  // grows to four and the channels between stay hidden.
  if (index >= entry->shown_alpha_channels.size())
    entry->shown_alpha_channels.resize(index + 1, false);
  entry->shown_alpha_channels[index] = true;
  note_view_change(*entry);
  return json{{"channel", index}};
}

Result merge_spot_channel(Engine &engine, const json &params) {
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const auto index = spot_to_merge(*entry, params);
  if (!index)
    return std::unexpected(index.error());
  doc::Document next = *entry->state;
  const color::PixelFormat format = working_format(next);
  doc::Layer background = background_layer(format);
  // Refers into the background layer, so all writing and pruning must be finished before the layer
  // is moved into the document.
  auto &surface = std::get<doc::RasterContent>(background.content).surface;
  const geom::IntRect canvas = doc::canvas_rect(next);
  // Rendered while the copy still has its layers and the spot channel; both are removed below.
  const std::vector<float> samples = inked_composite(next, next.channels[*index]);
  if (!canvas.empty())
    raster::write_rect_f32(surface, canvas, samples);
  raster::prune_default_tiles(surface);
  // Saved before the move, because the commit needs the id of the layer that replaces the others.
  const std::uint64_t id = background.id;
  next.layers.clear();
  next.layers.push_back(std::move(background));
  next.channels.erase(next.channels.begin() + static_cast<std::ptrdiff_t>(*index));
  commit_document_state(engine, std::move(next), "Merge Spot Channel", {false, id});
  entry = active_entry(engine);
  // Removing a channel shifts the indexes after it, so a kept target or visibility flag could
  // point at the wrong channel. The view goes back to its defaults.
  entry->channel_target = ChannelTarget{};
  entry->hidden_color_channels.clear();
  entry->shown_alpha_channels.clear();
  entry->layer_mask_view.reset();
  entry->quick_mask_hidden = false;
  revalidate_targets(*entry);
  note_view_change(*entry);
  return json();
}

Result split_channels(Engine &engine, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const DocState source = entry->state;
  const auto pixels = document_mode_pixels(*source, std::nullopt);
  if (!pixels)
    return std::unexpected(pixels.error());
  const ChannelNaming naming = naming_of(source->mode);
  // One sample per colour plus alpha: RGB has a stride of 4, so the third colour of pixel 10 is at
  // index 42.
  const std::size_t stride = naming.colors.size() + 1;
  const std::size_t count = pixels->size() / stride;
  std::vector<doc::Document> made;
  // One buffer serves every colour in turn; each round overwrites all of it.
  Plane plane(count);
  for (std::size_t k = 0; k < naming.colors.size(); ++k) {
    for_pixel_bands(count, [&](std::size_t first, std::size_t last) {
      for (std::size_t i = first; i < last; ++i)
        plane[i] = (*pixels)[i * stride + k];
    });
    // The red channel of "Photo" becomes "Photo_R". Extra channels below use their full names.
    made.push_back(
        document_from_plane(source->name + "_" + split_suffix(naming.colors[k]), *source, plane));
  }
  const geom::IntRect canvas = doc::canvas_rect(*source);
  for (const doc::Channel &channel : source->channels)
    made.push_back(document_from_plane(source->name + "_" + channel.name, *source,
                                       read_plane(channel.surface, canvas)));
  const json *close = find_key(params, "closeOriginal");
  // The original closes unless the request says false. This comes before the new documents are
  // added, so the reported positions already allow for its removal.
  if (!(close && close->is_boolean() && !close->get<bool>()))
    (void)close_document(engine, *engine.active_document); // its entry is not needed
  json positions = json::array();
  for (doc::Document &document : made)
    positions.push_back(add_document(engine, std::move(document)));
  return json{{"documents", std::move(positions)}};
}

} // namespace engine::channel_cmds
