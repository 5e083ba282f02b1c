// The structural pre-scan and the metadata pass over a JPEG file's marker segments.

#include "byte_order.hpp"
#include "codecs/jpeg.hpp"
#include "codecs/xmp.hpp"
#include "tiff_ifd.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace codecs {
namespace {

constexpr ImageFormat kJpeg = ImageFormat::Jpeg;

bool is_frame_marker(std::uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool begins(std::span<const std::uint8_t> payload, std::string_view prefix) {
  return payload.size() >= prefix.size() &&
         std::memcmp(payload.data(), prefix.data(), prefix.size()) == 0;
}

CodecError no_image_data() {
  return CodecError::malformed(kJpeg, "the file ends before any image data");
}

} // namespace

CodecResult<JpegStructure> scan_jpeg_structure(Bytes b) {
  const std::size_t n = b.size();
  if (n < 3)
    return fail(no_image_data());
  bool data = false;
  std::size_t p = 2;
  auto end_reached = [&]() -> CodecResult<JpegStructure> {
    if (data)
      return JpegStructure::Truncated;
    return fail(no_image_data());
  };
  while (true) {
    if (p >= n)
      return end_reached();
    if (b[p] != 0xFF)
      return JpegStructure::Complete;
    if (p + 1 >= n)
      return end_reached();
    const std::uint8_t m = b[p + 1];
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
      p += 2;
      continue;
    }
    if (m == 0xFF) {
      p += 1;
      continue;
    }
    if (m == 0xD9)
      return JpegStructure::Complete;
    if (p + 4 > n)
      return end_reached();
    const std::size_t next = p + 2 + detail::be16(b.data() + p + 2);
    if (m != 0xDA) {
      p = next;
      if (p >= n)
        return end_reached();
      continue;
    }
    auto scan_cut = [&]() -> CodecResult<JpegStructure> {
      if (next < n || data)
        return JpegStructure::Truncated;
      return fail(no_image_data());
    };
    if (next > n)
      return scan_cut();
    std::size_t q = next;
    std::size_t f = 0;
    while (true) {
      const auto *hit = static_cast<const std::uint8_t *>(std::memchr(b.data() + q, 0xFF, n - q));
      if (hit == nullptr)
        return scan_cut();
      const std::size_t at = static_cast<std::size_t>(hit - b.data());
      if (at + 1 >= n) {
        f = at;
        break;
      }
      const std::uint8_t after = b[at + 1];
      if (after == 0x00 || (after >= 0xD0 && after <= 0xD7)) {
        q = at + 2;
      } else if (after == 0xFF) {
        q = at + 1;
      } else {
        f = at;
        break;
      }
      if (q >= n)
        return scan_cut();
    }
    if (f > next)
      data = true;
    p = f;
  }
}

JpegSegmentInfo collect_jpeg_metadata(Bytes b) {
  JpegSegmentInfo info;
  const std::size_t n = b.size();
  std::size_t p = 2;
  const std::string_view xmp_id = xmp_jpeg_identifier();
  while (p + 4 <= n) {
    if (b[p] != 0xFF)
      break;
    const std::uint8_t m = b[p + 1];
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      p += 2;
      continue;
    }
    if (m == 0xFF) {
      p += 1;
      continue;
    }
    if (m == 0xD9 || m == 0xDA)
      break;
    const std::size_t length = detail::be16(b.data() + p + 2);
    if (length < 2 || p + 2 + length > n)
      break;
    const auto payload = b.subspan(p + 4, length - 2);
    p += 2 + length;
    if (m == 0xE0 && payload.size() >= 12 && begins(payload, std::string_view("JFIF\0", 5))) {
      const std::uint16_t x = detail::be16(payload.data() + 8),
                          y = detail::be16(payload.data() + 10);
      if (x == 0 || y == 0)
        continue;
      const std::uint8_t units = payload[7];
      if (units == 1)
        info.jfif_density = Resolution{static_cast<float>(x), static_cast<float>(y)};
      else if (units == 2)
        info.jfif_density = Resolution{static_cast<float>(x * 2.54), static_cast<float>(y * 2.54)};
      else
        info.jfif_density.reset();
    } else if (m == 0xE1 && payload.size() >= 6 &&
               begins(payload, std::string_view("Exif\0\0", 6))) {
      if (!info.exif)
        info.exif = payload.subspan(6);
    } else if (m == 0xE1 && payload.size() >= 29 && begins(payload, xmp_id)) {
      if (info.xmp)
        continue;
      auto rest = payload.subspan(29);
      if (!detail::valid_utf8(rest))
        continue;
      std::string text(rest.begin(), rest.end());
      while (!text.empty() && text.back() == '\0')
        text.pop_back();
      info.xmp = std::move(text);
    } else if (m == 0xE2 && payload.size() >= 14 &&
               begins(payload, std::string_view("ICC_PROFILE\0", 12))) {
      info.icc_chunks.push_back({payload[12], payload[13], payload.subspan(14)});
    } else if (m == 0xED && payload.size() >= 14 &&
               begins(payload, std::string_view("Photoshop 3.0\0", 14))) {
      if (info.photoshop_resources.size() <= 16'777'215)
        info.photoshop_resources.insert(info.photoshop_resources.end(), payload.begin() + 14,
                                        payload.end());
    } else if (is_frame_marker(m) && payload.size() >= 6 && !info.frame) {
      info.frame =
          JpegFrame{detail::be16(payload.data() + 1), detail::be16(payload.data() + 3), payload[5]};
    }
  }
  return info;
}

std::optional<ByteBlock> assemble_icc_profile(std::vector<IccChunk> chunks) {
  if (chunks.empty())
    return std::nullopt;
  std::stable_sort(chunks.begin(), chunks.end(),
                   [](const IccChunk &a, const IccChunk &b) { return a.sequence < b.sequence; });
  if (chunks.size() > 1) {
    if (chunks[0].count != chunks.size())
      return std::nullopt;
    for (std::size_t i = 0; i < chunks.size(); ++i)
      if (chunks[i].sequence != i + 1 || chunks[i].count != chunks[0].count)
        return std::nullopt;
  }
  ByteBlock out;
  for (const auto &c : chunks)
    out.insert(out.end(), c.data.begin(), c.data.end());
  return out;
}

void convert_ycck_to_cmyk(std::span<std::uint8_t> px) {
  auto to_byte = [](float v) {
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
  };
  for (std::size_t i = 0; i + 4 <= px.size(); i += 4) {
    const float y = px[i], cb = px[i + 1] - 128.0f, cr = px[i + 2] - 128.0f;
    px[i] = to_byte(y + 1.402f * cr);
    px[i + 1] = to_byte(y - 0.344136f * cb - 0.714136f * cr);
    px[i + 2] = to_byte(y + 1.772f * cb);
    px[i + 3] = static_cast<std::uint8_t>(255 - px[i + 3]);
  }
}

std::optional<Resolution> irb_resolution(std::span<const std::uint8_t> block) {
  std::size_t p = 0;
  const std::size_t n = block.size();
  while (p + 6 <= n) {
    const std::uint16_t id = detail::be16(block.data() + p + 4);
    const bool signature = std::memcmp(block.data() + p, "8BIM", 4) == 0;
    std::size_t q = p + 6;
    if (q >= n)
      return std::nullopt;
    std::size_t name = 1 + block[q];
    if (name % 2)
      ++name;
    q += name;
    if (q + 4 > n)
      return std::nullopt;
    const std::uint32_t size = detail::be32(block.data() + q);
    q += 4;
    if (id == 1005 && signature) {
      if (size < 16 || size > n - q)
        return std::nullopt;
      const double x = detail::be32(block.data() + q) / 65536.0;
      const double y = detail::be32(block.data() + q + 8) / 65536.0;
      if (!(x > 0 && x <= 1'000'000 && y > 0 && y <= 1'000'000))
        return std::nullopt;
      return Resolution{static_cast<float>(x), static_cast<float>(y)};
    }
    if (size > n - q)
      return std::nullopt;
    p = q + size + (size % 2);
  }
  return std::nullopt;
}

} // namespace codecs
