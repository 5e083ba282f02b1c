/*
 * Bakes the interface fonts into ImGui's atlas and extends it as texts need characters it lacks.
 * ui_fonts loads the built-in faces, builds the atlas and stores the FontSet in window memory,
 * where the other functions find it. During a frame note_text_for_fonts collects non-ASCII texts;
 * fallback_fonts_frame then searches fonts for them and rebuilds the atlas if new glyphs are
 * wanted. A rebuild replaces the ImFont objects, so callers should fetch fonts through ui_font
 * again, and the size step must be applied anew.
 */
#include "editor_ui/fonts.hpp"

#include "editor_ui/fallback_fonts.hpp"
#include "editor_ui/log.hpp"
#include "editor_ui/window_controls.hpp"
#include "editor_ui/window_memory.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>

namespace ui {

struct FontSet {
  struct Entry {
    FontFamily family;
    float size;
    // Owned by the atlas and gone once it is cleared, which is why build_atlas empties the entries
    // at the same time.
    ImFont *font;
    std::string key; // of its font data; empty for ImGui's own font
  };
  std::vector<Entry> entries;
  FontDefinitions data; // the built-in faces by key
  std::optional<VerticalMetrics> base_metrics;
  // Fallback fonts found since the interface fonts were installed, and the characters the
  // atlas must hold from them (only those shown, so a CJK face does not fill the atlas).
  std::unique_ptr<FallbackFontSearch> search;
  std::vector<FallbackFont> fallbacks;
  // Only grows, so a rebuild keeps the characters gathered earlier.
  std::set<ImWchar> fallback_glyphs;
  // The atlas keeps a pointer to the ranges until it is built, so they live here and not in a
  // local variable.
  ImVector<ImWchar> fallback_ranges;
  // Texts waiting for the next fallback_fonts_frame, which empties the list.
  std::vector<std::string> noted;
};

namespace {

struct Face {
  std::string_view key;
  std::string_view file;
};

constexpr std::string_view kFontDir = "/usr/share/fonts/truetype/dejavu/";

constexpr std::array<Face, 4> kFaces{{
    {"Inter", "DejaVuSans.ttf"},
    {"Inter-Medium", "DejaVuSans.ttf"},
    {"Inter-SemiBold", "DejaVuSans-Bold.ttf"},
    {"JetBrainsMono", "DejaVuSansMono.ttf"},
}};

// The sizes the chrome draws each family at.
struct Wanted {
  FontFamily family;
  // Index into kFaces.
  std::size_t face;
  // A 0 marks an unused slot, which build_atlas skips.
  std::array<float, 4> sizes;
};
constexpr std::array<Wanted, 4> kWanted{{
    {FontFamily::Proportional, 0, {10.5f, 12.0f, 12.5f, 0}},
    {FontFamily::Medium, 1, {11.5f, 12.5f, 13.0f, 0}},
    {FontFamily::Semibold, 2, {12.0f, 15.0f, 0, 0}},
    {FontFamily::Monospace, 3, {12.0f, 0, 0, 0}},
}};

// The thread that installed the interface fonts: the only one whose texts are noted.
std::atomic<std::thread::id> g_fonts_thread{};

} // namespace

namespace {

// Rebuilds everything from the set: each wanted size becomes one font, with the fallback glyphs
// merged in. It leaves the fonts unscaled, so both callers follow it with set_ui_font_size_step.
void build_atlas(ImFontAtlas &atlas, FontSet &set) {
  atlas.Clear();
  set.entries.clear();
  // Inclusive first and last pairs, ended by 0. Static because the atlas refers to them after this
  // function returns.
  static const ImWchar kRanges[] = {0x0020, 0x00FF, 0x0100, 0x024F, 0x0370, 0x03FF, 0x0400,
                                    0x04FF, 0x2000, 0x22FF, 0x25A0, 0x25FF, 0};
  set.fallback_ranges.clear();
  if (!set.fallback_glyphs.empty()) {
    ImFontGlyphRangesBuilder builder;
    for (const ImWchar c : set.fallback_glyphs)
      builder.AddChar(c);
    builder.BuildRanges(&set.fallback_ranges);
  }
  const auto add_copy = [&](const std::vector<std::uint8_t> &bytes, float size,
                            ImFontConfig &config, const ImWchar *ranges) {
    // The atlas frees the data with ImGui's allocator, so each added font needs its own copy from
    // IM_ALLOC; the shared bytes stay with the set for later rebuilds.
    void *copy = IM_ALLOC(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    config.FontDataOwnedByAtlas = true;
    return atlas.AddFontFromMemoryTTF(copy, static_cast<int>(bytes.size()), size, &config, ranges);
  };
  for (const Wanted &w : kWanted)
    for (const float size : w.sizes) {
      if (size <= 0)
        continue;
      ImFont *font = nullptr;
      ImFontConfig config;
      const auto data = set.data.find(kFaces[w.face].key);
      if (data != set.data.end()) {
        config.FontNo = static_cast<int>(data->second.face);
        // The offset is a fraction of the font size: 0.1 at size 12 moves glyphs by 1.2 pixels.
        config.GlyphOffset.y = data->second.y_offset * size;
        font = add_copy(*data->second.bytes, size, config, kRanges);
      } else {
        config.SizePixels = size;
        font = atlas.AddFontDefault(&config);
      }
      // Fallbacks join every family at the lowest priority, after the family's own font.
      if (!set.fallback_ranges.empty())
        for (const FallbackFont &fallback : set.fallbacks) {
          ImFontConfig merge;
          // Merging adds to the font added last, so this loop must directly follow the family's
          // own font.
          merge.MergeMode = true;
          merge.FontNo = static_cast<int>(fallback.face);
          merge.GlyphOffset.y = fallback.vertical_offset * size;
          (void)add_copy(*fallback.bytes, size, merge, set.fallback_ranges.Data);
        }
      set.entries.push_back(
          {w.family, size, font, data != set.data.end() ? std::string(kFaces[w.face].key) : ""});
    }
  // The old default font went with the atlas; body text is 12 points in the pill themes.
  const auto &palette = window_memory().palette;
  // Both values appear in the Proportional row of kWanted, so the exact comparison below finds a
  // match.
  const float body = palette && palette->pill ? 12.0f : 12.5f;
  ImGui::GetIO().FontDefault = nullptr;
  for (const auto &e : set.entries)
    if (e.family == FontFamily::Proportional && e.size == body)
      ImGui::GetIO().FontDefault = e.font;
}

} // namespace

// Returns the keys of the faces that could not be loaded; their sizes fall back to ImGui's own
// font. The set must be in window memory before the size step is applied, since that call reaches
// the fonts through it.
std::vector<std::string> ui_fonts(ImFontAtlas &atlas) {
  auto set = std::make_shared<FontSet>();
  std::vector<std::string> missing;
  for (const Face &face : kFaces)
    if (!register_builtin_font(set->data, face.key,
                               read_font_file(std::string(kFontDir) + std::string(face.file)))) {
      missing.emplace_back(face.key);
      log(LogLevel::Error, "lumivandre_editor_ui::theme",
          fmt::format("bundled font {} is unavailable; using the default UI font", face.key));
    }
  if (const auto inter = set->data.find(kFaces[0].key); inter != set->data.end())
    set->base_metrics = font_vertical_metrics(*inter->second.bytes, 0);
  set->search = std::make_unique<FallbackFontSearch>(system_font_source());
  g_fonts_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  build_atlas(atlas, *set);
  window_memory().fonts = set;
  set_ui_font_size_step(ui_font_size_step());
  return missing;
}

void note_shown_text(std::string_view text) {
  const auto &fonts = window_memory().fonts;
  // The cap bounds memory if texts are noted but no fallback_fonts_frame call clears them.
  if (!fonts || fonts->noted.size() >= 4096)
    return;
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) {
      fonts->noted.emplace_back(text);
      return;
    }
}

// Texts from other threads or outside a frame are ignored, which also keeps the unlocked list to
// one thread.
void note_text_for_fonts(std::string_view text) noexcept {
  if (std::this_thread::get_id() != g_fonts_thread.load(std::memory_order_relaxed))
    return;
  const ImGuiContext *context = ImGui::GetCurrentContext();
  if (!context || !context->WithinFrameScope)
    return;
  try {
    note_shown_text(text);
  } catch (const std::bad_alloc &) {
    // A text that cannot be noted only delays its fallback font.
  }
}

// Returns true when the atlas was rebuilt. Glyphs are gathered twice: first from fallbacks already
// loaded, then again if the search delivers a new font.
bool fallback_fonts_frame(WindowControls &window) {
  const auto &fonts = window_memory().fonts;
  if (!fonts || !fonts->search)
    return false;
  FontSet &set = *fonts;
  ImFont *body = ui_font(FontFamily::Proportional, 12.5f);
  // A plain glyph lookup would return the replacement glyph, hiding that the character is missing.
  const auto in_atlas = [&](char32_t c) {
    return c <= 0xFFFF && body->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
  };
  const auto from_fallback = [&](char32_t c) {
    for (const FallbackFont &f : set.fallbacks)
      if (face_covering(*f.bytes, c))
        return true;
    return false;
  };
  bool rebuild = false;
  const auto take_glyphs = [&] {
    for (const std::string &text : set.noted)
      for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the UTF-8 length. E6 97 A5 has length 3; masking leaves 6, and two
        // continuation bytes make U+65E5. A cut-off sequence ends at the text's end.
        const std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
        char32_t c = n == 1 ? lead : lead & (0xFF >> (n + 1));
        for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
          c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += n;
        // The insert succeeds just once per character, so one that was already requested does not
        // trigger another rebuild.
        if (c <= 0xFFFF && !in_atlas(c) && from_fallback(c) &&
            set.fallback_glyphs.insert(static_cast<ImWchar>(c)).second)
          rebuild = true;
      }
  };
  take_glyphs();
  // ImGui's 16-bit glyph index cannot hold characters above U+FFFF: no font is loaded for them.
  const auto nothing_to_load = [&](char32_t c) {
    return c > 0xFFFF || in_atlas(c) || from_fallback(c);
  };
  const FallbackFontSearch::Step step =
      set.search->frame(set.noted, nothing_to_load, set.base_metrics);
  if (step.font) {
    set.fallbacks.push_back(*step.font);
    // The same texts may contain characters the new font covers, so they are read again before
    // being cleared.
    take_glyphs();
  }
  if (step.request_frame)
    window.request_repaint();
  set.noted.clear();
  if (!rebuild)
    return false;
  build_atlas(*ImGui::GetIO().Fonts, set);
  // The new fonts start at scale 1.
  set_ui_font_size_step(ui_font_size_step());
  return true;
}

// Picks the nearest size in the family; on a tie the earlier entry stays. Asking for Proportional
// at 14 gives the 12.5 font. Without a match ImGui's current font is used.
ImFont *ui_font(FontFamily family, float size) {
  const auto &fonts = window_memory().fonts;
  ImFont *best = nullptr;
  float best_distance = 1e9f;
  if (fonts)
    for (const auto &e : fonts->entries)
      if (e.family == family && std::fabs(e.size - size) < best_distance) {
        best = e.font;
        best_distance = std::fabs(e.size - size);
      }
  return best ? best : ImGui::GetFont();
}

float ui_font_draw_size(ImFont *font) { return font->FontSize * font->Scale; }

// Missing bytes leave the definitions untouched; an existing key is replaced.
std::optional<std::string> register_builtin_font(FontDefinitions &defs, std::string_view key,
                                                 std::optional<std::vector<std::uint8_t>> bytes) {
  if (!bytes)
    return std::nullopt;
  FontData data;
  data.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  defs.insert_or_assign(std::string(key), std::move(data));
  return std::string(key);
}

void scale_font_for_step(std::string_view key, FontData &data) {
  auto &bases = window_memory().font_base_scales;
  // The first scale seen is remembered as the base, so steps do not compound: with base 1, step 3
  // then step 2 gives 4/3 and then 7/6, not 14/9.
  auto base = bases.find(key);
  if (base == bases.end())
    base = bases.emplace(std::string(key), data.scale).first;
  data.scale = base->second * font_size_factor(ui_font_size_step());
}

void set_ui_font_size_step(std::uint8_t step) {
  WindowMemory &memory = window_memory();
  // Stored before the loops because scale_font_for_step reads the step back from window memory.
  memory.font_size_step = step;
  if (!memory.fonts)
    return;
  for (auto &[key, data] : memory.fonts->data)
    scale_font_for_step(key, data);
  for (const auto &e : memory.fonts->entries) {
    const auto data = memory.fonts->data.find(e.key);
    // ImGui's own font has an empty key and no data entry, so it takes the factor directly.
    e.font->Scale = data != memory.fonts->data.end() ? data->second.scale : font_size_factor(step);
  }
}

// An unset or out-of-range step reads as 1, the normal size.
std::uint8_t ui_font_size_step() {
  const auto step = window_memory().font_size_step;
  return step && *step <= 3 ? *step : 1;
}

} // namespace ui

namespace ui {

// An out-of-range preference is ignored rather than reset to normal, and an unchanged one costs no
// rescaling.
void sync_ui_font_size_step(std::uint8_t preference_step) {
  if (preference_step <= 3 && preference_step != ui_font_size_step())
    set_ui_font_size_step(preference_step);
}

} // namespace ui
