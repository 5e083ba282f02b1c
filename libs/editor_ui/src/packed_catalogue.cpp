/*
 * Unpacks translation catalogues that were stored compressed and with their keys replaced by
 * references to a shared key list. expand_packed_catalogue inflates the bytes, fetches the key
 * list, which is itself inflated on first use, and rebuilds each line as key, tab and translation.
 * Failures travel back as error text in std::expected, and both inflating and expanding stop once
 * the text passes kMaxCatalogueText.
 */
#include "editor_ui/packed_catalogue.hpp"

#include "catalogue_data.hpp"

#include <base/utf8.hpp>
#include <fmt/format.h>
#include <zlib.h>

#include <charconv>
#include <limits>
#include <optional>

namespace ui {
namespace {

std::string over_limit_message() { return fmt::format("over {} bytes", kMaxCatalogueText); }

// A delta: optional sign, then at least one digit, nothing else, within 64 bits.
std::optional<long long> parse_delta(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty())
    return std::nullopt;
  // Parsing into an unsigned type makes from_chars refuse a second sign, so "+-5" fails.
  unsigned long long magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  // The same limit holds for both signs, so negating the value can't overflow; the lowest 64-bit
  // value is refused.
  constexpr auto max = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  if (magnitude > max)
    return std::nullopt;
  const auto value = static_cast<long long>(magnitude);
  return negative ? -value : value;
}

std::string bad_reference(std::size_t line_number) {
  return fmt::format("packed line {}: bad key reference", line_number);
}

} // namespace

std::expected<std::string, std::string> inflate_text(std::span<const std::uint8_t> bytes) {
  z_stream z{};
  // Negative window bits select raw deflate data, with no zlib header or checksum around it. The
  // stream must have been written the same way.
  if (inflateInit2(&z, -15) != Z_OK)
    return std::unexpected(std::string("inflater could not start"));
  std::string out;
  char buffer[65536];
  z.next_in = const_cast<Bytef *>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef *>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      // zlib often leaves msg null. Z_BUF_ERROR here means no progress was possible although the
      // output buffer was empty, so the input ran out before the stream's end.
      std::string message =
          z.msg ? z.msg
                : (status == Z_BUF_ERROR ? "unexpected end of stream" : "corrupt deflate stream");
      inflateEnd(&z);
      return std::unexpected(std::move(message));
    }
    out.append(buffer, sizeof buffer - z.avail_out);
    // Checked after each chunk, so a small input that inflates enormously is stopped at most one
    // buffer past the limit. Each early return has to release the zlib state first.
    if (out.size() > kMaxCatalogueText) {
      inflateEnd(&z);
      return std::unexpected(over_limit_message());
    }
  }
  inflateEnd(&z);
  if (!base::is_valid_utf8(out))
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return out;
}

// A line starting with byte 1 uses the key at the cursor; byte 2 first moves by a signed delta
// ending at a tab. Afterwards the cursor is one past the key used, so consecutive keys need no
// number. With the cursor at 5, a delta of +3 takes key 8 and leaves 9.
std::expected<std::string, std::string> expand_packed_text(std::string_view packed,
                                                           std::span<const std::string_view> keys) {
  std::string out;
  long long cursor = 0;
  std::size_t start = 0;
  std::size_t line_number = 0;
  while (start <= packed.size()) {
    const std::size_t end = packed.find('\n', start);
    // On the last line end is npos, and substr cuts the oversized length down to what remains.
    const std::string_view line = packed.substr(start, end - start);
    ++line_number;
    // Newlines go between lines, so the output has as many lines as the packed text, including an
    // empty last one.
    if (line_number > 1)
      out += '\n';
    if (!line.empty() && (line[0] == '\x01' || line[0] == '\x02')) {
      long long index = cursor;
      std::string_view translation = line.substr(1);
      if (line[0] == '\x02') {
        const std::size_t tab = translation.find('\t');
        const auto delta = parse_delta(translation.substr(0, tab));
        if (tab == std::string_view::npos || !delta)
          return std::unexpected(bad_reference(line_number));
        // The delta may be any 64-bit value, so the addition is checked before the range test
        // below can be relied on.
        if (__builtin_add_overflow(cursor, *delta, &index))
          return std::unexpected(bad_reference(line_number));
        translation = translation.substr(tab + 1);
      }
      if (index < 0 || static_cast<unsigned long long>(index) >= keys.size())
        return std::unexpected(bad_reference(line_number));
      out += keys[static_cast<std::size_t>(index)];
      out += '\t';
      out += translation;
      cursor = index + 1;
    } else if (!line.empty() && line[0] == '\x03') {
      // Byte 3 marks literal text and is dropped, which allows an output line that itself begins
      // with one of the marker bytes.
      out += line.substr(1);
    } else {
      out += line;
    }
    if (out.size() > kMaxCatalogueText)
      return std::unexpected(over_limit_message());
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  return out;
}

// Both statics are built on the first call and kept for the rest of the run, a failure included.
// The views in keys point into text, so text must stay static and come first.
const std::expected<std::vector<std::string_view>, std::string> &CATALOGUE_KEYS() {
  static const std::expected<std::string, std::string> text = inflate_text(packed_catalogue_keys());
  static const std::expected<std::vector<std::string_view>, std::string> keys =
      [&]() -> std::expected<std::vector<std::string_view>, std::string> {
    if (!text)
      return std::unexpected(text.error());
    std::vector<std::string_view> lines;
    const std::string_view all = *text;
    std::size_t start = 0;
    while (start <= all.size()) {
      const std::size_t end = all.find('\n', start);
      // Empty lines count as keys too. Skipping them would shift the index of every later key.
      lines.push_back(all.substr(start, end - start));
      if (end == std::string_view::npos)
        break;
      start = end + 1;
    }
    return lines;
  }();
  return keys;
}

std::expected<std::string, std::string>
expand_packed_catalogue(std::span<const std::uint8_t> packed) {
  // An empty catalogue is a success with empty text, and the key list isn't needed for it.
  if (packed.empty())
    return std::string();
  const auto text = inflate_text(packed);
  if (!text)
    return std::unexpected(text.error());
  const auto &keys = CATALOGUE_KEYS();
  // The prefix tells a broken key list from a broken catalogue, as both produce the same kinds of
  // message.
  if (!keys)
    return std::unexpected(fmt::format("catalog keys: {}", keys.error()));
  return expand_packed_text(*text, *keys);
}

} // namespace ui
