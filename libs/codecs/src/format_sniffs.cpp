#include "format_sniffs.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace codecs::detail {
namespace {

using Bytes = SniffBytes;

bool starts_with(Bytes b, std::size_t at, std::string_view s) {
  return b.size() >= at + s.size() && std::memcmp(b.data() + at, s.data(), s.size()) == 0;
}
std::uint16_t le16(Bytes b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t be32(Bytes b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// An ISO base media file whose "ftyp" box names one of the brands, as its major brand or among
// the compatible brands inside the box (read no further than 64 bytes).
bool has_brand(Bytes b, std::initializer_list<std::string_view> brands) {
  if (b.size() < 12 || !starts_with(b, 4, "ftyp"))
    return false;
  const std::uint32_t box = be32(b, 0);
  std::size_t end = 12;
  if (box >= 12)
    end = std::min<std::size_t>({box, b.size(), 64});
  end &= ~std::size_t{3};
  auto matches = [&](std::size_t at) {
    for (auto brand : brands)
      if (starts_with(b, at, brand))
        return true;
    return false;
  };
  if (matches(8))
    return true;
  for (std::size_t at = 16; at + 4 <= end; at += 4)
    if (matches(at))
      return true;
  return false;
}

bool tga_header(Bytes b) {
  if (b.size() < 18)
    return false;
  const int map_type = b[1], type = b[2], depth = b[16], descriptor = b[17];
  const int map_length = le16(b, 5), entry_size = b[7];
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
    return false;
  if (map_type == 0) {
    if (map_length != 0 || entry_size != 0 || type == 1 || type == 9)
      return false;
  } else if (map_type == 1) {
    if ((type != 1 && type != 9) || map_length == 0)
      return false;
    if (entry_size != 15 && entry_size != 16 && entry_size != 24 && entry_size != 32)
      return false;
  } else {
    return false;
  }
  bool depth_ok = false;
  if (type == 1 || type == 9)
    depth_ok = depth == 8;
  else if (type == 3 || type == 11)
    depth_ok = depth == 8 || depth == 16;
  else
    depth_ok = depth == 15 || depth == 16 || depth == 24 || depth == 32;
  return depth_ok && le16(b, 12) != 0 && le16(b, 14) != 0 && descriptor < 64;
}

bool tga_footer(Bytes b) {
  const std::size_t n = b.size();
  return n >= 26 && starts_with(b, n - 18, std::string_view("TRUEVISION-XFILE.\0", 18));
}

bool pnm_space(std::uint8_t c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

} // namespace

bool sniff_png(Bytes b) { return starts_with(b, 0, "\x89PNG\r\n\x1a\n"); }

bool sniff_jpeg(Bytes b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

bool sniff_tiff(Bytes b) {
  return starts_with(b, 0, std::string_view("II*\0", 4)) ||
         starts_with(b, 0, std::string_view("MM\0*", 4)) ||
         starts_with(b, 0, std::string_view("II+\0", 4)) ||
         starts_with(b, 0, std::string_view("MM\0+", 4));
}

bool sniff_webp(Bytes b) { return starts_with(b, 0, "RIFF") && starts_with(b, 8, "WEBP"); }

bool sniff_gif(Bytes b) { return starts_with(b, 0, "GIF87a") || starts_with(b, 0, "GIF89a"); }

bool sniff_bmp(Bytes b) { return b.size() >= 14 && starts_with(b, 0, "BM"); }

bool sniff_tga(Bytes b) { return tga_footer(b) || tga_header(b); }

bool sniff_ico(Bytes b) {
  return b.size() >= 6 && starts_with(b, 0, std::string_view("\0\0\1\0", 4)) && le16(b, 4) != 0;
}

bool sniff_pnm(Bytes b) {
  return b.size() >= 3 && b[0] == 'P' &&
         ((b[1] >= '1' && b[1] <= '7') || b[1] == 'F' || b[1] == 'f') && pnm_space(b[2]);
}

bool sniff_xpm(Bytes b) {
  return starts_with(b, 0, "/* XPM */") || starts_with(b, 0, "! XPM2\n") ||
         starts_with(b, 0, "! XPM2\r\n");
}

bool sniff_dds(Bytes b) { return starts_with(b, 0, "DDS "); }

bool sniff_qoi(Bytes b) { return starts_with(b, 0, "qoif"); }

bool sniff_exr(Bytes b) { return starts_with(b, 0, "\x76\x2f\x31\x01"); }

bool sniff_hdr(Bytes b) { return starts_with(b, 0, "#?RADIANCE") || starts_with(b, 0, "#?RGBE"); }

bool sniff_avif(Bytes b) { return has_brand(b, {"avif", "avis"}); }

bool sniff_heif(Bytes b) {
  return has_brand(b, {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "miaf"});
}

bool sniff_fits(Bytes b) { return starts_with(b, 0, "SIMPLE  ="); }

bool sniff_dpx(Bytes b) { return starts_with(b, 0, "SDPX") || starts_with(b, 0, "XPDS"); }

bool sniff_cineon(Bytes b) { return starts_with(b, 0, "\x80\x2a\x5f\xd7"); }

} // namespace codecs::detail
