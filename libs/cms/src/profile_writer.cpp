#include "cms/profile_writer.hpp"
#include "profile_writer_encoding.hpp"
#include "profile_writer_lut.hpp"

#include "pixel/sample_encoding.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace cms {
namespace {

using namespace be_out;

std::uint32_t class_signature(const ProfileClass &c) {
  using K = ProfileClass::Kind;
  switch (c.kind) {
  case K::Input:
    return signature("scnr");
  case K::Display:
    return signature("mntr");
  case K::Output:
    return signature("prtr");
  case K::DeviceLink:
    return signature("link");
  case K::ColorSpace:
    return signature("spac");
  case K::Abstract:
    return signature("abst");
  case K::NamedColor:
    return signature("nmcl");
  case K::Unknown:
    break;
  }
  return c.signature;
}

std::uint32_t space_signature(const IccColorSpace &s) {
  using K = IccColorSpace::Kind;
  switch (s.kind) {
  case K::Xyz:
    return signature("XYZ ");
  case K::Lab:
    return signature("Lab ");
  case K::Luv:
    return signature("Luv ");
  case K::YCbCr:
    return signature("YCbr");
  case K::Yxy:
    return signature("Yxy ");
  case K::Rgb:
    return signature("RGB ");
  case K::Gray:
    return signature("GRAY");
  case K::Hsv:
    return signature("HSV ");
  case K::Hls:
    return signature("HLS ");
  case K::Cmyk:
    return signature("CMYK");
  case K::Cmy:
    return signature("CMY ");
  case K::Color: {
    const std::uint32_t n = s.value;
    const std::uint32_t first = n < 10 ? '0' + n : 'A' + (n - 10);
    return first << 24 | (signature(" CLR") & 0x00FFFFFF);
  }
  case K::Unknown:
    break;
  }
  return s.value;
}

// Decodes UTF-8 into UTF-16 code units; invalid bytes become U+FFFD.
std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    std::uint32_t cp = len == 1 ? b0 : len == 2 ? b0 & 0x1F : len == 3 ? b0 & 0x0F : b0 & 0x07;
    bool valid = len > 0 && b0 <= 0xF4 && i + len <= text.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      valid = (b & 0xC0) == 0x80;
      cp = cp << 6 | (b & 0x3F);
    }
    const std::uint32_t min_cp = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (len > 1)
      valid = valid && cp >= min_cp && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!valid) {
      out.push_back(0xFFFD);
      i += 1;
      continue;
    }
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

// A tag of s15Fixed16 numbers after its type signature and 4 reserved bytes (XYZ, sf32).
IccBytes s15_tag(std::uint32_t type, std::span<const double> values) {
  IccBytes tag;
  u32(tag, type);
  zeros(tag, 4);
  for (double v : values)
    s15(tag, v);
  return tag;
}

// The tags of the profile in the fixed order of the format's writer.
std::vector<std::pair<std::uint32_t, IccBytes>> tag_list(const IccProfile &p) {
  std::vector<std::pair<std::uint32_t, IccBytes>> tags;
  tags.emplace_back(signature("desc"), write_mluc_tag(p.description));
  tags.emplace_back(signature("cprt"), write_mluc_tag(p.copyright));
  tags.emplace_back(signature("wtpt"), write_xyz_tag(p.media_white_point));
  if (p.media_black_point)
    tags.emplace_back(signature("bkpt"), write_xyz_tag(*p.media_black_point));
  if (p.chromatic_adaptation)
    tags.emplace_back(signature("chad"), s15_tag(signature("sf32"), *p.chromatic_adaptation));
  if (p.colorant_matrix) {
    const Matrix3 &m = *p.colorant_matrix;
    auto column = [&](int col) { return write_xyz_tag({m[col], m[3 + col], m[6 + col]}); };
    tags.emplace_back(signature("rXYZ"), column(0));
    tags.emplace_back(signature("gXYZ"), column(1));
    tags.emplace_back(signature("bXYZ"), column(2));
  }
  if (p.rgb_trc) {
    tags.emplace_back(signature("rTRC"), write_curve_tag((*p.rgb_trc)[0]));
    tags.emplace_back(signature("gTRC"), write_curve_tag((*p.rgb_trc)[1]));
    tags.emplace_back(signature("bTRC"), write_curve_tag((*p.rgb_trc)[2]));
  }
  if (p.gray_trc)
    tags.emplace_back(signature("kTRC"), write_curve_tag(*p.gray_trc));
  const std::uint32_t a2b[3] = {signature("A2B0"), signature("A2B1"), signature("A2B2")};
  const std::uint32_t b2a[3] = {signature("B2A0"), signature("B2A1"), signature("B2A2")};
  for (int slot = 0; slot < 3; ++slot)
    if (p.a2b[slot])
      if (auto tag = write_lut_slot(*p.a2b[slot], LutDirection::AToB))
        tags.emplace_back(a2b[slot], std::move(*tag));
  for (int slot = 0; slot < 3; ++slot)
    if (p.b2a[slot])
      if (auto tag = write_lut_slot(*p.b2a[slot], LutDirection::BToA))
        tags.emplace_back(b2a[slot], std::move(*tag));
  return tags;
}

void write_header(IccBytes &out, const IccProfile &p) {
  u32(out, 0); // size, filled in last
  u32(out, 0);
  u32(out, 0x04300000);
  u32(out, class_signature(p.profile_class));
  u32(out, space_signature(p.color_space));
  u32(out, p.pcs_is_lab ? signature("Lab ") : signature("XYZ "));
  for (std::uint16_t v : {2026, 1, 1, 0, 0, 0})
    u16(out, v);
  u32(out, signature("acsp"));
  zeros(out, 24);
  u32(out, p.rendering_intent);
  for (double v : kD50)
    s15(out, v);
  zeros(out, 4 + 16 + 28);
}

} // namespace

std::int32_t s15fixed16(double value) noexcept {
  if (std::isnan(value))
    return 0;
  const double scaled = std::round(value * 65536.0);
  if (scaled >= 2147483647.0)
    return std::numeric_limits<std::int32_t>::max();
  if (scaled <= -2147483648.0)
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(scaled);
}

std::uint16_t sample16(float value) noexcept { return color::encode_u16(value); }

std::uint8_t sample8(float value) noexcept { return color::encode_u8(value); }

IccBytes write_mluc_tag(std::string_view text) {
  const std::u16string units = to_utf16(text);
  IccBytes tag;
  u32(tag, signature("mluc"));
  zeros(tag, 4);
  u32(tag, 1);
  u32(tag, 12);
  u32(tag, signature("enUS"));
  u32(tag, static_cast<std::uint32_t>(units.size() * 2));
  u32(tag, 28);
  for (char16_t unit : units)
    u16(tag, unit);
  return tag;
}

IccBytes write_xyz_tag(const Xyz &xyz) { return s15_tag(signature("XYZ "), xyz); }

IccBytes write_profile(const IccProfile &profile) {
  const auto tags = tag_list(profile);
  const std::size_t data_start = 132 + 12 * tags.size();
  IccBytes data;
  struct Placement {
    std::uint32_t offset, size;
    std::size_t tag; // index of the tag whose data was placed here
  };
  std::vector<Placement> placed;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const IccBytes &bytes = tags[i].second;
    const Placement *same = nullptr;
    for (const Placement &p : placed)
      if (tags[p.tag].second == bytes) {
        same = &p;
        break;
      }
    if (same) {
      entries.emplace_back(same->offset, same->size);
      continue;
    }
    const auto offset = static_cast<std::uint32_t>(data_start + data.size());
    const auto size = static_cast<std::uint32_t>(bytes.size());
    data.insert(data.end(), bytes.begin(), bytes.end());
    pad4(data);
    placed.push_back({offset, size, i});
    entries.emplace_back(offset, size);
  }

  IccBytes out;
  out.reserve(data_start + data.size());
  write_header(out, profile);
  u32(out, static_cast<std::uint32_t>(tags.size()));
  for (std::size_t i = 0; i < tags.size(); ++i) {
    u32(out, tags[i].first);
    u32(out, entries[i].first);
    u32(out, entries[i].second);
  }
  out.insert(out.end(), data.begin(), data.end());
  put_u32(out, 0, static_cast<std::uint32_t>(out.size()));
  return out;
}

std::shared_ptr<const IccBytes> profile_icc_bytes(const IccProfile &profile) {
  if (profile.icc_bytes)
    return profile.icc_bytes;
  return std::make_shared<const IccBytes>(write_profile(profile));
}

IccProfile seal_profile(IccProfile profile) {
  profile.icc_bytes.reset();
  profile.identity = OnceU64{};
  profile.icc_bytes = std::make_shared<const IccBytes>(write_profile(profile));
  return profile;
}

} // namespace cms
