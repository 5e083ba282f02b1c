// GIF89a and WBMP writing for the web exports, with our own LZW coder.

#include "codecs/web_export.hpp"

#include <algorithm>
#include <unordered_map>

namespace codecs {
namespace {

int table_bits(std::size_t entries) {
  int b = 1;
  while (b < 8 && (std::size_t{1} << b) < entries)
    ++b;
  return b;
}

void put16(ByteBlock &out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_table(ByteBlock &out, std::span<const std::uint8_t> palette, int bits) {
  out.insert(out.end(), palette.begin(), palette.end());
  out.insert(out.end(), (std::size_t{3} << bits) - palette.size(), 0);
}

void put_image_data(ByteBlock &out, std::span<const std::uint8_t> indices, int bits) {
  const int m = std::max(bits, 2);
  out.push_back(static_cast<std::uint8_t>(m));
  const ByteBlock lzw = lzw_encode_gif(indices, m);
  for (std::size_t i = 0; i < lzw.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, lzw.size() - i);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), lzw.begin() + i, lzw.begin() + i + n);
  }
  out.push_back(0);
}

bool covers(std::span<const std::uint8_t> indices, std::span<const std::uint8_t> palette) {
  const std::size_t entries = palette.size() / 3;
  if (palette.size() % 3 != 0 || entries < 1 || entries > 256)
    return false;
  for (std::uint8_t i : indices)
    if (i >= entries)
      return false;
  return true;
}

class BitWriter {
public:
  explicit BitWriter(ByteBlock &out) : out_(out) {}
  void put(std::uint32_t code, int width) {
    acc_ |= code << fill_;
    fill_ += width;
    while (fill_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      fill_ -= 8;
    }
  }
  void flush() {
    if (fill_ > 0)
      out_.push_back(static_cast<std::uint8_t>(acc_));
  }

private:
  ByteBlock &out_;
  std::uint32_t acc_ = 0;
  int fill_ = 0;
};

} // namespace

ByteBlock lzw_encode_gif(std::span<const std::uint8_t> indices, int min_code_size) {
  const int m = std::clamp(min_code_size, 2, 8);
  const std::uint32_t clear = 1u << m, end = clear + 1;
  ByteBlock out;
  out.reserve(indices.size() / 2 + 16);
  BitWriter bits(out);
  int width = m + 1;
  std::uint32_t next = clear + 2;
  std::unordered_map<std::uint32_t, std::uint32_t> table;
  table.reserve(4096);
  bits.put(clear, width);
  if (indices.empty()) {
    bits.put(end, width);
    bits.flush();
    return out;
  }
  const auto grow = [&] {
    if (next >= (1u << width) && width < 12)
      ++width;
  };
  std::uint32_t prefix = indices[0];
  for (std::size_t i = 1; i < indices.size(); ++i) {
    const std::uint8_t v = indices[i];
    const std::uint32_t key = prefix << 8 | v;
    if (const auto it = table.find(key); it != table.end()) {
      prefix = it->second;
      continue;
    }
    bits.put(prefix, width);
    grow();
    if (next < 4096) {
      table.emplace(key, next++);
    } else {
      bits.put(clear, width);
      table.clear();
      width = m + 1;
      next = clear + 2;
    }
    prefix = v;
  }
  bits.put(prefix, width);
  grow();
  bits.put(end, width);
  bits.flush();
  return out;
}

CodecResult<ByteBlock> write_gif(std::uint32_t width, std::uint32_t height,
                                 std::span<const std::uint8_t> indices,
                                 std::span<const std::uint8_t> palette, bool transparency,
                                 std::uint8_t transparent_index, bool interlace) {
  if (width < 1 || width > 65535 || height < 1 || height > 65535 ||
      indices.size() != std::size_t{width} * height)
    return fail(CodecError::invalid("GIF size must be 1..=65535 and match the index data"));
  if (!covers(indices, palette))
    return fail(CodecError::invalid("palette must have 1..=256 entries covering every index"));
  const int b = table_bits(palette.size() / 3);
  ByteBlock out = {'G', 'I', 'F', '8', '9', 'a'};
  put16(out, width);
  put16(out, height);
  out.push_back(static_cast<std::uint8_t>(0x80 | (b - 1) << 4 | (b - 1)));
  out.push_back(transparency ? transparent_index : 0);
  out.push_back(0);
  put_table(out, palette, b);
  if (transparency)
    out.insert(out.end(), {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, transparent_index, 0x00});
  out.push_back(0x2C);
  put16(out, 0);
  put16(out, 0);
  put16(out, width);
  put16(out, height);
  out.push_back(interlace ? 0x40 : 0);
  if (!interlace) {
    put_image_data(out, indices, b);
  } else {
    std::vector<std::uint8_t> ordered;
    ordered.reserve(indices.size());
    constexpr std::uint32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (std::uint32_t y = kStart[pass]; y < height; y += kStep[pass])
        ordered.insert(ordered.end(), indices.begin() + std::size_t{y} * width,
                       indices.begin() + std::size_t{y + 1} * width);
    put_image_data(out, ordered, b);
  }
  out.push_back(0x3B);
  return out;
}

CodecResult<ByteBlock> write_animated_gif(std::uint32_t width, std::uint32_t height,
                                          std::span<const IndexedGifFrame> frames, bool loop) {
  if (width < 1 || width > 65535 || height < 1 || height > 65535)
    return fail(CodecError::invalid("GIF size must be 1..=65535"));
  if (frames.empty())
    return fail(CodecError::invalid("an animated GIF needs at least one frame"));
  ByteBlock out = {'G', 'I', 'F', '8', '9', 'a'};
  put16(out, width);
  put16(out, height);
  out.insert(out.end(), {0x70, 0, 0});
  if (loop) {
    constexpr char kApp[] = "NETSCAPE2.0";
    out.insert(out.end(), {0x21, 0xFF, 0x0B});
    out.insert(out.end(), kApp, kApp + 11);
    out.insert(out.end(), {0x03, 0x01, 0x00, 0x00, 0x00});
  }
  for (const IndexedGifFrame &f : frames) {
    if (f.indices.size() != std::size_t{width} * height || !covers(f.indices, f.palette))
      return fail(CodecError::invalid(
          "every frame's palette must have 1..=256 entries covering its indices"));
    const int b = table_bits(f.palette.size() / 3);
    out.insert(out.end(),
               {0x21, 0xF9, 0x04, static_cast<std::uint8_t>(f.transparent ? 0x09 : 0x04)});
    put16(out, f.delay_cs);
    out.insert(out.end(), {f.transparent.value_or(0), 0x00, 0x2C});
    put16(out, 0);
    put16(out, 0);
    put16(out, width);
    put16(out, height);
    out.push_back(static_cast<std::uint8_t>(0x80 | (b - 1)));
    put_table(out, f.palette, b);
    put_image_data(out, f.indices, b);
  }
  out.push_back(0x3B);
  return out;
}

void push_wbmp_uint(ByteBlock &out, std::uint32_t value) {
  int groups = 1;
  while (groups < 5 && (value >> (7 * groups)) != 0)
    ++groups;
  for (int g = groups - 1; g >= 0; --g)
    out.push_back(static_cast<std::uint8_t>(((value >> (7 * g)) & 0x7F) | (g > 0 ? 0x80 : 0)));
}

CodecResult<ByteBlock> write_wbmp(std::uint32_t width, std::uint32_t height,
                                  std::span<const std::uint8_t> pixels) {
  if (width == 0 || height == 0 || pixels.size() != std::size_t{width} * height)
    return fail(CodecError::invalid("WBMP size must match the pixel data"));
  ByteBlock out = {0, 0};
  push_wbmp_uint(out, width);
  push_wbmp_uint(out, height);
  const std::size_t row = (std::size_t{width} + 7) / 8;
  const std::size_t start = out.size();
  out.resize(start + row * height, 0);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      if (pixels[std::size_t{y} * width + x] != 0)
        out[start + y * row + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  return out;
}

} // namespace codecs
