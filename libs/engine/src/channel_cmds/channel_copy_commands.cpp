// "channel.duplicate" and "channel.options": copies of a channel into this, another or a new
// document, and the options of an alpha channel, a spot channel or the quick mask.

#include "channel_cmds/channel_commands.hpp"

#include "channel_cmds/channel_naming.hpp"
#include "channel_cmds/channel_refs.hpp"
#include "channel_cmds/channel_sources.hpp"
#include "channel_cmds/plane_bands.hpp"

#include "engine/channel_list.hpp"
#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/param_color.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "raster/format_conversion.hpp"
#include "raster/region.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace engine::channel_cmds {
namespace {

using nlohmann::json;
using Kind = ChannelRef::Kind;

// Copies a channel to a document of the caller's choice, and edits the options of stored channels
// and the quick mask. A duplicate starts as a separate record that is named and perhaps inverted,
// then becomes a new document or is appended to the destination, which is made active just for
// that commit. Options are first parsed into ChannelOptions, where an unset field leaves the old
// value alone. apply_channel_options then serves both kinds of target: a channel in a copied
// document, or a temporary channel standing in for the engine's quick-mask settings.
const json *find_param(const json &params, std::string_view key) {
  if (!params.is_object())
    return nullptr;
  const auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

EngineError duplicate_error(std::string message) {
  return invalid_params_error("channel.duplicate", std::move(message));
}

// The mode's own colour name for a valid colour index. Any other reference, an index out of range
// included, gets the composite's name.
std::string source_name(const doc::Document &document, const ChannelRef &ref) {
  const ChannelNaming naming = naming_of(document.mode);
  if (ref.kind == Kind::Color && ref.index < naming.colors.size())
    return std::string(naming.colors[ref.index]);
  return std::string(naming.composite);
}

// The duplicate's record before naming: a copy of a channel record, or a new one from a plane.
EngineResult<doc::Channel> duplicate_record(const DocumentEntry &entry, const ChannelRef &ref) {
  const doc::Document &document = *entry.state;
  if (ref.kind == Kind::Alpha) {
    if (ref.index >= document.channels.size())
      return std::unexpected(duplicate_error(fmt::format("no alpha channel {}", ref.index)));
    // The whole record is copied, so colour, opacity and spot ink go along with the samples. A
    // duplicate built from a plane below starts with just a name and samples.
    return document.channels[ref.index];
  }
  if (ref.kind == Kind::QuickMask) {
    if (!document.quick_mask)
      return std::unexpected(duplicate_error("not in Quick Mask mode"));
    return *document.quick_mask;
  }
  auto plane = source_gray_plane(document, std::nullopt, entry.active_layer, ref);
  if (!plane)
    return std::unexpected(plane.error());
  return new_alpha_channel(
      source_name(document, ref),
      plane_to_surface(channel_format(document), doc::canvas_rect(document), *plane));
}

void invert_surface(doc::Channel &record, const geom::IntRect &canvas) {
  std::vector<float> plane = read_plane(record.surface, canvas);
  for_pixel_bands(plane.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i)
      plane[i] = 1.0f - plane[i];
  });
  record.surface = plane_to_surface(record.surface.format, canvas, plane);
}

// Appends to whichever document is active, so the caller must activate the destination first, and
// there must be one, as the entry isn't checked here.
std::size_t commit_duplicated_channel(Engine &engine, doc::Channel record) {
  const DocumentEntry *entry = active_entry(engine);
  doc::Document next = *entry->state;
  const color::PixelFormat format = channel_format(next);
  // The record may come from a document with another sample depth, and the channel must match the
  // one it joins.
  if (!(record.surface.format == format))
    record.surface = raster::convert_pixel_format(record.surface, format);
  next.channels.push_back(std::move(record));
  const std::size_t index = next.channels.size() - 1;
  commit_document_state(engine, std::move(next), "Duplicate Channel");
  return index;
}

// An unset field means the parameter was missing or unusable, and the channel then keeps its
// present value or a fallback from apply_channel_options.
struct ChannelOptions {
  std::optional<std::string> name;
  // Kept as text, because "spot" is a kind of channel and not one of the senses parse_indicates
  // knows. apply_channel_options tells them apart.
  std::optional<std::string> indicates;
  std::optional<float> solidity;
  std::optional<float> opacity;
  std::optional<color::Color> color;
};

// Divides first and clamps after: 45 gives 0.45, 130 gives 1 and -5 gives 0. A value that isn't a
// number counts as absent.
std::optional<float> percent(const json &params, std::string_view key) {
  const json *value = find_param(params, key);
  if (!value || !value->is_number())
    return std::nullopt;
  return std::clamp(static_cast<float>(value->get<double>()) / 100.0f, 0.0f, 1.0f);
}

EngineResult<ChannelOptions> read_options(const json &params) {
  ChannelOptions options;
  // A name of nothing but spaces is ignored, so it can't blank out the channel's present name.
  if (const json *name = find_param(params, "name"); name && name->is_string())
    if (std::string trimmed = trim_space(name->get_ref<const std::string &>()); !trimmed.empty())
      options.name = std::move(trimmed);
  // The key is tested first because param_color is given red as its default. Without the test, a
  // request with no colour would turn the channel red.
  if (find_param(params, "color")) {
    const auto rgba = param_color("channel.options", params, "color", Rgba{1, 0, 0, 1});
    if (!rgba)
      return std::unexpected(rgba.error());
    options.color = color::Color{color::ColorMode::Rgb, {(*rgba)[0], (*rgba)[1], (*rgba)[2], 0}, 1};
  }
  options.opacity = percent(params, "opacity");
  options.solidity = percent(params, "solidity");
  if (const json *indicates = find_param(params, "indicates"); indicates && indicates->is_string())
    options.indicates = indicates->get<std::string>();
  return options;
}

void apply_overlay(const ChannelOptions &options, doc::Channel &channel) {
  if (options.color)
    channel.color = *options.color;
  if (options.opacity)
    channel.opacity = *options.opacity;
}

// Without `indicates` the channel keeps its kind; "spot" makes it a spot channel; any other known
// word makes it an ordinary one. The name is set before `indicates` is checked, so after an error
// the caller must throw the edited record away.
EngineResult<void> apply_channel_options(const ChannelOptions &options, doc::Channel &channel) {
  if (options.name)
    channel.name = *options.name;
  if (!options.indicates) {
    if (channel.spot) {
      if (options.color)
        channel.spot->first = *options.color;
      // For a spot channel, opacity stands in when no solidity is given: an opacity of 40 alone
      // sets the solidity to 0.4. If both are given, solidity wins.
      if (const auto solidity = options.solidity ? options.solidity : options.opacity)
        channel.spot->second = *solidity;
      return {};
    }
    apply_overlay(options, channel);
    return {};
  }
  if (*options.indicates == "spot") {
    // The ink comes from the request, then from the ink already there, then from the overlay
    // colour, so an alpha channel turned into a spot channel keeps its colour.
    const color::Color ink = options.color  ? *options.color
                             : channel.spot ? channel.spot->first
                                            : channel.color;
    const float solidity = options.solidity ? *options.solidity
                           : channel.spot   ? channel.spot->second
                                            : 0.0f;
    channel.spot = std::pair{ink, solidity};
    return {};
  }
  const auto sense = parse_indicates(json(*options.indicates));
  if (!sense)
    return std::unexpected(invalid_params_error(
        "channel.options", fmt::format("unknown `indicates` {}", *options.indicates)));
  channel.indicates = *sense;
  // Choosing an area sense ends the spot channel: its ink and solidity are dropped, and the colour
  // and opacity go to the overlay instead.
  channel.spot.reset();
  apply_overlay(options, channel);
  return {};
}

// The engine's quick-mask options, then the document's quick mask when there is one.
Result quick_mask_options(Engine &engine, const ChannelOptions &options) {
  const DocumentEntry *entry = active_entry(engine);
  QuickMaskOptions &kept = engine.quick_mask_options;
  // A throwaway channel filled from the engine's settings lets the quick mask share the rules of
  // ordinary channels. Its name is never written back.
  doc::Channel working;
  working.name = "Quick Mask";
  working.color = kept.color;
  working.opacity = kept.opacity;
  working.indicates = kept.indicates;
  if (auto applied = apply_channel_options(options, working); !applied)
    return std::unexpected(applied.error());
  // Tested before the settings are stored, so a refused request changes neither the engine nor the
  // document.
  if (working.spot)
    return std::unexpected(
        invalid_params_error("channel.options", "Quick Mask can't be a spot channel"));
  kept = {working.color, working.opacity, working.indicates};
  // With no quick mask in the document only the engine's settings change, and no history step is
  // made.
  if (!entry->state->quick_mask)
    return active_channel_list(engine);
  doc::Document next = *entry->state;
  doc::Channel &mask = *next.quick_mask;
  const geom::IntRect canvas = doc::canvas_rect(next);
  // A mask made without a selection holds one neutral value throughout, and which value that is
  // depends on the sense. If the sense flips, an untouched mask must flip too, or it would
  // suddenly stand for the opposite.
  if (next.quick_mask_unselected && working.indicates != mask.indicates) {
    // The neutral value under the old sense, since the stored samples were written with it.
    const float neutral = mask.indicates == doc::ChannelIndicates::MaskedAreas ? 1.0f : 0.0f;
    const std::vector<float> plane = read_plane(mask.surface, canvas);
    const bool untouched = std::all_of(plane.begin(), plane.end(), [&](float v) {
      // The tolerance lets tiny rounding differences pass: against a neutral 1, a sample of 0.999
      // counts as untouched and 0.99 does not.
      return std::abs(v - neutral) <= 0.0019607844f;
    });
    // A mask that has been painted on keeps its samples, and only its sense changes. An untouched
    // one is rebuilt: filled with 1 for masked areas, otherwise left as the blank surface.
    if (untouched) {
      mask.surface = raster::new_surface(channel_format(next));
      if (working.indicates == doc::ChannelIndicates::MaskedAreas && !canvas.empty())
        raster::fill_rect(mask.surface, canvas, std::vector<float>{1.0f});
    }
  }
  mask.color = working.color;
  mask.opacity = working.opacity;
  mask.indicates = working.indicates;
  commit_document_state(engine, std::move(next), "Quick Mask Options");
  return active_channel_list(engine);
}

} // namespace

Result duplicate_channel(Engine &engine, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const json *value = find_param(params, "channel");
  const auto ref = value ? parse_channel_ref(*value, *entry->state) : std::nullopt;
  if (!ref)
    return std::unexpected(duplicate_error("missing or unknown `channel`"));
  auto record = duplicate_record(*entry, *ref);
  if (!record)
    return std::unexpected(record.error());
  const json *name = find_param(params, "name");
  // "Alpha 1" becomes "Alpha 1 copy" unless a string is given, which is used as it is, even when
  // empty.
  record->name = name && name->is_string() ? name->get<std::string>() : record->name + " copy";
  const geom::IntRect canvas = doc::canvas_rect(*entry->state);
  if (const json *invert = find_param(params, "invert"); invert && *invert == json(true))
    invert_surface(*record, canvas);
  // The string "new" is handled before the index lookup. The plane is read after the inversion, so
  // the new document shows the inverted samples.
  if (const json *target = find_param(params, "document"); target && *target == json("new")) {
    const std::size_t index =
        add_document(engine, document_from_plane(record->name, *entry->state,
                                                 read_plane(record->surface, canvas)));
    return json{{"document", index}};
  }
  const auto destination = param_document_index(engine, params);
  if (!destination)
    return std::unexpected(destination.error());
  const doc::Document &target = *engine.documents[*destination].state;
  // Samples are carried over pixel for pixel with no scaling, so the canvases must have equal
  // sizes.
  if (!(target.size == entry->state->size))
    return std::unexpected(duplicate_error("the destination document must have the same size"));
  // Remembered so that the user's document is active again after the commit, which works on the
  // active one.
  const std::size_t source = *engine.active_document;
  // Both indexes name open documents, so neither switch can be refused.
  (void)set_active_document(engine, *destination);
  const std::size_t index = commit_duplicated_channel(engine, std::move(*record));
  (void)set_active_document(engine, source);
  return json{{"channel", index}, {"document", *destination}};
}

Result channel_options(Engine &engine, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const json *value = find_param(params, "channel");
  const auto ref = value ? parse_channel_ref(*value, *entry->state) : std::nullopt;
  if (!ref)
    return std::unexpected(invalid_params_error("channel.options", "missing or unknown `channel`"));
  const auto options = read_options(params);
  if (!options)
    return std::unexpected(options.error());
  // Comes before the range check because the quick mask isn't kept in the channel list and would
  // be refused there.
  if (ref->kind == Kind::QuickMask)
    return quick_mask_options(engine, *options);
  // Turns away colour and composite references, and guards the indexing below against an index
  // past the end.
  if (ref->kind != Kind::Alpha || ref->index >= entry->state->channels.size())
    return std::unexpected(invalid_params_error(
        "channel.options", R"(`channel` must be an alpha/spot channel or "quickMask")"));
  doc::Document next = *entry->state;
  if (auto applied = apply_channel_options(*options, next.channels[ref->index]); !applied)
    return std::unexpected(applied.error());
  commit_document_state(engine, std::move(next), "Channel Options");
  return active_channel_list(engine);
}

} // namespace engine::channel_cmds
