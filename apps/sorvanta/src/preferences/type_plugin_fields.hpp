/*
 * Maps the JSON keys of five records to their members, so that the codec can convert each record
 * both ways from one list. Decoding goes by key and not by position, and expects each key to be
 * there; the typed reader has filled in defaults by then. A field added here needs its counterpart
 * in the settings table, or at() throws while decoding.
 */
#pragma once
// The keys of the type, plug-in, camera raw, integration and history-log records, in
// declaration order (the order of their array forms).

#include "record_codec.hpp"

#include "app/prefs/type_plugin_prefs.hpp"

namespace app {

template <> struct RecordFields<TypePrefs> {
  static constexpr auto fields = std::tuple{
      field("smartQuotes", &TypePrefs::smart_quotes),
      field("missingGlyphProtection", &TypePrefs::missing_glyph_protection),
      field("showFontNamesInEnglish", &TypePrefs::show_font_names_in_english),
      field("useEscToCommit", &TypePrefs::use_esc_to_commit),
      field("textEngine", &TypePrefs::text_engine),
      field("fontPreview", &TypePrefs::font_preview),
      field("fillNewTypeLayersWithPlaceholder", &TypePrefs::fill_new_type_layers_with_placeholder),
      field("recentFonts", &TypePrefs::recent_fonts),
  };
};

template <> struct RecordFields<PlugIns> {
  static constexpr auto fields = std::tuple{
      field("useAdditionalPluginsFolder", &PlugIns::use_additional_plugins_folder),
      field("additionalPluginsFolder", &PlugIns::additional_plugins_folder),
      field("showExtensionPanels", &PlugIns::show_extension_panels),
      field("allowScriptsToConnect", &PlugIns::allow_scripts_to_connect),
      field("generatorEnabled", &PlugIns::generator_enabled),
  };
};

template <> struct RecordFields<RawDefaults> {
  static constexpr auto fields = std::tuple{
      field("colorSpace", &RawDefaults::color_space),
      field("bitDepth", &RawDefaults::bit_depth),
      field("resolution", &RawDefaults::resolution),
      field("sharpenFor", &RawDefaults::sharpen_for),
      field("openAsSmartObject", &RawDefaults::open_as_smart_object),
      field("applyAutoTone", &RawDefaults::apply_auto_tone),
      field("openInCameraRaw", &RawDefaults::open_in_camera_raw),
  };
};

// Encoding a value gives an object with exactly these two keys, "allowAgentControl" and
// "controlPort", even when both hold their defaults.
template <> struct RecordFields<Integrations> {
  static constexpr auto fields = std::tuple{
      field("allowAgentControl", &Integrations::allow_agent_control),
      field("controlPort", &Integrations::control_port),
  };
};

// The order here does not show in the encoded object, since nlohmann::json sorts its keys:
// destination, detail, enabled, filePath.
template <> struct RecordFields<HistoryLog> {
  static constexpr auto fields = std::tuple{
      field("enabled", &HistoryLog::enabled),
      field("destination", &HistoryLog::destination),
      field("filePath", &HistoryLog::file_path),
      field("detail", &HistoryLog::detail),
  };
};

} // namespace app
