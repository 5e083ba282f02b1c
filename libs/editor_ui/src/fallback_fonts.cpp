/*
 * Looks for installed fonts that can show characters the UI fonts lack, adding at most one per
 * call of frame. frame takes the first uncovered character of the given texts and passes it to
 * search_cjk or search_script, which go through the source's candidate files with try_file.
 * Variants and scripts are marked when their search begins, so a failure is not repeated in later
 * frames. A font that is found goes into paths_ and fonts_, which try_file uses to skip files
 * already taken and to number the names.
 */
#include "editor_ui/fallback_fonts.hpp"

#include "editor_ui/log.hpp"

#include <fmt/format.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

namespace ui {
namespace {

// Limits the characters gathered in one frame. Covered ones count too, because coverage is tested
// after gathering.
constexpr std::size_t kMaxCollected = 256;
constexpr std::size_t kScriptsBeforeGivingUp = 19;
// Bounds the files read for one script. Files that cannot be read count as misses as well.
constexpr int kNonCoveringFilesPerScript = 6;

bool is_kana(char32_t c) { return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF); }
bool is_hangul(char32_t c) {
  return (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) ||
         (c >= 0x3130 && c <= 0x318F);
}
bool is_bopomofo(char32_t c) {
  return (c >= 0x3100 && c <= 0x312F) || (c >= 0x31A0 && c <= 0x31BF);
}

// Takes the length from the lead byte and does not check the bytes that follow. E3 81 82 has n = 3
// and mask 0x0F, giving 3, then 0xC1, then U+3042. A sequence cut off by the end of the text stops
// the decoding, and what came before it is kept.
std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 1;
    if (i + n > text.size())
      break;
    char32_t code = n == 1 ? c : c & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(code);
    i += n;
  }
  return out;
}

} // namespace

std::vector<CjkVariant> cjk_variant_order(const std::optional<std::string> &locale) {
  using V = CjkVariant;
  std::string tag = locale.value_or("");
  // Underscores and capitals are evened out first, so "zh_Hant_HK" becomes "zh-hant-hk" and
  // matches the tests below. A missing locale becomes an empty tag and falls through to the last
  // order.
  std::transform(tag.begin(), tag.end(), tag.begin(), [](char c) {
    return c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  if (tag.starts_with("ko"))
    return {V::Korean, V::Japanese, V::SimplifiedChinese, V::TraditionalChinese};
  if (tag.starts_with("zh")) {
    const bool traditional =
        tag.find("hant") != std::string::npos || tag.find("-tw") != std::string::npos ||
        tag.find("-hk") != std::string::npos || tag.find("-mo") != std::string::npos;
    return traditional
               ? std::vector<V>{V::TraditionalChinese, V::SimplifiedChinese, V::Japanese, V::Korean}
               : std::vector<V>{V::SimplifiedChinese, V::TraditionalChinese, V::Japanese,
                                V::Korean};
  }
  return {V::Japanese, V::SimplifiedChinese, V::TraditionalChinese, V::Korean};
}

bool is_cjk(char32_t c) noexcept {
  return is_kana(c) || is_hangul(c) || is_bopomofo(c) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2FA1F) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x3000 && c <= 0x303F) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

std::optional<std::uint32_t> face_covering(std::span<const std::uint8_t> bytes, char32_t c) {
  // A font file's header takes 12 bytes; less than that cannot be a font.
  if (bytes.size() < 12)
    return std::nullopt;
  // Collections hold several faces, and the index of the first one with the glyph is returned. If
  // no face is counted, face 0 is still tried, and a negative offset then skips it.
  const int faces = std::max(1, stbtt_GetNumberOfFonts(bytes.data()));
  for (int face = 0; face < faces && face < 64; ++face) {
    const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), face);
    if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size())
      continue;
    stbtt_fontinfo info;
    // Glyph index 0 is the "missing" glyph, so it means that the face lacks the character.
    if (stbtt_InitFont(&info, bytes.data(), offset) &&
        stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0)
      return static_cast<std::uint32_t>(face);
  }
  return std::nullopt;
}

// Adds half the difference in line height to the difference in ascent. With base 0.9/-0.2 and
// added 1.1/-0.3, no line gaps, the heights are 1.1 and 1.4, so 0.15 - 0.2 gives -0.05. Missing
// metrics or a result that is not finite give 0, and the rest is held within 0.5 either way.
float fallback_vertical_offset(const std::optional<VerticalMetrics> &base,
                               const std::optional<VerticalMetrics> &added) noexcept {
  if (!base || !added)
    return 0.0f;
  const float offset = ((base->ascender - base->descender + base->line_gap) -
                        (added->ascender - added->descender + added->line_gap)) *
                           -0.5f +
                       (base->ascender - added->ascender);
  return std::isfinite(offset) ? std::clamp(offset, -0.5f, 0.5f) : 0.0f;
}

FallbackFontSearch::FallbackFontSearch(std::shared_ptr<const FontSource> source)
    : source_(std::move(source)) {}

bool FallbackFontSearch::exhausted() const {
  return variants_tried_.size() == 4 && last_resort_tried_ &&
         scripts_tried_.size() > kScriptsBeforeGivingUp;
}

// Without must_cover the file is accepted as face 0 without looking for a glyph. The font is not
// recorded here; frame does that, and it must happen before the next call or two fonts would get
// the same name.
std::optional<FallbackFont> FallbackFontSearch::try_file(const std::string &path,
                                                         std::optional<char32_t> must_cover) {
  if (paths_.contains(path))
    return std::nullopt;
  auto bytes = read_font_file(path);
  if (!bytes)
    return std::nullopt;
  std::uint32_t face = 0;
  if (must_cover) {
    const auto covering = face_covering(*bytes, *must_cover);
    if (!covering)
      return std::nullopt;
    face = *covering;
  }
  FallbackFont font;
  font.path = path;
  font.face = face;
  font.name = fmt::format("system-cjk-{}", fonts_.size());
  font.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  return font;
}

std::optional<FallbackFont> FallbackFontSearch::search_cjk(char32_t c) {
  // The locale is asked for once and the order kept, so a later change of locale has no effect on
  // this search.
  if (!order_)
    order_ = cjk_variant_order(source_->cjk_locale());
  std::vector<CjkVariant> tries;
  // The script of the character goes first, then the locale's order; the repeated entry is skipped
  // as tried. For kana under a Korean locale this gives Japanese, Korean, Simplified and
  // Traditional Chinese.
  tries.push_back(is_kana(c)       ? CjkVariant::Japanese
                  : is_hangul(c)   ? CjkVariant::Korean
                  : is_bopomofo(c) ? CjkVariant::TraditionalChinese
                                   : order_->front());
  tries.insert(tries.end(), order_->begin(), order_->end());
  for (const CjkVariant v : tries) {
    if (variants_tried_.contains(v))
      continue;
    variants_tried_.insert(v);
    // The first readable file wins, even if it lacks c. In that case a later frame finds c still
    // uncovered and moves on to the next variant.
    for (const std::string &path : source_->variant_candidates(v))
      if (auto font = try_file(path, std::nullopt)) {
        log(LogLevel::Info, "lumivandre_editor_ui::cjk_fonts",
            fmt::format("UI font fallback: registered {} (face {}) as {}", path, font->face,
                        font->name));
        return font;
      }
  }
  if (!last_resort_tried_) {
    // Set before the search, so the last resort gets one attempt. Unlike the variants, its files
    // have to cover c.
    last_resort_tried_ = true;
    for (const std::string &path : source_->last_resort_candidates())
      if (auto font = try_file(path, c)) {
        log(LogLevel::Info, "lumivandre_editor_ui::cjk_fonts",
            fmt::format("UI font fallback: registered {} (face {}) as {}", path, font->face,
                        font->name));
        return font;
      }
  }
  return std::nullopt;
}

std::optional<FallbackFont> FallbackFontSearch::search_script(char32_t c,
                                                              const std::string &script) {
  if (scripts_tried_.contains(script))
    return std::nullopt;
  scripts_tried_.insert(script);
  int misses = 0;
  for (const std::string &path : source_->script_candidates(script, c)) {
    // Fonts already in use are passed over without counting as a miss.
    if (paths_.contains(path))
      continue;
    if (auto font = try_file(path, c)) {
      log(LogLevel::Info, "lumivandre_editor_ui::cjk_fonts",
          fmt::format("UI font fallback: registered {} (face {}) for {} as {}", path, font->face,
                      script, font->name));
      return font;
    }
    if (++misses >= kNonCoveringFilesPerScript)
      break;
  }
  log(LogLevel::Info, "lumivandre_editor_ui::cjk_fonts",
      fmt::format("UI font fallback: no installed font covers {}", script));
  return std::nullopt;
}

FallbackFontSearch::Step
FallbackFontSearch::frame(const std::vector<std::string> &texts,
                          const std::function<bool(char32_t)> &covered,
                          const std::optional<VerticalMetrics> &base_metrics) {
  Step step;
  // The exchange clears the flag, so a skip lasts for one call.
  if (std::exchange(skip_next_, false) || exhausted())
    return step;
  std::vector<char32_t> collected;
  std::set<char32_t> seen;
  for (const std::string &text : texts) {
    if (std::all_of(text.begin(), text.end(),
                    [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
      continue;
    for (const char32_t c : decode(text)) {
      if (collected.size() >= kMaxCollected || seen.contains(c))
        continue;
      // Characters whose variants or script have already been searched are left out. Otherwise one
      // that no font covers would be found first each time and block the others.
      const bool wanted = is_cjk(c) ? variants_tried_.size() < 4 : [&] {
        const std::string script = source_->script_of(c);
        return !script.empty() && !scripts_tried_.contains(script);
      }();
      if (wanted) {
        seen.insert(c);
        collected.push_back(c);
      }
    }
  }
  const auto first =
      std::find_if(collected.begin(), collected.end(), [&](char32_t c) { return !covered(c); });
  if (first == collected.end())
    return step;
  std::optional<FallbackFont> font =
      is_cjk(*first) ? search_cjk(*first) : search_script(*first, source_->script_of(*first));
  if (font) {
    font->vertical_offset =
        fallback_vertical_offset(base_metrics, font_vertical_metrics(*font->bytes, font->face));
    paths_.insert(font->path);
    fonts_.push_back(*font);
    step.font = std::move(font);
  }
  // Requested after a failure too, since another uncovered character may be waiting and a call
  // handles just one. The repeats come to an end because each search uses up a variant or a
  // script.
  step.request_frame = true;
  return step;
}

} // namespace ui
