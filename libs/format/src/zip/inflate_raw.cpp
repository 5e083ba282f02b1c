/*
 * Decodes raw deflate data into a vector that grows by at most 64 KiB per pass. Each pass hands
 * zlib the unread input and a fresh tail of the vector, then trims both by what zlib used. The
 * loop ends at the end of the stream, at `stop_after` bytes, or with an error.
 */
#include "zip/inflate_raw.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace format::zip {
namespace {

struct Inflater {
  z_stream stream{};
  bool open = false;
  ~Inflater() {
    if (open)
      inflateEnd(&stream);
  }
};

constexpr std::size_t kStep = 1 << 16;

} // namespace

std::expected<std::vector<std::uint8_t>, std::string>
inflate_raw(std::span<const std::uint8_t> input, std::uint64_t first_reserve,
            std::uint64_t stop_after) {
  Inflater z;
  if (inflateInit2(&z.stream, -MAX_WBITS) != Z_OK)
    return std::unexpected("could not start the deflate decoder");
  z.open = true;
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(first_reserve));
  std::span<const std::uint8_t> rest = input;
  for (;;) {
    if (out.size() >= stop_after)
      return out;
    const std::uint64_t room = std::min<std::uint64_t>(kStep, stop_after - out.size());
    const std::size_t before = out.size();
    out.resize(before + static_cast<std::size_t>(room));
    const uInt feed = static_cast<uInt>(std::min<std::size_t>(rest.size(), 1u << 30));
    z.stream.next_in = const_cast<Bytef *>(rest.data());
    z.stream.avail_in = feed;
    z.stream.next_out = out.data() + before;
    z.stream.avail_out = static_cast<uInt>(room);
    const int status = inflate(&z.stream, Z_NO_FLUSH);
    rest = rest.subspan(feed - z.stream.avail_in);
    // Drops the unfilled tail, so `out` holds decoded bytes only: with 65536 offered and 60000
    // left over, 5536 stay.
    out.resize(before + static_cast<std::size_t>(room) - z.stream.avail_out);
    if (status == Z_STREAM_END)
      return out;
    // Running out of input shows up here, one pass after the last bytes were taken, when zlib can
    // make no more progress.
    if (status == Z_BUF_ERROR && rest.empty())
      return std::unexpected("unexpected end of the deflate stream");
    if (status != Z_OK && status != Z_BUF_ERROR)
      return std::unexpected(z.stream.msg ? z.stream.msg : "invalid deflate data");
  }
}

} // namespace format::zip
