// Text chunks of PNG files.

#include "codecs/png.hpp"

#include "png_chunks.hpp"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace codecs {
namespace {

constexpr std::string_view kXmpKeyword = "XML:com.adobe.xmp";

// Inflates a zlib stream within the budget; nothing when it is damaged or too large.
std::optional<std::string> inflate_text(std::span<const std::uint8_t> in, std::uint64_t &budget) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK)
    return std::nullopt;
  std::string out;
  z.next_in = const_cast<Bytef *>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  unsigned char buf[16384];
  int ret = Z_OK;
  while (ret != Z_STREAM_END) {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    ret = inflate(&z, Z_NO_FLUSH);
    if (ret != Z_OK && ret != Z_STREAM_END)
      break;
    const std::size_t produced = sizeof buf - z.avail_out;
    // Checked for each piece of up to 16384 bytes before it is appended, so the string never
    // outgrows the budget. With 20000 left, a first full piece leaves 3616; a second full piece
    // then fails without being charged, and the partial text is dropped.
    if (produced > budget) {
      ret = Z_MEM_ERROR;
      break;
    }
    budget -= produced;
    out.append(reinterpret_cast<char *>(buf), produced);
    // Input used up without reaching the end of the stream: a truncated stream must fail here, not
    // return partial text.
    if (produced == 0 && z.avail_in == 0 && ret != Z_STREAM_END) {
      ret = Z_BUF_ERROR;
      break;
    }
  }
  inflateEnd(&z);
  if (ret != Z_STREAM_END)
    return std::nullopt;
  return out;
}

std::string latin1_to_utf8(std::span<const std::uint8_t> s) {
  std::string out;
  for (std::uint8_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // Two UTF-8 bytes hold the code point's upper 2 and lower 6 bits: 0xE9 becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

struct ParsedText {
  std::string key;
  // Empty when inflating failed; the caller then skips the chunk.
  std::optional<std::string> value;
};

std::optional<ParsedText> parse_text_chunk(const detail::PngChunk &c, std::uint64_t &budget) {
  const auto d = c.data;
  const auto nul = std::find(d.begin(), d.end(), 0);
  const std::size_t key_len = static_cast<std::size_t>(nul - d.begin());
  if (nul == d.end() || key_len < 1 || key_len > 79)
    return std::nullopt;
  ParsedText t{latin1_to_utf8(d.first(key_len)), std::nullopt}; // keywords are Latin-1
  const auto rest = d.subspan(key_len + 1);
  if (c.type == "tEXt") {
    t.value = latin1_to_utf8(rest);
  } else if (c.type == "zTXt") {
    // The byte after the keyword's NUL is the compression method, and 0 (deflate) is the only one
    // accepted.
    if (rest.empty() || rest[0] != 0)
      return std::nullopt;
    if (auto inflated = inflate_text(rest.subspan(1), budget))
      t.value = latin1_to_utf8(std::span<const std::uint8_t>(
          reinterpret_cast<const std::uint8_t *>(inflated->data()), inflated->size()));
  } else { // iTXt: compression flag, method, language\0, translated keyword\0, text
    if (rest.size() < 2)
      return std::nullopt;
    const bool compressed = rest[0] != 0;
    auto p = rest.subspan(2);
    // Each pass drops one NUL-terminated field, which may be empty: "en\0\0Hi" becomes "\0Hi",
    // then "Hi".
    for (int skip = 0; skip < 2; ++skip) {
      const auto z = std::find(p.begin(), p.end(), 0);
      if (z == p.end())
        return std::nullopt;
      p = p.subspan(static_cast<std::size_t>(z - p.begin()) + 1);
    }
    if (compressed)
      t.value = inflate_text(p, budget);
    else
      t.value = std::string(p.begin(), p.end());
  }
  return t;
}

} // namespace

// One budget covers the inflated text of all chunks together. A bad chunk is skipped and the
// result is still success.
CodecResult<void> read_png_text(Bytes consumed, std::uint64_t max_alloc, ImageMetadata &metadata) {
  std::uint64_t budget = max_alloc;
  detail::walk_png_chunks(consumed, [&](const detail::PngChunk &c) {
    if ((c.type != "tEXt" && c.type != "zTXt" && c.type != "iTXt") || !c.crc_ok())
      return true;
    auto t = parse_text_chunk(c, budget);
    if (!t || !t->value)
      return true;
    // A later XMP chunk replaces an earlier one, while other texts accumulate, repeated keywords
    // included.
    if (t->key == kXmpKeyword)
      metadata.xmp = std::move(*t->value);
    else
      metadata.text.push_back({std::move(t->key), std::move(*t->value)});
    return true;
  });
  return {};
}

} // namespace codecs
