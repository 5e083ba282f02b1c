#include "codecs/pnm.hpp"

#include "alloc.hpp"
#include "pnm_tokens.hpp"
#include "tiff_ifd.hpp"

#include "codecs/decode_limits.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <optional>
#include <string>

namespace codecs {
namespace {

using detail::pnm_error;
using detail::PnmCursor;
using detail::PnmSamples;

template <class T> std::unexpected<CodecError> pass(const CodecResult<T> &r) {
  return std::unexpected(r.error());
}

CodecResult<std::uint64_t> check_and_count(const DecodeLimits &limits, std::uint32_t w,
                                           std::uint32_t h, ChannelLayout layout, SampleType type) {
  const int channels = channel_count(layout);
  if (auto ok = check_decode_limits_for(limits, w, h, layout, type); !ok)
    return pass(ok);
  return checked_sample_count(w, h, std::uint64_t(channels));
}

CodecResult<FlatImage> build(std::uint32_t w, std::uint32_t h, ChannelLayout layout,
                             PnmSamples samples) {
  return new_flat_image(w, h, layout, FlatSamples{samples.type, std::move(samples.bytes)});
}

CodecResult<FlatImage> decode_bitmap(PnmCursor c, bool plain, const DecodeLimits &limits) {
  auto w = detail::pnm_read_uint(c);
  if (!w)
    return pass(w);
  auto h = detail::pnm_read_uint(c);
  if (!h)
    return pass(h);
  auto count = check_and_count(limits, *w, *h, ChannelLayout::Gray, SampleType::U8);
  if (!count)
    return pass(count);
  std::vector<std::uint8_t> out;
  if (plain) {
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(c.remaining(), *count)));
    for (std::uint64_t i = 0; i < *count; ++i) {
      detail::pnm_skip_space(c);
      if (c.pos >= c.data.size())
        return fail(pnm_error("truncated raster"));
      const std::uint8_t digit = c.data[c.pos++];
      if (digit != '0' && digit != '1')
        return fail(pnm_error("invalid PBM digit"));
      out.push_back(digit == '0' ? 255 : 0);
    }
  } else {
    if (auto sp = detail::pnm_expect_space(c); !sp)
      return pass(sp);
    const std::uint64_t row = (std::uint64_t{*w} + 7) / 8;
    if (c.remaining() / row < *h)
      return fail(pnm_error("truncated raster"));
    auto buffer = detail::alloc_image(*count);
    if (!buffer)
      return pass(buffer);
    out = std::move(*buffer);
    const std::uint8_t *bits = c.data.data() + c.pos;
    for (std::uint32_t y = 0; y < *h; ++y)
      for (std::uint32_t x = 0; x < *w; ++x) {
        const bool set = (bits[y * row + x / 8] >> (7 - x % 8)) & 1;
        out[std::size_t{y} * *w + x] = set ? 0 : 255;
      }
  }
  return new_flat_image(*w, *h, ChannelLayout::Gray, FlatSamples{SampleType::U8, std::move(out)});
}

CodecResult<FlatImage> decode_graymap(PnmCursor c, bool plain, ChannelLayout layout,
                                      const DecodeLimits &limits) {
  std::uint32_t header[3];
  for (auto &field : header) {
    auto v = detail::pnm_read_uint(c);
    if (!v)
      return pass(v);
    field = *v;
  }
  const auto [w, h, maxval] = header;
  auto type = detail::pnm_maxval_sample_type(maxval);
  if (!type)
    return pass(type);
  auto count = check_and_count(limits, w, h, layout, *type);
  if (!count)
    return pass(count);
  if (!plain) {
    if (auto sp = detail::pnm_expect_space(c); !sp)
      return pass(sp);
    auto samples = detail::pnm_read_binary_samples(c.data.subspan(c.pos), *count, maxval);
    if (!samples)
      return pass(samples);
    return build(w, h, layout, std::move(*samples));
  }
  // A text sample takes at least two bytes, which bounds the first reservation.
  auto samples =
      detail::pnm_sample_buffer(maxval, std::min<std::uint64_t>(c.remaining() / 2 + 1, *count));
  if (!samples)
    return pass(samples);
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto v = detail::pnm_read_uint(c);
    if (!v)
      return pass(v);
    if (auto pushed = detail::pnm_push_sample(*samples, *v); !pushed)
      return pass(pushed);
  }
  return build(w, h, layout, std::move(*samples));
}

std::optional<ChannelLayout> pam_layout(std::uint32_t depth, std::string_view tuple) {
  using CL = ChannelLayout;
  struct Row {
    std::uint32_t depth;
    std::string_view tuple;
    CL layout;
  };
  constexpr Row rows[] = {
      {1, "", CL::Gray},
      {1, "GRAYSCALE", CL::Gray},
      {1, "BLACKANDWHITE", CL::Gray},
      {2, "", CL::GrayA},
      {2, "GRAYSCALE_ALPHA", CL::GrayA},
      {2, "BLACKANDWHITE_ALPHA", CL::GrayA},
      {3, "", CL::Rgb},
      {3, "RGB", CL::Rgb},
      {4, "", CL::Rgba},
      {4, "RGB_ALPHA", CL::Rgba},
      {4, "CMYK", CL::Cmyk},
      {5, "CMYK_ALPHA", CL::CmykA},
  };
  for (const Row &r : rows)
    if (r.depth == depth && r.tuple == tuple)
      return r.layout;
  return std::nullopt;
}

// The tuple type as a quoted string with quotes, backslashes and control bytes escaped.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (ch == '"' || ch == '\\')
      out += {'\\', ch};
    else if (b < 0x20 || b == 0x7f)
      out += fmt::format("\\u{{{:x}}}", b);
    else
      out += ch;
  }
  return out + "\"";
}

CodecResult<void> end_pam_header(PnmCursor &c) {
  while (c.pos < c.data.size()) {
    const std::uint8_t b = c.data[c.pos++];
    if (b == '\n')
      return {};
    if (b != '\t' && b != '\f' && b != '\r' && b != ' ')
      return fail(pnm_error("unexpected data after PAM ENDHDR"));
  }
  return fail(pnm_error("unterminated PAM ENDHDR line"));
}

CodecResult<FlatImage> decode_pam(PnmCursor c, const DecodeLimits &limits) {
  std::optional<std::uint32_t> width, height, depth, maxval;
  std::string tuple;
  for (;;) {
    auto token = detail::pnm_next_token(c);
    if (!token)
      return pass(token);
    std::optional<std::uint32_t> *field = *token == "WIDTH"    ? &width
                                          : *token == "HEIGHT" ? &height
                                          : *token == "DEPTH"  ? &depth
                                          : *token == "MAXVAL" ? &maxval
                                                               : nullptr;
    if (field != nullptr) {
      auto v = detail::pnm_read_uint(c);
      if (!v)
        return pass(v);
      *field = *v;
    } else if (*token == "TUPLTYPE") {
      auto t = detail::pnm_next_token(c);
      if (!t)
        return pass(t);
      if (!detail::valid_utf8({reinterpret_cast<const std::uint8_t *>(t->data()), t->size()}))
        return fail(pnm_error("bad TUPLTYPE"));
      tuple += tuple.empty() ? std::string(*t) : " " + std::string(*t);
    } else if (*token == "ENDHDR") {
      if (auto end = end_pam_header(c); !end)
        return pass(end);
      break;
    } else {
      return fail(pnm_error("unknown PAM header field"));
    }
  }
  if (!width || !height || !depth || !maxval)
    return fail(pnm_error("incomplete PAM header"));
  const auto layout = pam_layout(*depth, tuple);
  if (!layout)
    return fail(CodecError::decode(
        ImageFormat::Pnm, fmt::format("PAM tuple type {} with depth {}", quoted(tuple), *depth)));
  auto type = detail::pnm_maxval_sample_type(*maxval);
  if (!type)
    return pass(type);
  auto count = check_and_count(limits, *width, *height, *layout, *type);
  if (!count)
    return pass(count);
  auto samples = detail::pnm_read_binary_samples(c.data.subspan(c.pos), *count, *maxval);
  if (!samples)
    return pass(samples);
  return build(*width, *height, *layout, std::move(*samples));
}

CodecResult<FlatImage> decode_pfm(PnmCursor c, ChannelLayout layout, const DecodeLimits &limits) {
  auto w = detail::pnm_read_uint(c);
  if (!w)
    return pass(w);
  auto h = detail::pnm_read_uint(c);
  if (!h)
    return pass(h);
  auto token = detail::pnm_next_token(c);
  if (!token)
    return pass(token);
  float scale = 0;
  const char *end = token->data() + token->size();
  const auto parsed = std::from_chars(token->data(), end, scale);
  if (parsed.ec != std::errc() || parsed.ptr != end || scale == 0 || !std::isfinite(scale))
    return fail(pnm_error("invalid PFM scale"));
  if (auto sp = detail::pnm_expect_space(c); !sp)
    return pass(sp);
  auto count = check_and_count(limits, *w, *h, layout, SampleType::F32);
  if (!count)
    return pass(count);
  if (c.remaining() / 4 < *count)
    return fail(pnm_error("truncated raster"));
  auto buffer = detail::alloc_image(*count * 4);
  if (!buffer)
    return pass(buffer);
  const std::size_t row = std::size_t{*w} * channel_count(layout) * 4;
  const std::uint8_t *src = c.data.data() + c.pos;
  const bool big_endian = scale > 0;
  for (std::uint32_t y = 0; y < *h; ++y) {
    std::uint8_t *dst = buffer->data() + (std::size_t{*h} - 1 - y) * row;
    std::memcpy(dst, src + y * row, row);
    if (big_endian)
      for (std::size_t i = 0; i < row; i += 4)
        std::reverse(dst + i, dst + i + 4);
  }
  return new_flat_image(*w, *h, layout, FlatSamples{SampleType::F32, std::move(*buffer)});
}

} // namespace

CodecResult<FlatImage> decode_pnm(Bytes bytes, const DecodeLimits &limits) {
  if (bytes.size() < 2 || bytes[0] != 'P')
    return fail(pnm_error("not a Netpbm file"));
  const PnmCursor c{bytes, 2};
  switch (bytes[1]) {
  case '1':
  case '4':
    return decode_bitmap(c, bytes[1] == '1', limits);
  case '2':
  case '5':
    return decode_graymap(c, bytes[1] == '2', ChannelLayout::Gray, limits);
  case '3':
  case '6':
    return decode_graymap(c, bytes[1] == '3', ChannelLayout::Rgb, limits);
  case '7':
    return decode_pam(c, limits);
  case 'F':
    return decode_pfm(c, ChannelLayout::Rgb, limits);
  case 'f':
    return decode_pfm(c, ChannelLayout::Gray, limits);
  default:
    return fail(pnm_error("unknown Netpbm subtype"));
  }
}

} // namespace codecs
