/*
 * Reads the sections and choices of this group, one function per type, all from the cursor's
 * current value. Sections take their rules from the settings table under their document key.
 * Choices have a table built from their own names at compile time, so they need no key.
 */
#include "type_plugin_readers.hpp"

#include "section_reader.hpp"
#include "type_plugin_fields.hpp"

namespace app {

// The key must name an existing section, because read_section_as() dereferences the lookup without
// a test.
PrefsResult<TypePrefs> read_type_prefs(JsonCursor &cursor) {
  return read_section_as<TypePrefs>(cursor, "type");
}

PrefsResult<PlugIns> read_plug_ins(JsonCursor &cursor) {
  return read_section_as<PlugIns>(cursor, "plugIns");
}

PrefsResult<RawDefaults> read_raw_defaults(JsonCursor &cursor) {
  return read_section_as<RawDefaults>(cursor, "rawDefaults");
}

PrefsResult<Integrations> read_integrations(JsonCursor &cursor) {
  return read_section_as<Integrations>(cursor, "integrations");
}

PrefsResult<HistoryLog> read_history_log(JsonCursor &cursor) {
  return read_section_as<HistoryLog>(cursor, "historyLog");
}

// Goes through read_typed() as an enumeration, so an unlisted name is an error here and does not
// fall back to the default that decoding would use.
PrefsResult<TextEngineKind> read_text_engine_kind(JsonCursor &cursor) {
  return read_choice_as<TextEngineKind>(cursor);
}

PrefsResult<FontPreviewSize> read_font_preview_size(JsonCursor &cursor) {
  return read_choice_as<FontPreviewSize>(cursor);
}

PrefsResult<RawColorSpace> read_raw_color_space(JsonCursor &cursor) {
  return read_choice_as<RawColorSpace>(cursor);
}

PrefsResult<RawBitDepth> read_raw_bit_depth(JsonCursor &cursor) {
  return read_choice_as<RawBitDepth>(cursor);
}

PrefsResult<RawSharpenFor> read_raw_sharpen_for(JsonCursor &cursor) {
  return read_choice_as<RawSharpenFor>(cursor);
}

PrefsResult<HistoryLogDestination> read_history_log_destination(JsonCursor &cursor) {
  return read_choice_as<HistoryLogDestination>(cursor);
}

PrefsResult<HistoryLogDetail> read_history_log_detail(JsonCursor &cursor) {
  return read_choice_as<HistoryLogDetail>(cursor);
}

} // namespace app
