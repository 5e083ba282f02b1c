/*
 * Adds a short list of the existing layers to an error about a missing layer. hint_missing_layer
 * decides whether the hint applies, and layer_list_hint builds it from ids and shortened names.
 */
#include "engine/run_command.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine {
namespace {

constexpr std::size_t hint_layers = 20;
constexpr std::size_t hint_name_chars = 64;

// The first `count` code points of UTF-8 text, or the whole text when it is no longer.
std::string_view first_chars(std::string_view text, std::size_t count, bool &cut) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes are not counted, so the cut falls between code points.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
      continue;
    if (chars == count) {
      cut = true;
      return text.substr(0, i);
    }
    ++chars;
  }
  cut = false;
  return text;
}

// Invalid UTF-8 in a name is replaced; the default handler would throw.
std::string json_quoted(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::string layer_list_hint(const doc::Document &document) {
  const auto flat = doc::flatten_layers(document);
  if (flat.empty())
    return "the document has no layers";
  std::vector<std::string> pieces;
  for (std::size_t k = 0; k < flat.size() && k < hint_layers; ++k) {
    // Walks the flat list from its end; with 23 layers, 20 are named and the last piece says 3
    // more.
    const doc::Layer &layer = *flat[flat.size() - 1 - k].layer;
    bool cut = false;
    std::string name(first_chars(layer.name, hint_name_chars, cut));
    if (cut)
      name += "\u2026";
    pieces.push_back(fmt::format("{} {}", layer.id, json_quoted(name)));
  }
  if (flat.size() > hint_layers)
    pieces.push_back(
        fmt::format("\u2026 {} more (see `document.inspect`)", flat.size() - hint_layers));
  return fmt::format("the document's layers are {} (a `layer` param takes an id or a name)",
                     fmt::join(pieces, ", "));
}

EngineError hint_missing_layer(const Engine &engine, EngineError error) {
  if (error.kind != EngineError::Kind::NoSuchLayer)
    return error;
  const DocumentEntry *entry = active_entry(engine);
  // The error stays as it is when the active document does hold that id, since the list would then
  // contradict it.
  if (!entry || doc::find_layer_by_id(entry->state->layers, error.layer))
    return error;
  return EngineError::no_such_layer_hint(error.layer, layer_list_hint(*entry->state));
}

} // namespace engine
