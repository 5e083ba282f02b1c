#pragma once
// The readers of the type, plug-in, camera raw, integration and history-log sections and of
// their choices, each from the cursor positioned at the value.

#include "json_cursor.hpp"

#include "app/prefs/type_plugin_prefs.hpp"

namespace app {

[[nodiscard]] PrefsResult<TypePrefs> read_type_prefs(JsonCursor &cursor);
[[nodiscard]] PrefsResult<PlugIns> read_plug_ins(JsonCursor &cursor);
[[nodiscard]] PrefsResult<RawDefaults> read_raw_defaults(JsonCursor &cursor);
[[nodiscard]] PrefsResult<Integrations> read_integrations(JsonCursor &cursor);
[[nodiscard]] PrefsResult<HistoryLog> read_history_log(JsonCursor &cursor);

[[nodiscard]] PrefsResult<TextEngineKind> read_text_engine_kind(JsonCursor &cursor);
[[nodiscard]] PrefsResult<FontPreviewSize> read_font_preview_size(JsonCursor &cursor);
[[nodiscard]] PrefsResult<RawColorSpace> read_raw_color_space(JsonCursor &cursor);
[[nodiscard]] PrefsResult<RawBitDepth> read_raw_bit_depth(JsonCursor &cursor);
[[nodiscard]] PrefsResult<RawSharpenFor> read_raw_sharpen_for(JsonCursor &cursor);
[[nodiscard]] PrefsResult<HistoryLogDestination> read_history_log_destination(JsonCursor &cursor);
[[nodiscard]] PrefsResult<HistoryLogDetail> read_history_log_detail(JsonCursor &cursor);

} // namespace app
