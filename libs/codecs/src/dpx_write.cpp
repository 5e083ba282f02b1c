#include "codecs/dpx.hpp"
#include "codecs/save.hpp"

#include "writer_support.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace codecs {
namespace {

constexpr std::size_t kHeaderBytes = 2048;

CodecError encode_error(std::string text) {
  return CodecError::encode(ImageFormat::Dpx, std::move(text));
}

class Header {
public:
  Header() : bytes_(kHeaderBytes, 0) {}
  void u32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes_[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  }
  void u16(std::size_t at, std::uint16_t v) {
    bytes_[at] = static_cast<std::uint8_t>(v >> 8);
    bytes_[at + 1] = static_cast<std::uint8_t>(v);
  }
  void fill(std::size_t at, std::size_t size) { std::fill_n(bytes_.begin() + at, size, 0xFF); }
  // Printable ASCII as itself, anything else as '?', leaving at least one NUL at the end.
  void text(std::size_t at, std::size_t size, std::string_view t) {
    for (std::size_t i = 0; i < t.size() && i + 1 < size; ++i) {
      const auto c = static_cast<unsigned char>(t[i]);
      bytes_[at + i] = c >= 0x20 && c <= 0x7E ? c : '?';
    }
  }
  void byte(std::size_t at, std::uint8_t v) { bytes_[at] = v; }
  ByteBlock &bytes() { return bytes_; }

private:
  ByteBlock bytes_;
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
    s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.remove_suffix(1);
  return s;
}

std::optional<std::string_view> metadata(const FlatImage &image, std::string_view key) {
  for (const TextEntry &e : image.metadata.text)
    if (e.key == key)
      return trimmed(e.value);
  return std::nullopt;
}

template <class T> std::optional<T> parse_number(std::string_view s, int base = 10) {
  if (!s.empty() && s.front() == '+')
    s.remove_prefix(1);
  T v{};
  std::from_chars_result r{};
  if constexpr (std::is_floating_point_v<T>)
    r = std::from_chars(s.data(), s.data() + s.size(), v);
  else
    r = std::from_chars(s.data(), s.data() + s.size(), v, base);
  const auto [end, ec] = r;
  if (s.empty() || ec != std::errc{} || end != s.data() + s.size())
    return std::nullopt;
  return v;
}

std::optional<std::uint32_t> parse_time_code(std::string_view s) {
  if (s.starts_with("0x"))
    return parse_number<std::uint32_t>(s.substr(2), 16);
  std::uint32_t code = 0;
  int parts = 0;
  for (std::size_t start = 0; start <= s.size(); ++parts) {
    const auto colon = std::min(s.find(':', start), s.size());
    const std::string_view part = s.substr(start, colon - start);
    if (parts >= 4 || part.size() != 2 || !std::isdigit(static_cast<unsigned char>(part[0])) ||
        !std::isdigit(static_cast<unsigned char>(part[1])))
      return std::nullopt;
    code = code << 8 | static_cast<std::uint32_t>((part[0] - '0') << 4 | (part[1] - '0'));
    start = colon + 1;
  }
  return parts == 4 ? std::optional(code) : std::nullopt;
}

std::uint8_t metadata_byte(const FlatImage &image, const SaveOptions &options,
                           std::string_view key) {
  if (!options.keep_metadata)
    return 255;
  const auto text = metadata(image, key);
  const auto v = text ? parse_number<unsigned>(*text) : std::nullopt;
  return v && *v <= 255 ? static_cast<std::uint8_t>(*v) : 255;
}

void write_metadata(Header &h, const FlatImage &image, const SaveOptions &options) {
  h.text(160, 100, "Sorvanta");
  if (!options.keep_metadata)
    return;
  struct Field {
    const char *key;
    std::size_t offset;
    std::size_t size;
  };
  for (const Field f : {Field{"DPX:CreationTime", 136, 24}, Field{"DPX:Creator", 160, 100},
                        Field{"DPX:Project", 260, 200}, Field{"DPX:Copyright", 460, 200}})
    if (auto t = metadata(image, f.key)) {
      std::fill_n(h.bytes().begin() + static_cast<std::ptrdiff_t>(f.offset), f.size, 0);
      h.text(f.offset, f.size, *t);
    }
  if (auto t = metadata(image, "DPX:FramePosition"))
    if (auto v = parse_number<std::uint32_t>(*t))
      h.u32(1712, *v);
  if (auto t = metadata(image, "DPX:FrameRate"))
    if (auto v = parse_number<float>(*t); v && std::isfinite(*v))
      h.u32(1724, std::bit_cast<std::uint32_t>(*v));
  if (auto t = metadata(image, "DPX:TimeCode"))
    if (auto v = parse_time_code(*t))
      h.u32(1920, *v);
}

unsigned bit_size(const SaveOptions &options, SampleType type) {
  switch (options.dpx_bits) {
  case 0:
    return 8;
  case 1:
    return 10;
  case 2:
    return 12;
  case 3:
    return 16;
  default:
    return type == SampleType::U8 ? 8 : 16;
  }
}

CodecResult<std::vector<std::uint16_t>> code_values(const FlatImage &image, unsigned bits) {
  const std::size_t n = image.samples.size() / bytes_per_sample(image.sample_type);
  std::vector<std::uint16_t> out(n);
  if (image.sample_type == SampleType::U8 && bits == 8) {
    std::copy(image.samples.begin(), image.samples.end(), out.begin());
    return out;
  }
  if (image.sample_type != SampleType::U16 || bits == 8)
    return fail(encode_error(fmt::format("cannot write {} samples at {} bits",
                                         sample_type_name(image.sample_type), bits)));
  const std::uint32_t max = (1u << bits) - 1;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t v = image.samples[2 * i] | image.samples[2 * i + 1] << 8;
    out[i] = static_cast<std::uint16_t>(bits == 16 ? v : (2 * v * max + 65534) / 131070);
  }
  return out;
}

void pack_row(std::span<const std::uint16_t> row, unsigned bits, std::uint8_t *out) {
  if (bits == 8) {
    std::copy(row.begin(), row.end(), out);
  } else if (bits == 10) {
    for (std::size_t i = 0; i < row.size(); i += 3) {
      std::uint32_t word = 0;
      for (std::size_t k = 0; k < 3 && i + k < row.size(); ++k)
        word |= std::uint32_t{row[i + k]} << (22 - 10 * k);
      for (int b = 0; b < 4; ++b)
        *out++ = static_cast<std::uint8_t>(word >> (24 - 8 * b));
    }
  } else {
    const unsigned shift = bits == 12 ? 4 : 0;
    for (std::uint16_t v : row) {
      const auto word = static_cast<std::uint16_t>(v << shift);
      *out++ = static_cast<std::uint8_t>(word >> 8);
      *out++ = static_cast<std::uint8_t>(word);
    }
  }
}

} // namespace

CodecResult<ByteBlock> write_dpx(const FlatImage &source, SampleType type, ChannelLayout layout,
                                 const SaveOptions &options) {
  if (layout != ChannelLayout::Gray && layout != ChannelLayout::Rgb &&
      layout != ChannelLayout::Rgba)
    return fail(encode_error(fmt::format("DPX cannot store {}", layout_name(layout))));
  std::optional<FlatImage> converted;
  const FlatImage &image = detail::in_target(source, type, layout, converted);
  const unsigned bits = bit_size(options, image.sample_type);
  auto values = code_values(image, bits);
  if (!values)
    return fail(values.error());
  const std::uint64_t n = std::uint64_t{image.width} * channel_count(layout);
  if (values->size() != n * image.height)
    return fail(encode_error("the image has the wrong number of samples"));
  const std::uint64_t row_bytes =
      dpx_row_bytes(n, bits, bits == 10 || bits == 12 ? 1 : 0).value_or(0);
  std::uint64_t data_bytes = 0;
  if (row_bytes == 0 && n != 0)
    return fail(encode_error("image too large"));
  if (__builtin_mul_overflow(row_bytes, std::uint64_t{image.height}, &data_bytes))
    return fail(encode_error("image too large"));
  if (data_bytes + kHeaderBytes >= (1ull << 32))
    return fail(encode_error("image too large for a DPX file (4 GiB)"));

  Header h;
  std::memcpy(h.bytes().data(), "SDPX", 4);
  h.u32(4, kHeaderBytes);
  std::memcpy(h.bytes().data() + 8, "V2.0", 4);
  h.u32(16, static_cast<std::uint32_t>(kHeaderBytes + data_bytes));
  h.u32(20, 1);
  h.u32(24, 1664);
  h.u32(28, 384);
  h.fill(660, 4);
  h.fill(1712, 20);
  h.fill(1920, 52);
  h.u16(770, 1);
  h.u32(772, image.width);
  h.u32(776, image.height);
  h.fill(788, 4);
  h.u32(792, (1u << bits) - 1);
  h.fill(796, 4);
  h.byte(800, layout == ChannelLayout::Gray ? 6 : layout == ChannelLayout::Rgb ? 50 : 51);
  h.byte(801, metadata_byte(image, options, "DPX:Transfer"));
  h.byte(802, metadata_byte(image, options, "DPX:Colorimetric"));
  h.byte(803, static_cast<std::uint8_t>(bits));
  h.u16(804, bits == 10 || bits == 12 ? 1 : 0);
  h.u32(808, kHeaderBytes);
  h.fill(852, 504);
  h.fill(1408, 24);
  h.fill(1620, 24);
  write_metadata(h, image, options);

  ByteBlock out = std::move(h.bytes());
  out.resize(kHeaderBytes + static_cast<std::size_t>(data_bytes), 0);
  for (std::uint32_t y = 0; y < image.height; ++y)
    pack_row(std::span(*values).subspan(y * n, n), bits, out.data() + kHeaderBytes + y * row_bytes);
  return out;
}

} // namespace codecs
