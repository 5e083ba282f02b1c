// The readers of TIFF-structured bytes: directories, entry values, colour maps, texts, the
// Photoshop blocks of the first directory, EXIF sub-directories and the EXIF colour space.
#include "codecs/exif.hpp"
#include "codecs/tiff.hpp"

#include "exif_builder.hpp"
#include "support/expected_matchers.hpp"
#include "tiff_builder.hpp"
#include "tiff_ifd.hpp"

#include <gtest/gtest.h>

namespace codecs {
namespace {

using namespace codecs::testing;
using detail::TiffView;
using testing_support::HasErrorText;

// The view is put together directly and no header is parsed, which is why eight zero bytes can
// stand where a header would be. The byte order must match the one the body was built with.
TiffView classic_view(const std::vector<std::uint8_t> &bytes, bool be = false) {
  return TiffView{{bytes, be}, 8, false};
}

// No terminating NUL is added, so a case that needs one has to pass it within the view.
std::vector<std::uint8_t> ascii(std::string_view s) { return {s.begin(), s.end()}; }

TEST(TiffDirectoryReader, BoundsAndInlineValues) {
  std::vector<std::uint8_t> bytes(8);
  append_ifd(bytes, {});
  // The zero bytes at offset 4 would read as an empty directory that fits the buffer, so the
  // refusal comes from the offset lying inside the 8-byte header.
  EXPECT_FALSE(detail::read_tiff_directory(classic_view(bytes), 4));
  auto empty = detail::read_tiff_directory(classic_view(bytes), 8);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->entries.empty());
  EXPECT_EQ(empty->next_field_position, 10u);
  bytes.pop_back();
  EXPECT_FALSE(detail::read_tiff_directory(classic_view(bytes), 8)); // next offset cut off

  // Two SHORTs take 4 bytes and stay in the entry, while three take 6 and move behind the table.
  // Value positions count from the table's start at 10, and the dropped entry still takes up its
  // 12 bytes: the second entry's value is at 10 + 12 + 8 = 30.
  auto body = make_exif_body(
      {{256, 14, 1, {1, 0, 0, 0}}, {257, 3, 2, {1, 0, 2, 0}}, {258, 3, 3, {8, 0, 8, 0, 8, 0}}});
  auto dir = detail::read_tiff_directory(classic_view(body), 8);
  ASSERT_TRUE(dir);
  ASSERT_EQ(dir->entries.size(), 2u); // the type-14 entry is dropped
  EXPECT_EQ(dir->entries[0].value_position, 10u + 12 + 8);
  EXPECT_EQ(detail::tiff_entry_uint(classic_view(body), dir->entries[0], 1), 2u);
  EXPECT_EQ(dir->entries[1].value_position, 10u + 36 + 4); // out of line, after the table
  EXPECT_EQ(detail::tiff_entry_uint(classic_view(body), dir->entries[1], 2), 8u);
  EXPECT_FALSE(detail::tiff_entry_uint(classic_view(body), dir->entries[1], 3));

  // BigTIFF: a LONG pair fits the 8-byte field; more than 65535 entries is refused outright.
  std::vector<std::uint8_t> big(16 + 8 + 20 + 8);
  put(big, 16, 1, 8, false);
  put(big, 24, 273, 2, false);
  put(big, 26, 4, 2, false);
  put(big, 28, 2, 8, false);
  const TiffView big_view{{big, false}, 16, true};
  auto one = detail::read_tiff_directory(big_view, 16);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->entries.size(), 1u);
  EXPECT_EQ(one->entries[0].value_position, 16u + 8 + 12);
  EXPECT_EQ(one->next_field_position, 16u + 8 + 20);
  // The buffer is large enough for all 65536 entries, so it is the count that gets the directory
  // refused and not a read past the end.
  std::vector<std::uint8_t> huge(16 + 8 + 20 * 65536 + 8);
  put(huge, 16, 65536, 8, false);
  EXPECT_FALSE(detail::read_tiff_directory(TiffView{{huge, false}, 16, true}, 16));
}

TEST(TiffDirectoryReader, UnsignedValuesAndLists) {
  auto body = make_exif_body({{282, 5, 1, rational(72, 1, false)},
                              {290, 8, 1, {1, 0}},
                              {305, 2, 4, ascii("abc")},
                              {338, 3, 1, {2, 0}}});
  auto dir = detail::read_tiff_directory(classic_view(body), 8);
  ASSERT_TRUE(dir);
  // RATIONAL, signed SHORT and ASCII entries all give no unsigned value, even though the signed
  // one holds a plain 1.
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(detail::tiff_entry_uint(classic_view(body), dir->entries[i], 0)) << i;
  // An empty list and no list are different results. Tag 338 is present and yields an empty list
  // for a last argument of 0; the absent tag 339 and the RATIONAL 282 yield nothing.
  EXPECT_EQ(detail::tiff_uint_list(classic_view(body), dir->entries, 338, 0),
            std::vector<std::uint64_t>{});
  EXPECT_FALSE(detail::tiff_uint_list(classic_view(body), dir->entries, 339, 4));
  EXPECT_FALSE(detail::tiff_uint_list(classic_view(body), dir->entries, 282, 4));
  EXPECT_THAT(detail::tiff_required_uint(classic_view(body), dir->entries, 256, "ImageWidth"),
              HasErrorText("Tiff: malformed data: missing or unreadable ImageWidth"));
  // The tag is present but has an unreadable type, and the message is the same as for a missing
  // one. The name in the text is the one the caller passes in.
  EXPECT_THAT(detail::tiff_required_uint(classic_view(body), dir->entries, 282, "XResolution"),
              HasErrorText("Tiff: malformed data: missing or unreadable XResolution"));

  EXPECT_EQ(detail::tiff_uint_bytes(true, 258, 2), (ByteBlock{1, 2}));
  EXPECT_EQ(detail::tiff_uint_bytes(false, 258, 2), (ByteBlock{2, 1}));
}

TEST(TiffDirectoryReader, ColourMapAndText) {
  std::vector<std::uint8_t> longs;
  for (std::uint32_t v : {1u, 2u, 70000u, 4u, 5u, 6u}) {
    auto b = num(v, 4, false);
    longs.insert(longs.end(), b.begin(), b.end());
  }
  std::vector<std::uint8_t> shorts;
  for (std::uint16_t v : {1, 2, 3, 4, 5, 6}) {
    auto b = num(v, 2, false);
    shorts.insert(shorts.end(), b.begin(), b.end());
  }
  // The explicit length 7 keeps both NULs of the first text, which a plain string literal would
  // lose. Entries are later picked by index, so 320 and 321 must stay fourth and fifth.
  auto body = make_exif_body({{272, 2, 7, ascii(std::string("Model\0\0", 7))},
                              {305, 2, 3, {0, 0, 0}},
                              {315, 1, 2, {0xC3, 0x28}},
                              {320, 3, 6, shorts},
                              {321, 4, 6, longs}});
  const auto view = classic_view(body);
  auto dir = detail::read_tiff_directory(view, 8);
  ASSERT_TRUE(dir);
  EXPECT_EQ(detail::tiff_tag_text(view, dir->entries, 272), "Model");
  EXPECT_FALSE(detail::tiff_tag_text(view, dir->entries, 305)); // NULs only
  EXPECT_FALSE(detail::tiff_tag_text(view, dir->entries, 315)); // not UTF-8
  // The map holds all reds, then all greens, then all blues. With two colours, index 0 takes
  // values 0, 2 and 4, giving {1, 3, 5}, and index 1 gives {2, 4, 6}.
  auto map = detail::tiff_colour_map(view, dir->entries[3], 2, 0, 2);
  ASSERT_TRUE(map);
  EXPECT_EQ(*map, (detail::TiffColourMap{{1, 3, 5}, {2, 4, 6}}));
  EXPECT_FALSE(detail::tiff_colour_map(view, dir->entries[4], 2, 0, 2)); // 70000 is no colour
  // 70000 is the green of index 0. Starting at index 1 passes over it, so the same entry that
  // failed above now gives a colour.
  auto tail = detail::tiff_colour_map(view, dir->entries[4], 2, 1, 2);
  ASSERT_TRUE(tail);
  EXPECT_EQ(*tail, (detail::TiffColourMap{{2, 4, 6}}));
}

TEST(TiffDirectoryReader, PhotoshopBlocksOfTheFirstDirectory) {
  const auto resources = ascii("8BIM resources");
  const auto layers = ascii("layer and mask data");
  const auto file =
      make_exif_body({{34377, 7, static_cast<std::uint32_t>(resources.size()), resources},
                      {37724, 4, 1, {1, 0, 0, 0}}, // not a byte string: skipped
                      {37724, 7, 3, {1, 2, 3}}});
  // The LONG entry with tag 37724 does not end the search: the later byte string with the same tag
  // is still found, hence the size of 3.
  auto found = detail::tiff_photoshop_blocks(file);
  ASSERT_TRUE(found.image_resources && found.layer_data);
  EXPECT_EQ(std::string(found.image_resources->begin(), found.image_resources->end()),
            "8BIM resources");
  EXPECT_EQ(found.layer_data->size(), 3u);

  auto cut = make_exif_body(
      {{37724, 7, static_cast<std::uint32_t>(layers.size()), layers}, {34377, 7, 4, {}}});
  // Both fields belong to the second entry, which starts at 10 + 12. Its count is 4 bytes in and
  // its value offset 8 bytes in; 40 + 1000 runs far past the end of this small block.
  put(cut, 10 + 12 + 4, 1000, 4, false); // 34377 now claims 1000 bytes
  put(cut, 10 + 12 + 8, 40, 4, false);
  auto none = detail::tiff_photoshop_blocks(cut);
  EXPECT_FALSE(none.image_resources);
  EXPECT_FALSE(none.layer_data); // found first, dropped all the same

  // With 4096 entries in front, the resources sit in entry 4097 and are not looked at. Removing
  // one filler moves them to entry 4096, the last one searched.
  std::vector<TestEntry> many(4096, TestEntry{1, 3, 1, {0, 0}});
  many.push_back({34377, 7, 2, {1, 2}});
  auto past = detail::tiff_photoshop_blocks(make_exif_body(many));
  EXPECT_FALSE(past.image_resources);
  many.erase(many.begin());
  EXPECT_TRUE(detail::tiff_photoshop_blocks(make_exif_body(many)).image_resources);
}

TEST(ExifSubDirectories, PointersBudgetAndSelfReference) {
  // The Exif pointer leads to offset 8, the directory that holds it. The ample budget below makes
  // sure that the empty result comes from the self-reference and not from a lack of room.
  auto body = make_exif_body({{34665, 4, 1, num(8, 4, false)}});
  const auto self = classic_view(body);
  auto dir = detail::read_tiff_directory(self, 8);
  std::uint64_t budget = 1000;
  EXPECT_TRUE(detail::exif_sub_directory_entries(self, *dir, 34665, budget).empty());

  auto block = make_exif_body({{34665, 4, 1, num(0, 4, false)}});
  const auto sub = append_ifd(block, {{34853, 4, 1, num(8, 4, false)}, // a pointer: not copied
                                      {37510, 7, 40, std::vector<std::uint8_t>(40, 'x')},
                                      {41728, 7, 3, {3, 0, 0}}});
  // The sub-directory's offset is known only once it has been appended, so the pointer is written
  // as 0 first and filled in here, 8 bytes into the first entry.
  put(block, 10 + 8, sub, 4, false);
  const auto view = classic_view(block);
  dir = detail::read_tiff_directory(view, 8);
  budget = 20; // too little for the 40-byte comment, enough for the 3-byte entry after it
  auto entries = detail::exif_sub_directory_entries(view, *dir, 34665, budget);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].tag, 41728);
  EXPECT_EQ(entries[0].value, (ByteBlock{3, 0, 0}));
  // Only copied bytes are charged: 20 - 3 = 17. The 40-byte entry was passed over at no cost and
  // did not stop the walk.
  EXPECT_EQ(budget, 17u);
}

// Puts one entry into the Exif sub-directory of a fresh block. The entry's value bytes are taken
// as given, so a caller that sets be must encode them big-endian as well.
std::vector<std::uint8_t> with_colour_space(TestEntry colour_space, bool be = false) {
  auto block = make_exif_body({{34665, 4, 1, num(0, 4, be)}}, be);
  const auto sub = append_ifd(block, {colour_space}, be);
  put(block, 10 + 8, sub, 4, be);
  return block;
}

TEST(ExifColourSpace, DeclaredValues) {
  EXPECT_EQ(exif_colour_space(with_colour_space({40961, 3, 1, num(65535, 2, false)})), 65535);
  EXPECT_EQ(exif_colour_space(with_colour_space({40961, 3, 1, num(1, 2, true)}, true)), 1);
  EXPECT_EQ(exif_colour_space(with_colour_space({40961, 4, 1, num(1, 4, false)})), 1);
  // A LONG is accepted while its value fits 16 bits, as the 1 above does; 70000 does not, and
  // nothing is returned. A SHORT with a count of 2 is no single value and is refused too.
  EXPECT_FALSE(exif_colour_space(with_colour_space({40961, 4, 1, num(70000, 4, false)})));
  EXPECT_FALSE(exif_colour_space(with_colour_space({40961, 3, 2, {1, 0, 1, 0}})));
  auto prefixed = with_colour_space({40961, 3, 1, num(1, 2, false)});
  // The offsets inside the block are not moved along with the six inserted bytes, so they hold
  // only if the reader counts from behind the "Exif" prefix.
  prefixed.insert(prefixed.begin(), {'E', 'x', 'i', 'f', 0, 0});
  EXPECT_EQ(exif_colour_space(prefixed), 1);
  std::vector<std::uint8_t> big = {'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
  big.resize(64);
  EXPECT_FALSE(exif_colour_space(big));
}

TEST(TiffPages, RequiredTagsNameTheTag) {
  auto tags = page_tags(1, 1, {8}, 1);
  // This relies on page_tags listing ImageWidth first.
  tags.erase(tags.begin()); // no ImageWidth
  EXPECT_THAT(read_tiff_page(make_tiff({{tags, {0}}}), std::nullopt, DecodeLimits{}),
              HasErrorText("Tiff: malformed data: missing or unreadable ImageWidth"));
  auto tiled = page_tags(1, 1, {8}, 1);
  // A tile offsets entry is enough for the page to count as tiled, so the error is about the
  // missing TileWidth.
  tiled.push_back(long_tag(324, 0));
  EXPECT_THAT(read_tiff_page(make_tiff({{tiled, {0}}}), std::nullopt, DecodeLimits{}),
              HasErrorText("Tiff: malformed data: missing or unreadable TileWidth"));
}

} // namespace
} // namespace codecs
