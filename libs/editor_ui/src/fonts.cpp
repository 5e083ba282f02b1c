#include "editor_ui/fonts.hpp"

#include "editor_ui/log.hpp"
#include "editor_ui/window_memory.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <array>
#include <cmath>
#include <cstring>

namespace ui {

struct FontSet {
  struct Entry {
    FontFamily family;
    float size;
    ImFont *font;
  };
  std::vector<Entry> entries;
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
  std::size_t face;
  std::array<float, 4> sizes;
};
constexpr std::array<Wanted, 4> kWanted{{
    {FontFamily::Proportional, 0, {10.5f, 12.0f, 12.5f, 0}},
    {FontFamily::Medium, 1, {11.5f, 12.5f, 13.0f, 0}},
    {FontFamily::Semibold, 2, {12.0f, 15.0f, 0, 0}},
    {FontFamily::Monospace, 3, {12.0f, 0, 0, 0}},
}};

} // namespace

std::vector<std::string> ui_fonts(ImFontAtlas &atlas) {
  atlas.Clear();
  auto set = std::make_shared<FontSet>();
  std::vector<std::string> missing;
  std::array<std::optional<std::vector<std::uint8_t>>, kFaces.size()> data;
  for (std::size_t i = 0; i < kFaces.size(); ++i) {
    data[i] = read_font_file(std::string(kFontDir) + std::string(kFaces[i].file));
    if (!data[i]) {
      missing.emplace_back(kFaces[i].key);
      log(LogLevel::Error, "lumivandre_editor_ui::theme",
          fmt::format("bundled font {} is unavailable; using the default UI font", kFaces[i].key));
    }
  }
  static const ImWchar kRanges[] = {0x0020, 0x00FF, 0x0100, 0x024F, 0x0370, 0x03FF, 0x0400,
                                    0x04FF, 0x2000, 0x22FF, 0x25A0, 0x25FF, 0};
  for (const Wanted &w : kWanted)
    for (const float size : w.sizes) {
      if (size <= 0)
        continue;
      ImFont *font = nullptr;
      if (data[w.face]) {
        ImFontConfig config;
        config.FontDataOwnedByAtlas = true;
        const auto &bytes = *data[w.face];
        void *copy = IM_ALLOC(bytes.size());
        std::memcpy(copy, bytes.data(), bytes.size());
        font = atlas.AddFontFromMemoryTTF(copy, static_cast<int>(bytes.size()), size, &config,
                                          kRanges);
      } else {
        ImFontConfig config;
        config.SizePixels = size;
        font = atlas.AddFontDefault(&config);
      }
      set->entries.push_back({w.family, size, font});
    }
  window_memory().fonts = set;
  set_ui_font_size_step(ui_font_size_step());
  return missing;
}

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

void set_ui_font_size_step(std::uint8_t step) {
  WindowMemory &memory = window_memory();
  memory.font_size_step = step;
  if (memory.fonts)
    for (const auto &e : memory.fonts->entries)
      e.font->Scale = font_size_factor(step);
}

std::uint8_t ui_font_size_step() {
  const auto step = window_memory().font_size_step;
  return step && *step <= 3 ? *step : 1;
}

} // namespace ui

namespace ui {

void sync_ui_font_size_step(std::uint8_t preference_step) {
  if (preference_step <= 3 && preference_step != ui_font_size_step())
    set_ui_font_size_step(preference_step);
}

} // namespace ui
