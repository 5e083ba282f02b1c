/*
 * Default-initialised settings records and the enumerations their fields hold, with the spellings
 * that match_choice and choice_name translate by index. Several defaults are not the first
 * enumerator, so a value-initialised enumeration differs from the record's default:
 * TextEngineKind{} is Modern, while TypePrefs starts at WorldReady. Fields that depend on one
 * another are stored independently, and their users have to reconcile them.
 */
#pragma once
// The "type", "plugIns", "rawDefaults", "integrations" and "historyLog" sections of
// preferences.json. Each record starts at the defaults a missing key reads as; every number is
// held as read, bounds belong to the code that applies it.

#include "app/prefs/choice.hpp"

#include <cstdint>
#include <string>

namespace app {

enum class TextEngineKind : std::uint8_t { Modern, EastAsian, WorldReady };
enum class FontPreviewSize : std::uint8_t { Off, Small, Medium, Large, ExtraLarge, Huge };
enum class RawColorSpace : std::uint8_t { Srgb, AdobeRgb, ProPhoto, DisplayP3 };
// The underlying values are indices, not depths: Bits8 is 0 and Bits16 is 1, so a cast to a number
// does not give the bit count.
enum class RawBitDepth : std::uint8_t { Bits8, Bits16 };
enum class RawSharpenFor : std::uint8_t { None, Screen, Glossy, Matte };
enum class HistoryLogDestination : std::uint8_t { Metadata, TextFile, Both };
enum class HistoryLogDetail : std::uint8_t { SessionsOnly, Concise, Detailed };

template <> struct ChoiceNames<TextEngineKind> {
  static constexpr std::array<std::string_view, 3> names{"modern", "eastAsian", "worldReady"};
};
template <> struct ChoiceNames<FontPreviewSize> {
  static constexpr std::array<std::string_view, 6> names{"off",   "small",      "medium",
                                                         "large", "extraLarge", "huge"};
};
template <> struct ChoiceNames<RawColorSpace> {
  static constexpr std::array<std::string_view, 4> names{"srgb", "adobeRgb", "proPhoto",
                                                         "displayP3"};
};
// Written as the texts "8" and "16", never as numbers.
template <> struct ChoiceNames<RawBitDepth> {
  static constexpr std::array<std::string_view, 2> names{"8", "16"};
};
// "none" is a value of its own, at index 0; match_choice reports an unknown spelling differently,
// as an empty optional.
template <> struct ChoiceNames<RawSharpenFor> {
  static constexpr std::array<std::string_view, 4> names{"none", "screen", "glossy", "matte"};
};
template <> struct ChoiceNames<HistoryLogDestination> {
  static constexpr std::array<std::string_view, 3> names{"metadata", "textFile", "both"};
};
template <> struct ChoiceNames<HistoryLogDetail> {
  static constexpr std::array<std::string_view, 3> names{"sessionsOnly", "concise", "detailed"};
};

struct TypePrefs {
  bool smart_quotes = true;
  bool missing_glyph_protection = true;
  bool show_font_names_in_english = true;
  bool use_esc_to_commit = true;
  TextEngineKind text_engine = TextEngineKind::WorldReady;
  FontPreviewSize font_preview = FontPreviewSize::Medium;
  bool fill_new_type_layers_with_placeholder = true;
  std::uint32_t recent_fonts = 10; // how many, not which
};

// The switch and the folder are separate, so the switch can be on while the path is still empty,
// as it is by default.
struct PlugIns {
  bool use_additional_plugins_folder = false;
  std::string additional_plugins_folder;
  bool show_extension_panels = true;
  bool allow_scripts_to_connect = false;
  bool generator_enabled = false;
};

struct RawDefaults {
  RawColorSpace color_space = RawColorSpace::AdobeRgb;
  RawBitDepth bit_depth = RawBitDepth::Bits16;
  double resolution = 300.0;
  RawSharpenFor sharpen_for = RawSharpenFor::None;
  bool open_as_smart_object = false;
  bool apply_auto_tone = false;
  bool open_in_camera_raw = true;
};

struct Integrations {
  bool allow_agent_control = true;
  // Check the range before narrowing to 16 bits: 70000 fits here but would wrap to 4464, and 65536
  // would wrap to 0, the default.
  std::uint32_t control_port = 0; // the full 32-bit width, as written
};

// Nothing ties the destination to the path: TextFile or Both can be chosen while file_path is
// empty, so a writer has to check both.
struct HistoryLog {
  bool enabled = false;
  HistoryLogDestination destination = HistoryLogDestination::Metadata;
  std::string file_path;
  HistoryLogDetail detail = HistoryLogDetail::Concise;
};

} // namespace app
