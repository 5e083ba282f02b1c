#include "pnm_tokens.hpp"

#include <charconv>
#include <fmt/format.h>
#include <new>

namespace codecs::detail {

CodecError pnm_error(std::string message) {
  return CodecError::malformed(ImageFormat::Pnm, std::move(message));
}

void pnm_skip_space(PnmCursor &c) {
  while (c.pos < c.data.size()) {
    const std::uint8_t b = c.data[c.pos];
    if (pnm_is_space(b)) {
      ++c.pos;
    } else if (b == '#') {
      while (c.pos < c.data.size() && c.data[c.pos] != '\n' && c.data[c.pos] != '\r')
        ++c.pos;
    } else {
      return;
    }
  }
}

CodecResult<std::string_view> pnm_next_token(PnmCursor &c) {
  pnm_skip_space(c);
  const std::size_t start = c.pos;
  while (c.pos < c.data.size() && !pnm_is_space(c.data[c.pos]) && c.data[c.pos] != '#')
    ++c.pos;
  if (c.pos == start)
    return fail(pnm_error("unexpected end of header"));
  return std::string_view(reinterpret_cast<const char *>(c.data.data()) + start, c.pos - start);
}

CodecResult<std::uint32_t> pnm_read_uint(PnmCursor &c) {
  auto token = pnm_next_token(c);
  if (!token)
    return fail(token.error());
  std::string_view digits = *token;
  if (!digits.empty() && digits.front() == '+')
    digits.remove_prefix(1);
  std::uint32_t value = 0;
  const char *end = digits.data() + digits.size();
  const bool all_digits = !digits.empty() && digits.find_first_not_of("0123456789") == digits.npos;
  const auto parsed = std::from_chars(digits.data(), end, value);
  if (!all_digits || parsed.ec != std::errc() || parsed.ptr != end)
    return fail(pnm_error("invalid integer in header"));
  return value;
}

CodecResult<void> pnm_expect_space(PnmCursor &c) {
  if (c.pos >= c.data.size() || !pnm_is_space(c.data[c.pos]))
    return fail(pnm_error("missing whitespace after header"));
  ++c.pos;
  return {};
}

CodecResult<SampleType> pnm_maxval_sample_type(std::uint32_t maxval) {
  if (maxval >= 1 && maxval <= 255)
    return SampleType::U8;
  if (maxval >= 256 && maxval <= 65535)
    return SampleType::U16;
  return fail(pnm_error(fmt::format("invalid maxval {}", maxval)));
}

CodecResult<PnmSamples> pnm_sample_buffer(std::uint32_t maxval, std::uint64_t reserve) {
  auto type = pnm_maxval_sample_type(maxval);
  if (!type)
    return fail(type.error());
  PnmSamples buffer{{}, maxval, *type};
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(reserve, std::uint64_t(bytes_per_sample(*type)), &bytes) ||
      bytes > buffer.bytes.max_size())
    return fail(CodecError::limit(fmt::format("{} samples do not fit in memory", reserve)));
  try {
    buffer.bytes.reserve(static_cast<std::size_t>(bytes));
  } catch (const std::bad_alloc &) {
    return fail(CodecError::limit(fmt::format("cannot allocate {} bytes for the image", bytes)));
  }
  return buffer;
}

CodecResult<void> pnm_push_sample(PnmSamples &buffer, std::uint32_t value) {
  const std::uint32_t maxval = buffer.maxval;
  if (value > maxval)
    return fail(pnm_error("sample exceeds maxval"));
  if (buffer.type == SampleType::U8) {
    const std::uint32_t v = maxval == 255 ? value : (value * 255 + maxval / 2) / maxval;
    buffer.bytes.push_back(static_cast<std::uint8_t>(v));
  } else {
    const std::uint64_t v =
        maxval == 65535 ? value : (std::uint64_t{value} * 65535 + maxval / 2) / maxval;
    buffer.bytes.push_back(static_cast<std::uint8_t>(v));
    buffer.bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return {};
}

CodecResult<PnmSamples> pnm_read_binary_samples(std::span<const std::uint8_t> rest,
                                                std::uint64_t count, std::uint32_t maxval) {
  const std::uint64_t size = maxval > 255 ? 2 : 1;
  if (rest.size() / size < count)
    return fail(pnm_error("truncated raster"));
  auto buffer = pnm_sample_buffer(maxval, count);
  if (!buffer)
    return buffer;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint32_t v =
        size == 2 ? (std::uint32_t{rest[2 * i]} << 8) | rest[2 * i + 1] : rest[i];
    if (auto pushed = pnm_push_sample(*buffer, v); !pushed)
      return fail(pushed.error());
  }
  return buffer;
}

} // namespace codecs::detail
