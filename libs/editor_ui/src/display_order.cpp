/*
 * Rearranges text that contains right-to-left characters from stored order into display order;
 * other text comes back unchanged. display_order decodes the UTF-8, looks up bidi types and splits
 * the text at paragraph separators. For each paragraph write_paragraph gets embedding levels from
 * fribidi, has visual_runs order the stretches of equal level, and copies them out of the source.
 * The arrays of characters, types and levels run in parallel, so an index means the same character
 * in each of them.
 */
#include "editor_ui/display_order.hpp"

#include "editor_ui/fonts.hpp"

#include <base/utf8.hpp>
#include <fribidi.h>

#include <algorithm>
#include <vector>

namespace ui {
namespace {

// One decoded character with its byte range in the source. Output is copied by that range, so a
// malformed byte passes through as it was and U+FFFD serves for classification alone.
struct Char {
  FriBidiChar code;
  std::size_t offset;
  std::size_t length;
};

// The character at `offset`; a malformed byte reads as U+FFFD of length 1.
Char next_char(std::string_view text, std::size_t offset) {
  const std::string_view rest = text.substr(offset);
  const std::size_t n = base::utf8_sequence_length(rest);
  if (n == 0)
    return {0xFFFD, offset, 1};
  const auto lead = static_cast<unsigned char>(rest[0]);
  // The mask drops the length bits of the lead byte, then each further byte adds six bits. For D7
  // 90, n is 2 and the mask is 0x1F: 0xD7 gives 0x17, shifted to 0x5C0, and 0x10 makes it U+05D0.
  FriBidiChar code = n == 1 ? lead : lead & (0xFF >> (n + 1));
  for (std::size_t k = 1; k < n; ++k)
    code = (code << 6) | (static_cast<unsigned char>(rest[k]) & 0x3F);
  return {code, offset, n};
}

std::vector<Char> decode(std::string_view text) {
  std::vector<Char> chars;
  for (std::size_t offset = 0; offset < text.size();) {
    chars.push_back(next_char(text, offset));
    offset += chars.back().length;
  }
  return chars;
}

// Catches characters that belong to right-to-left scripts but have another bidi type, such as the
// Arabic comma U+060C or the Arabic-Indic digits.
bool in_rtl_block(FriBidiChar c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFC);
}

bool is_rtl_char(FriBidiChar c, FriBidiCharType type) {
  return type == FRIBIDI_TYPE_RTL || type == FRIBIDI_TYPE_AL || in_rtl_block(c);
}

// Looks the type up itself, for the scan that runs before the array of types exists.
bool is_rtl_char(FriBidiChar c) { return is_rtl_char(c, fribidi_get_bidi_type(c)); }

// Keeps the stretch of one right-to-left piece together.
bool joins_piece(FriBidiChar c, FriBidiCharType type) {
  // Combining marks (NSM) count as part of the piece, so a vowel point neither splits a word nor
  // ends up ahead of its letter.
  return is_rtl_char(c, type) || type == FRIBIDI_TYPE_BN || type == FRIBIDI_TYPE_NSM;
}

// Rule L1's last part: white space and isolate marks at the end of the line take the paragraph
// level (fribidi resolves the other parts).
bool resets_at_line_end(FriBidiCharType type) {
  return type == FRIBIDI_TYPE_WS || type == FRIBIDI_TYPE_BN || type == FRIBIDI_TYPE_LRI ||
         type == FRIBIDI_TYPE_RLI || type == FRIBIDI_TYPE_FSI || type == FRIBIDI_TYPE_PDI ||
         type == FRIBIDI_TYPE_LRE || type == FRIBIDI_TYPE_RLE || type == FRIBIDI_TYPE_LRO ||
         type == FRIBIDI_TYPE_RLO || type == FRIBIDI_TYPE_PDF;
}

// An empty result means there is no counterpart here and the caller copies the character itself.
// Each replacement has the same byte length as the original.
std::string_view mirror(FriBidiChar c) {
  switch (c) {
  case '(':
    return ")";
  case ')':
    return "(";
  case '<':
    return ">";
  case '>':
    return "<";
  case '[':
    return "]";
  case ']':
    return "[";
  case '{':
    return "}";
  case '}':
    return "{";
  case 0xAB:
    return "\xC2\xBB";
  case 0xBB:
    return "\xC2\xAB";
  default:
    return {};
  }
}

// A half-open range. An even level reads left to right, an odd one right to left.
struct Run {
  std::size_t begin, end; // character indices
  FriBidiLevel level;
};

// Level runs in visual order (rule L2 applied to whole runs).
std::vector<Run> visual_runs(const std::vector<FriBidiLevel> &levels, std::size_t begin,
                             std::size_t end) {
  std::vector<Run> runs;
  for (std::size_t i = begin; i < end;) {
    std::size_t j = i;
    while (j < end && levels[j] == levels[i])
      ++j;
    runs.push_back({i, j, levels[i]});
    i = j;
  }
  // Without an odd level lowest_odd stays at 127, above the highest level, and the reversing loop
  // does not run.
  int highest = 0, lowest_odd = 127;
  for (const Run &r : runs) {
    highest = std::max<int>(highest, r.level);
    if (r.level % 2 == 1)
      lowest_odd = std::min<int>(lowest_odd, r.level);
  }
  // From the highest level down to the lowest odd one, each unbroken stretch of runs at that level
  // or above is reversed. Runs A0 B1 C2 D1 E0 stay put at level 2, where C stands alone, and
  // become A D C B E at level 1.
  for (int level = highest; level >= lowest_odd && level > 0; --level)
    for (std::size_t i = 0; i < runs.size();) {
      if (runs[i].level < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < runs.size() && runs[j].level >= level)
        ++j;
      std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i),
                   runs.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  return runs;
}

// Writes the pieces of a right-to-left run in reverse, while the letters inside a piece keep their
// stored order. With capitals for right-to-left letters, "AB (CD" splits into AB, space, bracket
// and CD, and comes out as "CD) AB".
void write_odd_run(std::string &out, std::string_view text, const std::vector<Char> &chars,
                   const std::vector<FriBidiCharType> &types, const Run &run) {
  struct Piece {
    std::size_t begin, end;
  };
  std::vector<Piece> pieces;
  for (std::size_t i = run.begin; i < run.end;) {
    std::size_t j = i + 1;
    if (joins_piece(chars[i].code, types[i]))
      while (j < run.end && joins_piece(chars[j].code, types[j]))
        ++j;
    pieces.push_back({i, j});
    i = j;
  }
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    const Char &first = chars[it->begin];
    // Mirroring is for a lone character outside a right-to-left piece. A bracket in an even run
    // goes through the plain copy and stays as typed.
    if (it->end - it->begin == 1 && !joins_piece(first.code, types[it->begin])) {
      if (const std::string_view mirrored = mirror(first.code); !mirrored.empty()) {
        out += mirrored;
        continue;
      }
    }
    const Char &last = chars[it->end - 1];
    out += text.substr(first.offset, last.offset + last.length - first.offset);
  }
}

// Needs begin < end, because the last character is read through end - 1. The caller skips empty
// paragraphs.
void write_paragraph(std::string &out, std::string_view text, const std::vector<Char> &chars,
                     const std::vector<FriBidiCharType> &types, std::size_t begin, std::size_t end,
                     bool ltr_base) {
  const auto len = static_cast<FriBidiStrIndex>(end - begin);
  std::vector<FriBidiChar> codes(end - begin);
  for (std::size_t i = begin; i < end; ++i)
    codes[i - begin] = chars[i].code;
  std::vector<FriBidiBracketType> brackets(end - begin);
  fribidi_get_bracket_types(codes.data(), len, types.data() + begin, brackets.data());
  std::vector<FriBidiLevel> par_levels(end - begin);
  // ON lets fribidi take the direction from the text. The call writes the resolved direction back
  // into base, and the paragraph level is read from there.
  FriBidiParType base = ltr_base ? FRIBIDI_PAR_LTR : FRIBIDI_PAR_ON;
  // Zero means that fribidi failed; the paragraph is then written in stored order rather than
  // lost.
  if (fribidi_get_par_embedding_levels_ex(types.data() + begin, brackets.data(), len, &base,
                                          par_levels.data()) == 0) {
    out += text.substr(chars[begin].offset,
                       chars[end - 1].offset + chars[end - 1].length - chars[begin].offset);
    return;
  }
  const FriBidiLevel par_level = FRIBIDI_DIR_TO_LEVEL(base);
  // Walks back from the end and stops at the first character of another type. Trailing spaces thus
  // stay at the paragraph's trailing edge instead of moving into the text with a reordered run.
  for (std::size_t i = end - begin; i > 0 && resets_at_line_end(types[begin + i - 1]); --i)
    par_levels[i - 1] = par_level;
  // Sized for the whole text so that run indices also fit chars and types; positions outside this
  // paragraph stay 0 and are not read.
  std::vector<FriBidiLevel> levels(chars.size());
  std::copy(par_levels.begin(), par_levels.end(),
            levels.begin() + static_cast<std::ptrdiff_t>(begin));
  for (const Run &run : visual_runs(levels, begin, end)) {
    if (run.level % 2 == 0) {
      const Char &last = chars[run.end - 1];
      out +=
          text.substr(chars[run.begin].offset, last.offset + last.length - chars[run.begin].offset);
    } else {
      write_odd_run(out, text, chars, types, run);
    }
  }
}

bool has_rtl_char(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    const Char c = next_char(text, offset);
    if (is_rtl_char(c.code))
      return true;
    offset += c.length;
  }
  return false;
}

} // namespace

DisplayText display_order(std::string_view text, bool ltr_base) {
  // Comes before the early return, so plain left-to-right text is reported to the fonts too.
  note_text_for_fonts(text); // names and titles are shown in this order
  if (!has_rtl_char(text))
    return DisplayText(text);
  const std::vector<Char> chars = decode(text);
  std::vector<FriBidiCharType> types(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i)
    types[i] = fribidi_get_bidi_type(chars[i].code);
  std::string out;
  out.reserve(text.size());
  std::size_t begin = 0;
  // A paragraph ends at a separator or at the last character. With five characters "AB\nCD", i = 2
  // writes 0 to 2 and then the newline, and i = 4 writes 3 to 5. When ltr_base is false each
  // paragraph finds its own direction.
  for (std::size_t i = 0; i < chars.size(); ++i)
    if (types[i] == FRIBIDI_TYPE_BS || i + 1 == chars.size()) {
      // The separator stays at the end of its paragraph, outside the reordering.
      const bool separator = types[i] == FRIBIDI_TYPE_BS;
      if (begin < i + (separator ? 0 : 1))
        write_paragraph(out, text, chars, types, begin, i + (separator ? 0 : 1), ltr_base);
      if (separator)
        out += text.substr(chars[i].offset, chars[i].length);
      begin = i + 1;
    }
  return DisplayText(std::move(out));
}

} // namespace ui
