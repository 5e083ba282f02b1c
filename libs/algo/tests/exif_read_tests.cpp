/*
 * Assembles small Exif blocks byte by byte and checks that the 35 mm focal length is read from
 * them, or reported as absent. The builder fixes the layout, so the damage tests can cut or
 * overwrite bytes at known offsets. Those offsets apply to the default block, which is
 * little-endian and has no prefix.
 */
#include "algo/exif_read.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ExifBlockSpec {
  bool little = true;
  bool header = false;
  std::uint16_t focal_type = 3;
  std::uint16_t focal = 50;
};

// IFD0 with one entry pointing at an Exif IFD holding FocalLengthIn35mmFilm.
std::vector<std::uint8_t> exif_block(const ExifBlockSpec &spec) {
  std::vector<std::uint8_t> out;
  const auto u16 = [&](std::uint16_t v) {
    if (spec.little)
      out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    else
      out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
  };
  const auto u32 = [&](std::uint32_t v) {
    if (spec.little) {
      u16(std::uint16_t(v)), u16(std::uint16_t(v >> 16));
    } else {
      u16(std::uint16_t(v >> 16)), u16(std::uint16_t(v));
    }
  };
  out.insert(out.end(), spec.little ? std::initializer_list<std::uint8_t>{'I', 'I'}
                                    : std::initializer_list<std::uint8_t>{'M', 'M'});
  // Offsets count from the byte-order mark. The header takes 8 bytes, and IFD0 takes 2 + 12 + 4 =
  // 18, which puts the Exif IFD at 26.
  u16(42), u32(8);
  u16(1), u16(0x8769), u16(4), u32(1), u32(26), u32(0); // IFD0, then no next IFD
  // The entry starts at 28 and its value field at 36. A SHORT fills the first two bytes of that
  // four-byte field in either byte order, so the padding follows it.
  u16(1), u16(0xA405), u16(spec.focal_type), u32(1), u16(spec.focal), u16(0), u32(0);
  // The prefix goes in last and does not alter the offsets, which the reader must take from the
  // byte-order mark after it.
  if (spec.header)
    out.insert(out.begin(), {'E', 'x', 'i', 'f', 0, 0});
  return out;
}

TEST(ReadExif, FocalLengthIn35mmFilmInEitherByteOrder) {
  struct Case {
    const char *what;
    ExifBlockSpec spec;
    std::optional<double> focal;
  };
  const Case cases[] = {
      {"little-endian", {true, false, 3, 50}, 50.0},
      {"big-endian with the Exif header", {false, true, 3, 28}, 28.0},
      {"zero means unknown", {true, false, 3, 0}, std::nullopt},
      {"not a SHORT", {true, false, 4, 50}, std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(algo::read_exif(exif_block(c.spec)).focal_length_35mm, c.focal) << c.what;
}

TEST(ReadExif, DamagedBlocksGiveNothing) {
  const std::vector<std::uint8_t> good = exif_block({});
  // Every cut before the end of the focal length's value field (byte 38).
  for (std::size_t n = 0; n < 38; ++n) {
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
    EXPECT_FALSE(algo::read_exif(cut).focal_length_35mm.has_value()) << n;
  }
  std::vector<std::uint8_t> far = good;
  // The pointer's value occupies bytes 18 to 21, so setting the upper two turns 26 into
  // 0xFFFF001A, far beyond the 44-byte block.
  far[20] = 0xff, far[21] = 0xff; // Exif IFD offset beyond the block
  EXPECT_FALSE(algo::read_exif(far).focal_length_35mm.has_value());
  std::vector<std::uint8_t> many = good;
  many[8] = 0xff, many[9] = 0xff; // 65535 entries in IFD0, none of them the Exif pointer
  // Overwrites the first entry's tag with 0x0100, so the pointer is gone and a search through the
  // claimed entries, 65535 * 12 bytes, would run off the block.
  many[10] = 0x00, many[11] = 0x01;
  EXPECT_FALSE(algo::read_exif(many).focal_length_35mm.has_value());
  EXPECT_FALSE(algo::read_exif(std::vector<std::uint8_t>{'E', 'x', 'i', 'f'}).focal_length_35mm);
}

} // namespace
