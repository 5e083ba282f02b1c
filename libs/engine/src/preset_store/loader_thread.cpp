/*
 * Loads the stored brush presets on a thread of its own and merges the result into the engine. The
 * thread gets only a folder and the sending end of a channel and does not touch the engine. The
 * caller holds the receiving end and hands what arrives to apply_loaded_brush_presets, which
 * combines it with the presets and actions already held.
 */
#include "engine/preset_store.hpp"

#include "engine/action.hpp"
#include "engine/presets_startup.hpp"

#include "base/ascii.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>

namespace engine {
namespace {

using json = nlohmann::json;

// Names are equal but for ASCII case. A missing name counts as empty, so two presets without names
// match.
bool same_name(const json &a, const json &b) {
  return base::ascii_lowered(a.value("name", std::string())) ==
         base::ascii_lowered(b.value("name", std::string()));
}

bool hidden(const json &preset, const std::vector<std::string> &names) {
  const std::string name = base::ascii_lowered(preset.value("name", std::string()));
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string &h) { return base::ascii_lowered(h) == name; });
}

json merged_presets(json list, const LoadedPresets &loaded) {
  if (!list.is_array())
    list = json::array();
  json kept = json::array();
  // Hidden built-ins go before the merge, so a loaded preset of the same name is appended as new
  // instead of taking the built-in's place.
  for (json &preset : list)
    if (!(preset.value("builtin", false) && hidden(preset, loaded.hidden_builtins)))
      kept.push_back(std::move(preset));
  list = std::move(kept);
  for (const json &preset : loaded.brushes.json()) {
    const auto same = std::find_if(list.begin(), list.end(),
                                   [&](const json &held) { return same_name(held, preset); });
    // A loaded preset replaces a built-in of its name in place. Against a held preset that is not
    // built in, the held one stays and the loaded one is dropped.
    if (same == list.end())
      list.push_back(preset);
    else if (same->value("builtin", false))
      *same = preset;
  }
  if (!loaded.order.empty()) {
    // The rank is the position in the saved order; a name not listed gets the list's length and
    // sorts last. With the order B, A the presets A, C, B rank 1, 2, 0 and become B, A, C. The
    // stable sort keeps unlisted presets in their present order.
    const auto rank = [&](const json &preset) {
      const std::string name = base::ascii_lowered(preset.value("name", std::string()));
      const auto at =
          std::find_if(loaded.order.begin(), loaded.order.end(),
                       [&](const std::string &o) { return base::ascii_lowered(o) == name; });
      return static_cast<std::size_t>(at - loaded.order.begin());
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const json &a, const json &b) { return rank(a) < rank(b); });
  }
  return list;
}

// The library with the loaded actions whose names it did not hold before the load; an action
// that does not read is left out with a warning. Names repeated within the file are all kept:
// the file is taken as it stands, and dropping one would lose it at the next save.
void merge_actions(Engine &engine, const json &loaded, std::vector<std::string> &warnings) {
  auto library = engine.actions ? std::vector<Action>(*engine.actions) : std::vector<Action>();
  const std::size_t held_before = library.size();
  for (const json &value : loaded) {
    auto action = action_from_json(value);
    if (!action) {
      warnings.push_back(fmt::format("actions: an action was skipped: {}", action.error()));
      continue;
    }
    // Computed anew for each action, because push_back can move the vector's storage and
    // invalidate the iterator.
    const auto held_end = library.begin() + static_cast<std::ptrdiff_t>(held_before);
    const bool held = std::any_of(library.begin(), held_end,
                                  [&](const Action &a) { return a.name == action->name; });
    if (!held)
      library.push_back(std::move(*action));
  }
  // A new vector is put in place of the old one, which is never changed itself.
  if (!library.empty())
    engine.actions = std::make_shared<const std::vector<Action>>(std::move(library));
}

} // namespace

void preset_loader_thread(Sender<LoadedPresets> sender, std::filesystem::path folder) {
  (void)sender.send(preset_store_load(StoreBackend(std::move(folder))));
}

Receiver<LoadedPresets> spawn_preset_loader(std::filesystem::path folder) {
  auto [sender, receiver] = make_channel<LoadedPresets>();
  try {
    std::thread thread([sender = std::move(sender), folder = std::move(folder)]() mutable {
      pthread_setname_np(pthread_self(), "brush-presets");
      // An exception that left the thread's function would end the whole process, so it is caught
      // and printed here.
      try {
        preset_loader_thread(std::move(sender), std::move(folder));
      } catch (const std::exception &error) {
        // The sender ends with the thread, so the editor sees the channel closed.
        std::fprintf(stderr, "brush presets: %s\n", error.what());
      }
    });
    // Nobody joins the thread; the channel is the only way to learn its result.
    thread.detach();
  } catch (const std::system_error &error) {
    std::fprintf(stderr, "brush presets: %s\n", error.what());
  }
  return std::move(receiver);
}

std::vector<std::string> apply_loaded_brush_presets(Engine &engine, LoadedPresets loaded) {
  BrushPresetLibrary &brushes = engine.presets->brushes;
  // Comes first, since it needs the presets, hidden names and order of `loaded` together, before
  // the warnings and the store are moved out.
  brushes.presets = SharedJson(merged_presets(brushes.presets.json(), loaded));
  brushes.hidden_builtins = loaded.hidden_builtins;
  brushes.order = loaded.order;
  std::vector<std::string> warnings = std::move(loaded.warnings);
  merge_actions(engine, loaded.actions.json(), warnings);
  brushes.store = std::move(loaded.store);
  ++engine.presets->brush_presets_revision;
  save_presets_if_changed(engine);
  // Taken after the save, so warnings the store holds by then are included; clearing them keeps
  // them from being reported twice.
  if (brushes.store) {
    warnings.insert(warnings.end(), brushes.store->warnings.begin(), brushes.store->warnings.end());
    brushes.store->warnings.clear();
  }
  return warnings;
}

} // namespace engine
