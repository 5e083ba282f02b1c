#pragma once
// Fallback fonts loaded from the system when the window shows characters the interface fonts
// lack: Chinese, Japanese and Korean first of all (by variant, in the order the locale
// prefers), then other scripts, then a last resort. Each variant, script and file is tried at
// most once between two installations of the interface fonts, and at most one font is added
// per frame, so uncovered text cannot make the window reload fonts every frame.

#include "editor_ui/fonts.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum class CjkVariant : std::uint8_t { Japanese, SimplifiedChinese, TraditionalChinese, Korean };

// What the window asks of the text layout side to find fonts.
class FontSource {
public:
  virtual ~FontSource() = default;
  // The locale that orders the CJK variants (the interface language when it is one of them).
  [[nodiscard]] virtual std::optional<std::string> cjk_locale() const = 0;
  [[nodiscard]] virtual std::vector<std::string> variant_candidates(CjkVariant variant) const = 0;
  // The script's name for `c`, empty when the interface fonts' own scripts serve it.
  [[nodiscard]] virtual std::string script_of(char32_t c) const = 0;
  [[nodiscard]] virtual std::vector<std::string> script_candidates(std::string_view script,
                                                                   char32_t c) const = 0;
  [[nodiscard]] virtual std::vector<std::string> last_resort_candidates() const = 0;
};

// The variant order a locale prefers (Japanese first when there is none).
[[nodiscard]] std::vector<CjkVariant> cjk_variant_order(const std::optional<std::string> &locale);
// Han ideographs, kana, Hangul, Bopomofo and CJK symbols.
[[nodiscard]] bool is_cjk(char32_t c) noexcept;
// The face of a font file (collections included) that has a glyph for `c`, or none.
[[nodiscard]] std::optional<std::uint32_t> face_covering(std::span<const std::uint8_t> bytes,
                                                         char32_t c);
// The vertical offset (fraction of the size) that lines a fallback font up with the interface
// font: 0 when either has no metrics, clamped to -0.5..0.5.
[[nodiscard]] float fallback_vertical_offset(const std::optional<VerticalMetrics> &base,
                                             const std::optional<VerticalMetrics> &added) noexcept;

struct FallbackFont {
  std::string path;
  std::uint32_t face = 0;
  std::string name; // "system-cjk-{n}"
  float vertical_offset = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

class FallbackFontSearch {
public:
  explicit FallbackFontSearch(std::shared_ptr<const FontSource> source);

  struct Step {
    std::optional<FallbackFont> font;
    bool request_frame = false;
  };
  // One frame: the texts shown, and whether the installed fonts cover a character.
  Step frame(const std::vector<std::string> &texts, const std::function<bool(char32_t)> &covered,
             const std::optional<VerticalMetrics> &base_metrics);

  [[nodiscard]] const std::vector<FallbackFont> &registered() const noexcept { return fonts_; }

private:
  std::optional<FallbackFont> try_file(const std::string &path, std::optional<char32_t> must_cover);
  std::optional<FallbackFont> search_cjk(char32_t c);
  std::optional<FallbackFont> search_script(char32_t c, const std::string &script);
  [[nodiscard]] bool exhausted() const;

  std::shared_ptr<const FontSource> source_;
  std::optional<std::vector<CjkVariant>> order_;
  std::set<CjkVariant> variants_tried_;
  std::set<std::string> scripts_tried_;
  bool last_resort_tried_ = false;
  std::set<std::string> paths_;
  std::vector<FallbackFont> fonts_;
  bool skip_next_ = true;
};

// The system's fonts through fontconfig, scripts through ICU.
[[nodiscard]] std::shared_ptr<const FontSource> system_font_source();

} // namespace ui
