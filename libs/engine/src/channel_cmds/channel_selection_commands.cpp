// "select.saveSelection" and "select.loadSelection": the selection stored into a channel of this
// or another document of the same size, and a selection made from any channel source.

#include "channel_cmds/channel_commands.hpp"

#include "channel_cmds/channel_refs.hpp"
#include "channel_cmds/channel_sources.hpp"
#include "channel_cmds/plane_bands.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace engine::channel_cmds {
namespace {

using nlohmann::json;

// New and Replace both take the incoming values, but differ when saving: New adds a channel even
// if an existing one is named, while Replace overwrites the named one.
enum class Combine : std::uint8_t { New, Replace, Add, Subtract, Intersect };

// A missing or non-string operation means New, while an unknown word is an error. Loading passes
// replace_is_new as true, since a loaded selection has no separate channel to overwrite.
EngineResult<Combine> read_operation(const json &params, std::string_view command,
                                     bool replace_is_new) {
  const auto it = params.is_object() ? params.find("operation") : params.end();
  if (!params.is_object() || it == params.end() || !it->is_string())
    return Combine::New;
  const std::string &word = it->get_ref<const std::string &>();
  if (word == "new")
    return Combine::New;
  if (word == "replace")
    return replace_is_new ? Combine::New : Combine::Replace;
  if (word == "add")
    return Combine::Add;
  if (word == "subtract")
    return Combine::Subtract;
  if (word == "intersect")
    return Combine::Intersect;
  return std::unexpected(
      invalid_params_error(std::string(command), fmt::format("unknown operation `{}`", word)));
}

// Both values must be in the same units: saving passes 0..1 and loading passes 0..255. Add takes
// the larger value rather than the sum, so 0.5 with 0.5 stays 0.5, and Subtract stops at 0, as in
// 0.25 minus 0.75.
float combined(Combine op, float current, float incoming) {
  switch (op) {
  case Combine::Add:
    return std::max(current, incoming);
  case Combine::Subtract:
    return std::max(current - incoming, 0.0f);
  case Combine::Intersect:
    return std::min(current, incoming);
  default:
    return incoming;
  }
}

// What "targeted" stands for: the Channels panel's target as a channel reference.
json targeted_reference(const ChannelTarget &target) {
  using TK = ChannelTarget::Kind;
  // The results have to be forms that parse_channel_ref accepts: a bare number is an alpha index,
  // and "vectorMask" matches its keyword because case is ignored.
  switch (target.kind) {
  case TK::Color:
    return {{"color", target.index}};
  case TK::Alpha:
    return target.index;
  case TK::LayerMask:
    return "mask";
  case TK::VectorMask:
    return "vectorMask";
  default:
    return "composite";
  }
}

// Expects the reference after "targeted" has been replaced; one that does not parse gets the
// general name.
std::string load_step_name(const json &channel, const doc::Document &document) {
  const auto ref = parse_channel_ref(channel, document);
  if (ref && ref->kind == ChannelRef::Kind::LayerMask)
    return "Load Layer Mask";
  if (ref && ref->kind == ChannelRef::Kind::Transparency)
    return "Load Transparency";
  return "Load Selection";
}

// The selection's 8-bit values combined with the plane, quantised as the selection stores them.
std::optional<doc::Selection> combined_selection(const doc::Document &document, const Plane &plane,
                                                 Combine op) {
  const geom::IntRect canvas = doc::canvas_rect(document);
  if (canvas.empty())
    return std::nullopt;
  // No selection counts as all zeros, so Add gives the incoming plane and Intersect gives nothing.
  Plane current = document.selection ? read_plane(document.selection->surface, canvas)
                                     : Plane(plane.size(), 0.0f);
  Plane values(plane.size());
  for_pixel_bands(plane.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      // Both sides are brought to whole steps of 0..255 before combining, so the result falls on
      // values that 8 bits can hold. A plane value of 0.5 becomes 128; subtracted from a current
      // 200 it leaves 72, stored as 72/255.
      const float q = std::floor(std::clamp(plane[i], 0.0f, 1.0f) * 255.0f + 0.5f);
      const float s = std::round(current[i] * 255.0f);
      values[i] = std::clamp(combined(op, s, q), 0.0f, 255.0f) / 255.0f;
    }
  });
  const color::PixelFormat format{color::ColorMode::Grayscale, color::SampleFormat::U8, false};
  raster::Surface surface = plane_to_surface(format, canvas, values);
  // If every value came out as zero, pruning leaves no tiles, and the document gets no selection
  // rather than an empty one.
  if (surface.tiles.empty())
    return std::nullopt;
  return doc::Selection{std::move(surface), 1, true};
}

EngineError save_error(std::string message) {
  return invalid_params_error("select.saveSelection", std::move(message));
}

// The channel the selection goes into: a new one (none) or an existing alpha index.
EngineResult<std::optional<std::size_t>> save_target(const json &params,
                                                     const doc::Document &document, Combine op) {
  const auto it = params.is_object() ? params.find("channel") : params.end();
  // This is a success holding no index, which the caller must tell apart from an error: it tests
  // the result first and then the optional inside it.
  if (!params.is_object() || it == params.end() || it->is_null() || *it == json("new"))
    return std::nullopt;
  const auto ref = parse_channel_ref(*it, document);
  if (!ref || ref->kind != ChannelRef::Kind::Alpha || ref->index >= document.channels.size())
    return std::unexpected(save_error(R"(`channel` must be "new" or an existing alpha channel)"));
  // Comes after the checks, so a bad channel reference is refused even when the operation would
  // add a new channel anyway.
  if (op == Combine::New)
    return std::nullopt;
  return static_cast<std::size_t>(ref->index);
}

// A name made only of white space counts as absent: a new channel then gets a default name and an
// existing one keeps its own.
std::optional<std::string> given_name(const json &params) {
  const auto it = params.is_object() ? params.find("name") : params.end();
  if (!params.is_object() || it == params.end() || !it->is_string())
    return std::nullopt;
  std::string trimmed = trim_space(it->get_ref<const std::string &>());
  return trimmed.empty() ? std::nullopt : std::optional(std::move(trimmed));
}

} // namespace

// Reads the selection from the active document, then makes the destination active for the commit,
// which is given no document of its own, and finally switches back. Every check that can fail
// comes before the first switch, so an error leaves the active document as it was.
Result save_selection(Engine &engine, const json &params) {
  const auto op = read_operation(params, "select.saveSelection", false);
  if (!op)
    return std::unexpected(op.error());
  const auto destination = param_document_index(engine, params);
  if (!destination)
    return std::unexpected(destination.error());
  const DocumentEntry *active = active_entry(engine);
  if (!active)
    return std::unexpected(EngineError::no_document());
  const doc::Document &source = *active->state;
  const geom::IntRect canvas = doc::canvas_rect(source);
  const Plane selection = source.selection
                              ? read_plane(source.selection->surface, canvas)
                              : Plane(canvas.empty() ? 0 : std::size_t(canvas.x1) * canvas.y1);
  const doc::Document &target = *engine.documents[*destination].state;
  // The plane is written to the destination using the source's canvas rectangle, so the two sizes
  // must agree.
  if (!(target.size == source.size))
    return std::unexpected(save_error("the destination document must have the same size"));
  const auto channel = save_target(params, target, *op);
  if (!channel)
    return std::unexpected(channel.error());
  const std::size_t previous = *engine.active_document;
  // Both indexes name open documents, so neither switch can be refused.
  (void)set_active_document(engine, *destination);
  // The active entry is now the destination. Its state is copied, and the changes go to the copy
  // until the commit.
  doc::Document next = *active_entry(engine)->state;
  const std::optional<std::string> name = given_name(params);
  // The old channel count is the position that push_back gives a new channel.
  std::size_t index = next.channels.size();
  if (!*channel) {
    next.channels.push_back(
        new_alpha_channel(name.value_or(next_channel_name(next, "Alpha")),
                          plane_to_surface(channel_format(next), canvas, selection)));
  } else {
    index = **channel;
    doc::Channel &record = next.channels[index];
    Plane values = read_plane(record.surface, canvas);
    // The shorter length bounds the loop, keeping both planes in range.
    for_pixel_bands(std::min(values.size(), selection.size()),
                    [&](std::size_t first, std::size_t last) {
                      for (std::size_t i = first; i < last; ++i)
                        values[i] = combined(*op, values[i], selection[i]);
                    });
    record.surface = plane_to_surface(channel_format(next), canvas, values);
    if (name)
      record.name = *name;
  }
  // Copied out before the document is moved into the commit.
  const std::string stored = next.channels[index].name;
  commit_document_state(engine, std::move(next), "Save Selection");
  (void)set_active_document(engine, previous);
  return json{{"channel", index}, {"document", *destination}, {"name", stored}};
}

Result load_selection(Engine &engine, const json &params) {
  const auto op = read_operation(params, "select.loadSelection", true);
  if (!op)
    return std::unexpected(op.error());
  if (!params.is_object() || !params.contains("channel"))
    return std::unexpected(invalid_params_error("select.loadSelection", "missing `channel`"));
  // A copy, because "targeted" may be replaced below and the parameters are const.
  json source = params;
  if (source["channel"] == json("targeted")) {
    const DocumentEntry *entry = active_entry(engine);
    if (!entry)
      return std::unexpected(EngineError::no_document());
    source["channel"] = targeted_reference(entry->channel_target);
  }
  auto planes = read_source_planes(engine, source, "select.loadSelection", true);
  if (!planes)
    return std::unexpected(planes.error());
  // Guards the front() call below, which needs at least one plane.
  if (planes->empty())
    return std::unexpected(
        invalid_params_error("select.loadSelection", "the channel has no pixels"));
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  const std::string step = load_step_name(source["channel"], next);
  next.selection = combined_selection(next, planes->front(), *op);
  // Read before the document is moved away by the commit.
  const bool selected = next.selection.has_value();
  commit_document_state(engine, std::move(next), step);
  return json{{"selected", selected}};
}

} // namespace engine::channel_cmds
