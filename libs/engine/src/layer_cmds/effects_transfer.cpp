/*
 * Edits target and source in one private document copy and commits once, so a move is a single
 * step and a missing layer leaves the open document unchanged. The style comes ready in the
 * request; the source layer is touched just when the effects are moved.
 */
#include "layer_cmds/effects_transfer.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"

#include <algorithm>

namespace engine {

EngineResult<void> transfer_layer_effects(Engine &engine, std::string step_name,
                                          const EffectsTransfer &request) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  doc::Layer *target = doc::layer_by_index_path(next, request.target);
  if (!target)
    return std::unexpected(EngineError::no_such_layer(request.target));
  // Raw PSD data describes the effects as they were, so it is dropped wherever they change.
  target->effects.psd_raw.reset();
  if (request.effect) {
    target->effects.enabled = true;
    for (const doc::Effect &effect : request.style.items) {
      auto &items = target->effects.items;
      // index() is the variant alternative, so an effect replaces the first one of its kind or is
      // appended.
      const auto same = std::find_if(items.begin(), items.end(), [&](const doc::Effect &held) {
        return held.index() == effect.index();
      });
      if (same != items.end())
        *same = effect;
      else
        items.push_back(effect);
    }
  } else {
    target->effects = request.style;
    // The assignment above brings the request's own raw data along.
    target->effects.psd_raw.reset();
  }
  if (!request.copy) {
    doc::Layer *source = doc::layer_by_index_path(next, request.source);
    if (!source)
      return std::unexpected(EngineError::no_such_layer(request.source));
    if (request.effect) {
      auto &items = source->effects.items;
      // An index past the end removes nothing, and the step is still committed.
      if (*request.effect < items.size()) {
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(*request.effect));
        source->effects.psd_raw.reset();
      }
    } else {
      source->effects = doc::Effects{};
      source->effects.enabled = false;
    }
  }
  commit_document_state(engine, std::move(next), std::move(step_name));
  return {};
}

} // namespace engine
