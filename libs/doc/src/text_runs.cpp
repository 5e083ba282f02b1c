#include "doc/text_runs.hpp"

#include <limits>

namespace doc {
namespace {

bool is_continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

template <class Run>
std::vector<Run> normalise(const std::string &text, const std::vector<Run> &stored,
                           const decltype(Run::style) &fallback) {
  const std::uint64_t length = text.size();
  std::vector<Run> out;
  if (length == 0) {
    out.push_back({0, stored.empty() ? fallback : stored.front().style});
    return out;
  }
  std::uint64_t position = 0;
  for (const Run &run : stored) {
    if (position >= length)
      break;
    std::uint64_t end = run.len > std::numeric_limits<std::uint64_t>::max() - position
                            ? std::numeric_limits<std::uint64_t>::max()
                            : position + run.len;
    end = std::min(end, length);
    if (end != 0)
      while (end < length && is_continuation(static_cast<unsigned char>(text[end])))
        ++end;
    if (end > position) {
      out.push_back({end - position, run.style});
      position = end;
    }
  }
  if (position < length) {
    if (out.empty())
      out.push_back({length, fallback});
    else
      out.back().len += length - position;
  }
  return out;
}

// The stored lengths of all runs but the last add up exactly to `length`, without overflow.
bool leading_runs_cover(const std::vector<ParagraphRun> &stored, std::uint64_t length) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i + 1 < stored.size(); ++i) {
    if (stored[i].len > std::numeric_limits<std::uint64_t>::max() - sum)
      return false;
    sum += stored[i].len;
  }
  return sum == length;
}

} // namespace

std::vector<TextRun> normalized_char_runs(const TextContent &text) {
  CharStyle fallback;
  fallback.font_family = text.font_family;
  fallback.size_pt = text.size_pt;
  fallback.color = text.color;
  return normalise(text.text, text.runs, fallback);
}

std::vector<ParagraphRun> normalized_paragraph_runs(const TextContent &text) {
  auto out = normalise(text.text, text.paragraphs, ParagraphStyle{});
  const auto &stored = text.paragraphs;
  const bool ends_with_break =
      !text.text.empty() && (text.text.back() == '\r' || text.text.back() == '\n');
  if (ends_with_break && stored.size() >= 2 && stored.back().len <= 1 &&
      leading_runs_cover(stored, text.text.size()))
    out.push_back({0, stored.back().style});
  return out;
}

void sync_text_base_style(TextContent &text) {
  if (text.runs.empty())
    return;
  const CharStyle &first = text.runs.front().style;
  text.font_family = first.font_family;
  text.size_pt = first.size_pt;
  text.color = first.color;
}

} // namespace doc
