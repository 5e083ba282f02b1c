#include "codecs/patched_reader.hpp"

#include <array>
#include <gtest/gtest.h>

namespace codecs {
namespace {

const std::vector<std::uint8_t> kTen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

TEST(PatchedReader, PatchPastTheEndIsCutAtTheData) {
  PatchedReader r(kTen, {{8, {0xA0, 0xA1, 0xA2}}});
  std::array<std::uint8_t, 16> buf{};
  ASSERT_EQ(r.read(buf), 10u);
  EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + 10),
            (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 0xA0, 0xA1}));
  EXPECT_EQ(buf[10], 0); // the patch's third byte is never delivered
  EXPECT_EQ(r.position(), 10u);
  EXPECT_EQ(r.read(buf), 0u);
  r.seek(1000);
  EXPECT_EQ(r.read(buf), 0u);
}

TEST(PatchedReader, LaterPatchWinsAndReadsInPiecesSeeThePatches) {
  PatchedReader r(kTen, {{2, {0xB2, 0xB3, 0xB4}}, {3, {0xC3}}, {~0ull - 1, {1, 2, 3}}});
  std::vector<std::uint8_t> got;
  for (int i = 0; i < 5; ++i) {
    std::array<std::uint8_t, 2> two{};
    ASSERT_EQ(r.read(two), 2u);
    got.insert(got.end(), two.begin(), two.end());
  }
  EXPECT_EQ(got, (std::vector<std::uint8_t>{0, 1, 0xB2, 0xC3, 0xB4, 5, 6, 7, 8, 9}));
}

TEST(PatchedReader, ExactVectoredToEndAndText) {
  PatchedReader r(kTen, {{0, {'x'}}});
  std::array<std::uint8_t, 4> four{};
  std::array<std::uint8_t, 0> none{};
  const std::array<std::span<std::uint8_t>, 2> bufs{std::span<std::uint8_t>(none),
                                                    std::span<std::uint8_t>(four)};
  EXPECT_EQ(r.read_vectored(bufs), 4u);
  EXPECT_EQ(four[0], 'x');
  std::array<std::uint8_t, 8> eight{};
  auto exact = r.read_exact(eight);
  ASSERT_FALSE(exact);
  EXPECT_EQ(exact.error(), ReadError::UnexpectedEof);
  EXPECT_EQ(eight[5], 9); // what arrived before the end stays delivered
  EXPECT_EQ(r.position(), 10u);

  r.seek(6);
  ByteBlock rest = {42};
  EXPECT_EQ(r.read_to_end(rest), 4u);
  EXPECT_EQ(rest, (ByteBlock{42, 6, 7, 8, 9}));

  const std::vector<std::uint8_t> text = {'a', 'b', 0xFF};
  PatchedReader t(text, {});
  std::string s = "keep";
  auto bad = t.read_to_string(s);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), ReadError::InvalidUtf8);
  EXPECT_EQ(s, "keep");
  PatchedReader fixed(text, {{2, {'c'}}});
  ASSERT_EQ(fixed.read_to_string(s), 3u);
  EXPECT_EQ(s, "keepabc");
}

} // namespace
} // namespace codecs
