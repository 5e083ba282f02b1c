#pragma once
// The missing-glyph protection switch of the font library: when on, text whose glyphs the
// chosen font lacks is drawn with a fallback font rather than as empty boxes. The preferences
// set it process-wide ("type.missingGlyphProtection"); text layout reads it from any thread.

namespace text {

void set_missing_glyph_protection(bool on) noexcept;
[[nodiscard]] bool missing_glyph_protection() noexcept;

} // namespace text
