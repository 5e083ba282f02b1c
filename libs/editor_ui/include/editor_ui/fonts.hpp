#pragma once
// The interface fonts: a regular, a medium and a semibold weight of one sans-serif face and a
// monospace face, asked for by family ("proportional", "medium", "semibold", "monospace") and
// size in points, and the interface font-size step (0..3) that scales all of them.
//
// The four faces are read from the system's DejaVu files (package fonts-dejavu-core) under the
// keys the chrome uses for them; a missing face logs "bundled font {} is unavailable; using the
// default UI font" and its families fall back to ImGui's built-in font.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ImFont;
struct ImFontAtlas;

namespace ui {

class WindowControls;

enum class FontFamily { Proportional, Medium, Semibold, Monospace };

struct VerticalMetrics {
  float ascender, descender, line_gap; // fractions of the em
};

// One font's data: its bytes (face `face` of a collection) and the tweak it is drawn with, a
// scale and a vertical offset as a fraction of the size.
struct FontData {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::uint32_t face = 0;
  float scale = 1.0f;
  float y_offset = 0.0f;
};
// The named font data of the interface fonts, by font key.
using FontDefinitions = std::map<std::string, FontData, std::less<>>;

// Adds the bytes under `key` with the default tweak (scale 1, no vertical offset); the key, or
// none (nothing added) when the bytes are absent.
std::optional<std::string> register_builtin_font(FontDefinitions &defs, std::string_view key,
                                                 std::optional<std::vector<std::uint8_t>> bytes);
// The first time this window sees `key`, records the font's scale as its base; then sets the
// scale to the base times the current step's factor, so scaling again never compounds.
void scale_font_for_step(std::string_view key, FontData &data);

// The factor of a font-size step: 5/6, 1, 7/6, 4/3 (absent or out of range: step 1).
[[nodiscard]] float font_size_factor(std::optional<std::uint8_t> step) noexcept;

// ascender, descender and line gap of face `face` ("ttcf" collections included), or none when
// a table is missing or truncated or units per em is 0. Every read stays inside `bytes`.
[[nodiscard]] std::optional<VerticalMetrics>
font_vertical_metrics(std::span<const std::uint8_t> bytes, std::uint32_t face);

// A regular file (not a link) of 1 byte to 128 MiB, read whole; none otherwise.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> read_font_file(const std::string &path);

// Builds the interface fonts into `atlas` (cleared first) for the current ImGui context and
// remembers them; the renderer then rebuilds its font texture. Returns the keys of the faces
// that could not be loaded.
std::vector<std::string> ui_fonts(ImFontAtlas &atlas);

// Notes a text the window shows this frame, for the fallback font search.
void note_shown_text(std::string_view text);
// The same for texts that may also be made away from the window (translations, names put in
// display order): noted only on the thread that installed the fonts, inside a frame.
void note_text_for_fonts(std::string_view text) noexcept;
// After a frame: looks for a system font for shown characters the installed fonts lack (at most
// one new font per frame) and asks for another frame while it searches. True when the atlas was
// rebuilt (the renderer then uploads the new font texture before the next frame).
bool fallback_fonts_frame(WindowControls &window);

// The font of `family` nearest to `size` points (ImGui's current font before ui_fonts ran).
[[nodiscard]] ImFont *ui_font(FontFamily family, float size);
// The size to draw a ui_font at, the font-size step applied.
[[nodiscard]] float ui_font_draw_size(ImFont *font);

// Stores the step (written from the font-size preference) and rescales the installed fonts
// from their base sizes, so scaling never compounds.
void set_ui_font_size_step(std::uint8_t step);
[[nodiscard]] std::uint8_t ui_font_size_step();
// Per frame: takes the font-size preference's step when it differs from the stored one.
void sync_ui_font_size_step(std::uint8_t preference_step);

} // namespace ui
