/*
 * Sets lock flags on the selected layers in a copy of the document and commits them as one step.
 * The params are first turned into a list of flag changes, which is then applied in the same order
 * to each layer; an empty list is replaced by a toggle of the lock-all flag.
 */
#include "layer_cmds/lock_layers_commands.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace engine::layer_cmds {
namespace {

using nlohmann::json;

enum class LockFlag : std::uint8_t { Transparency, Pixels, Position, Artboard, All };

// The flags in the order they are applied, whatever the order of the keys.
constexpr std::array<std::pair<const char *, LockFlag>, 5> lock_keys{{
    {"transparency", LockFlag::Transparency},
    {"pixels", LockFlag::Pixels},
    {"position", LockFlag::Position},
    {"artboard", LockFlag::Artboard},
    {"all", LockFlag::All},
}};

using LockChange = std::vector<std::pair<LockFlag, bool>>;

// Keys that are missing or not boolean are skipped, so params with nothing usable give an empty
// list and lead to the toggle.
LockChange given_flags(const json &params) {
  LockChange change;
  if (!params.is_object())
    return change;
  for (const auto &[key, flag] : lock_keys)
    if (const auto it = params.find(key); it != params.end() && it->is_boolean())
      change.emplace_back(flag, it->get<bool>());
  return change;
}

// A pixel lock and a transparency lock are not kept together: the pixel lock wins. Given both as
// true, transparency is set first and then cleared by the pixels case; given transparency alone on
// a pixel-locked layer, it stays off.
void apply_lock(doc::Locks &locks, LockFlag flag, bool value) {
  switch (flag) {
  case LockFlag::Transparency:
    locks.transparency = value && !locks.pixels;
    break;
  case LockFlag::Pixels:
    locks.pixels = value;
    if (value)
      locks.transparency = false;
    break;
  case LockFlag::Position:
    locks.position = value;
    break;
  case LockFlag::Artboard:
    locks.artboard = value;
    break;
  case LockFlag::All:
    locks.all = value;
    break;
  }
}

} // namespace

EngineResult<json> lock_layers(Engine &engine, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const std::vector<std::uint64_t> targets = selected_layer_ids(*entry);
  LockChange change = given_flags(params);
  doc::Document next = *entry->state;
  if (change.empty()) {
    // One layer without lock-all is enough to lock them all; they are unlocked only when none is
    // open.
    const bool some_open = std::any_of(targets.begin(), targets.end(), [&](std::uint64_t id) {
      const doc::Layer *layer = doc::find_layer_by_id(next.layers, id);
      return layer && !layer->locks.all;
    });
    change.emplace_back(LockFlag::All, some_open);
  }
  for (const std::uint64_t id : targets)
    if (doc::Layer *layer = doc::layer_by_index_path(next, id))
      for (const auto &[flag, value] : change)
        apply_lock(layer->locks, flag, value);
  commit_document_state(engine, std::move(next), "Lock Layers");
  return json{{"layers", targets.size()}};
}

} // namespace engine::layer_cmds
