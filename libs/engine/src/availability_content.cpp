// Availability checks about what layers and documents hold: type layers and their text shape,
// smart objects and their filters, alpha and spot channels, and the timeline.

#include "engine/availability.hpp"

#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "availability_support.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <variant>

namespace engine {
namespace {

using namespace availability_support;

// The text record of the active layer when it is a type layer, else the reason.
std::expected<const doc::TextContent *, std::string> active_type_text(const Engine &engine) {
  // The document is tested first so that its absence gets its own reason; the error text of
  // active_layer is dropped here.
  if (!active_document(engine))
    return std::unexpected(std::string("no document open"));
  const auto layer = active_layer(engine);
  // A missing layer leaves the pointer null as well, so it is refused in the same words as a layer
  // of another kind.
  const auto *text = layer ? std::get_if<doc::TextContent>(&(*layer)->content) : nullptr;
  if (!text)
    return std::unexpected(std::string("the active layer is not a type layer"));
  // The pointer leads into the layer's own content, so it must not be kept past a change to the
  // document.
  return text;
}

// Passes when the active type layer's text shape is `Wanted`; otherwise the reason for the
// shape it has, in the order point, box, path.
template <class Wanted>
CheckResult type_shape_is(const Engine &engine, std::string_view point, std::string_view box,
                          std::string_view path) {
  const auto text = active_type_text(engine);
  if (!text)
    return refuse(text.error());
  const doc::TextShape &shape = (*text)->shape;
  // The wanted shape is tested first, so the reason passed in for that shape never reaches the
  // user.
  if (std::holds_alternative<Wanted>(shape))
    return {};
  if (std::holds_alternative<doc::PointText>(shape))
    return refuse(std::string(point));
  if (std::holds_alternative<doc::BoxText>(shape))
    return refuse(std::string(box));
  // Whatever is neither point nor box text is taken for path text, so a further shape added to the
  // variant would be reported as path.
  return refuse(std::string(path));
}

// The smart object the active layer holds, or nothing: no document, no layer or another kind.
const doc::SmartContent *active_smart(const Engine &engine) {
  const auto layer = active_layer(engine);
  return layer ? std::get_if<doc::SmartContent>(&(*layer)->content) : nullptr;
}

// The caller words the missing-document reason, while no active layer and a layer of another kind
// share one reason.
CheckResult smart_object_or(const Engine &engine, std::string_view no_document) {
  if (!active_document(engine))
    return refuse(std::string(no_document));
  if (!active_smart(engine))
    return refuse("the active layer is not a smart object");
  return {};
}

// Passes when a type layer is among the selected layers of the active document.
CheckResult type_among_selected(const Engine &engine, std::string_view no_document) {
  const DocumentEntry *entry = active_entry(engine);
  // The loop below reads the layers of the state, so an entry without a state is refused like a
  // missing entry.
  if (!entry || !entry->state)
    return refuse(std::string(no_document));
  // One type layer is enough: a pixel layer and a type layer selected together pass. Ids that find
  // no layer are skipped, and an empty selection falls through to the refusal.
  for (const std::uint64_t id : selected_layer_ids(*entry))
    if (const doc::Layer *layer = doc::find_layer_by_id(entry->state->layers, id);
        layer && is_type(*layer))
      return {};
  return refuse("select a type layer");
}

} // namespace

CheckResult check_active_type_layer(const Engine &engine) {
  const auto text = active_type_text(engine);
  if (!text)
    return refuse(text.error());
  return {};
}

CheckResult check_type_targets(const Engine &engine) {
  return type_among_selected(engine, "no active document");
}

// The same test as check_type_targets; only the words for a missing document differ.
CheckResult check_style_target(const Engine &engine) {
  return type_among_selected(engine, "no document open");
}

CheckResult check_document_has_type_layers(const Engine &engine) {
  // with_document takes a plain function pointer, so the tests handed to it cannot capture
  // anything. Since any_layer searches at any depth, a type layer inside a group counts.
  return with_document(
      engine, [](const doc::Document &d) { return any_layer(d, is_type); },
      "the document has no type layers");
}

CheckResult check_convert_to_point_text(const Engine &engine) {
  return type_shape_is<doc::BoxText>(engine, "the type layer is already point text", "",
                                     "the type layer is path text");
}

// Only point text passes. Path text is not accepted directly; its reason names the step that has
// to come first.
CheckResult check_convert_to_paragraph_text(const Engine &engine) {
  return type_shape_is<doc::PointText>(engine, "", "the type layer is already paragraph text",
                                       "detach the type layer from its path first");
}

// Point and box text share one reason, since neither has a path to be released from.
CheckResult check_release_type_from_path(const Engine &engine) {
  return type_shape_is<doc::PathText>(engine, "the type layer is not on a path",
                                      "the type layer is not on a path", "");
}

// Passes on the error of active_layer and names the kind of a wrong layer, where smart_object_or
// uses fixed words for both.
CheckResult check_active_smart_object(const Engine &engine) {
  const auto layer = active_layer(engine);
  if (!layer)
    return refuse(layer.error());
  if (!is_smart(**layer))
    return refuse(
        fmt::format("the active layer is {} layer, not a smart object", kind_words(**layer)));
  return {};
}

CheckResult check_smart_object_warp(const Engine &engine) {
  return smart_object_or(engine, "no document open");
}

CheckResult check_smart_object_warp_box(const Engine &engine) {
  return smart_object_or(engine, "no document");
}

CheckResult check_smart_object_has_filters(const Engine &engine) {
  // This has to pass first, because the result of active_smart is dereferenced below without a
  // null test.
  if (auto smart = check_active_smart_object(engine); !smart)
    return smart;
  if (active_smart(engine)->smart_filters.empty())
    return refuse("the smart object has no smart filters");
  return {};
}

CheckResult check_alpha_channels(const Engine &engine) {
  return with_document(
      engine, [](const doc::Document &d) { return !d.channels.empty(); },
      "the document has no alpha channels");
}

CheckResult check_spot_channels(const Engine &engine) {
  return with_document(
      engine,
      [](const doc::Document &d) {
        // A channel is a spot channel when its spot value is set, so a document whose channels all
        // lack one is refused.
        return std::any_of(d.channels.begin(), d.channels.end(),
                           [](const doc::Channel &channel) { return channel.spot.has_value(); });
      },
      "the document has no spot channels");
}

CheckResult check_split_channels(const Engine &engine) {
  // Color channels and extra channels are added up: 1 + 0 = 1 is refused, while one color channel
  // with one extra channel gives 2 and passes.
  return with_document(
      engine, [](const doc::Document &d) { return color_channel_count(d) + d.channels.size() > 1; },
      "only one channel to split");
}

CheckResult check_timeline(const Engine &engine) {
  const doc::Document *document = active_document(engine);
  if (!document)
    return refuse("no document");
  if (!document->timeline)
    return refuse("no timeline (create one first)");
  return {};
}

CheckResult check_revert_available(const Engine &engine) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry || !entry->state)
    return refuse("no document open");
  // Tested before the path is dereferenced below.
  if (!entry->path)
    return refuse("the document has never been saved");
  // With an error code the query returns false instead of throwing, so a folder, a missing file
  // and a path that can't be queried all get the same refusal.
  std::error_code error;
  if (!std::filesystem::is_regular_file(*entry->path, error))
    return refuse(fmt::format("{} is not a file on disk", *entry->path));
  return {};
}

} // namespace engine
