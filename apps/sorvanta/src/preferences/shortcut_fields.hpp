/*
 * Maps the JSON keys of these records to their members, for the codec to decode and encode by.
 * Values are matched by key: typed_reader.cpp has by then turned an array form into an object,
 * using the settings table for the positions. A key here must therefore match its settings
 * counterpart exactly.
 */
#pragma once
// The keys of the shortcut-set, menu, toolbar and script-event records, in declaration order
// (the order of their array forms).

#include "record_codec.hpp"

#include "app/prefs/shortcut_prefs.hpp"

namespace app {

template <> struct RecordFields<ShortcutSet> {
  static constexpr auto fields = std::tuple{
      field("shortcuts", &ShortcutSet::shortcuts),
      field("alternateShortcuts", &ShortcutSet::alternate_shortcuts),
  };
};

template <> struct RecordFields<MenuCustomization> {
  static constexpr auto fields = std::tuple{
      field("hidden", &MenuCustomization::hidden),
      field("colors", &MenuCustomization::colors),
  };
};

template <> struct RecordFields<ToolbarCustomization> {
  static constexpr auto fields = std::tuple{
      field("hidden", &ToolbarCustomization::hidden),
      field("order", &ToolbarCustomization::order),
  };
};

template <> struct RecordFields<ScriptBinding> {
  static constexpr auto fields = std::tuple{
      field("event", &ScriptBinding::event),
      field("script", &ScriptBinding::script),
      field("steps", &ScriptBinding::steps),
      field("name", &ScriptBinding::name),
  };
};

// Each entry of "bindings" is converted through the ScriptBinding table above, as the codec
// recurses into lists and records.
template <> struct RecordFields<ScriptEvents> {
  static constexpr auto fields = std::tuple{
      field("enabled", &ScriptEvents::enabled),
      field("bindings", &ScriptEvents::bindings),
  };
};

} // namespace app
