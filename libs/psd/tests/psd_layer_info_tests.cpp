/*
 * Covers the layer section from the outside in: the list of records, the mask data and tagged
 * blocks inside a record, the typed values in those blocks, and the string, rectangle and sample
 * helpers underneath. The recurring pattern is to write a model, read it back and require the same
 * bytes, which means that odd padding, unknown keys and unparsed tails have to be stored and not
 * normalised. Other tests alter written bytes at computed offsets, so they depend on the exact
 * order and width of the record fields.
 */
#include "psd/psd_bytes.hpp"
#include "psd/psd_layer_blocks.hpp"
#include "psd/psd_layer_info.hpp"
#include "psd/psd_tagged_blocks.hpp"

#include "psd_test_models.hpp"
#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using psd::Bytes;
using psd::fourcc;
using testing_support::HasErrorText;
using testing_support::HasValue;

// A failed write is reported without stopping the test, and the caller gets whatever was written
// so far.
Bytes written(const psd::LayerInfo &info, bool psb = false) {
  Bytes out;
  EXPECT_THAT(psd::write_layer_info(info, out, psb), HasValue());
  return out;
}

// A stored layer count followed by `filler` bytes.
Bytes count_then(std::int16_t count, std::size_t filler) {
  Bytes bytes;
  // The count is stored as a signed 16-bit value, so the cast keeps the bit pattern of a negative
  // one.
  psd::put_u16(bytes, static_cast<std::uint16_t>(count));
  bytes.resize(bytes.size() + filler, 0);
  return bytes;
}

TEST(PsdLayerInfo, RecordsRoundTripByteForByte) {
  psd::LayerRecord record = psd_test::small_record("Layer");
  // A key without a known blend mode reads as Other and must keep its four letters to be written
  // back.
  record.blend_mode = psd::PsdBlendMode::from_key(fourcc("abcd"));
  record.channels.push_back({-2, std::nullopt, {}}); // stored length 0: no data
  psd::LayerMask mask;
  mask.rect = {0, 0, 1, 1};
  mask.default_color = 255;
  mask.tail = {0, 0};
  record.mask = mask;
  record.extra_tail = Bytes(16, 1); // too long to be taken as padding, and no block
  psd::LayerInfo info{{record, psd_test::small_record("Two")}, std::nullopt, true};
  const Bytes bytes = written(info);
  EXPECT_EQ(bytes[0], 0xFF); // -2: the merged image carries transparency
  EXPECT_EQ(bytes[1], 0xFE);
  auto read = psd::read_layer_and_mask_info(bytes, false);
  ASSERT_THAT(read, HasValue());
  EXPECT_EQ(read->layers[0].blend_mode.kind, psd::PsdBlendMode::Kind::Other);
  EXPECT_EQ(*read, info);
  EXPECT_EQ(written(*read), bytes);
  Bytes records;
  ASSERT_THAT(psd::write_layer_records(info, records, false), HasValue());
  // The computed size has to match what write_layer_records produces.
  EXPECT_THAT(psd::layer_info_size(info, false), HasValue(records.size()));
  auto psb = psd::read_layer_and_mask_info(written(info, true), true);
  EXPECT_THAT(psb, HasValue(info));
}

TEST(PsdLayerInfo, HostileCountsAndFieldsFail) {
  // A record takes at least 34 bytes, so 1000 layers need 34000. With 100 present, 33900 are
  // missing.
  EXPECT_THAT(psd::read_layer_and_mask_info(count_then(1000, 100), false),
              HasErrorText("unexpected end of data at offset 2 (needed 33900 more bytes)"));
  EXPECT_THAT(psd::read_layer_and_mask_info(Bytes{1}, false),
              HasErrorText("unexpected end of data at offset 0 (needed 1 more bytes)"));
  EXPECT_THAT(psd::read_layer_and_mask_info(count_then(0, 0), false), HasValue(psd::LayerInfo{}));

  psd::LayerRecord many = psd_test::small_record("x");
  // The writer accepts 65 channels; the limit of 64 belongs to the reader.
  many.channels.assign(65, {0, std::nullopt, {}});
  EXPECT_THAT(psd::read_layer_and_mask_info(written({{many}, {}, false}), false),
              HasErrorText("limit exceeded: too many channels in layer"));
  many.channels.resize(64);
  EXPECT_THAT(psd::read_layer_and_mask_info(written({{many}, {}, false}), false), HasValue());

  Bytes blend = written({{psd_test::small_record("x")}, {}, false});
  // Skips the layer count (2), the rectangle (16), the channel count (2) and four channel entries
  // of 6 bytes, an id and a 4-byte length, to reach offset 44.
  const std::size_t signature = 2 + 16 + 2 + 4 * 6;
  std::copy_n("8B64", 4, blend.begin() + signature);
  EXPECT_THAT(psd::read_layer_and_mask_info(blend, false),
              HasErrorText("invalid signature [56, 66, 54, 52], expected 8BIM (layer blend mode)"));

  Bytes one = written({{psd_test::small_record("x")}, {}, false});
  // Offset 25 is the low byte of the big-endian length. A length of 1 cannot hold the 2-byte
  // compression code, whereas 0 is allowed and means no data.
  one[2 + 16 + 2 + 2 + 3] = 1; // the first channel's stored length
  EXPECT_THAT(psd::read_layer_and_mask_info(one, false),
              HasErrorText("invalid data: channel data length 1"));
}

TEST(PsdLayerInfo, MaskDataKeepsItsLayout) {
  const auto mask_round_trip = [](const Bytes &mask_bytes) {
    psd::LayerRecord record = psd_test::small_record("m");
    // MaskRaw puts the given bytes into the record as they are, so the reader can be fed mask
    // layouts the typed model would not produce.
    record.mask = psd::MaskRaw{mask_bytes};
    const Bytes bytes = written({{record}, {}, false});
    auto read = psd::read_layer_and_mask_info(bytes, false);
    EXPECT_THAT(read, HasValue());
    EXPECT_EQ(written(*read), bytes);
    return read->layers[0].mask;
  };
  Bytes base(16, 0);
  // Default colour and flags complete the smallest mask that is parsed: 16 + 2 = 18 bytes.
  base.insert(base.end(), {255, 0x00});
  Bytes twenty = base;
  twenty.insert(twenty.end(), {0, 0});
  const auto parsed = std::get<psd::LayerMask>(mask_round_trip(twenty));
  EXPECT_FALSE(parsed.parameters || parsed.real);
  EXPECT_EQ(parsed.tail, (Bytes{0, 0}));

  Bytes with_real = base;
  // The real part adds 18 bytes. Its flags and colour come before its rectangle, the reverse of
  // the main part.
  with_real.insert(with_real.end(), {3, 255, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4});
  const auto real = std::get<psd::LayerMask>(mask_round_trip(with_real));
  ASSERT_TRUE(real.real);
  EXPECT_EQ(real.real->rect, (psd::PsdRect{1, 2, 3, 4}));

  // One byte short of 18, the mask is kept raw instead of failing the layer.
  EXPECT_TRUE(std::holds_alternative<psd::MaskRaw>(mask_round_trip(Bytes(17, 0))));

  // Flags bit 4 with parameters (density and feather) before and after the real part.
  Bytes parameters{0x03, 128, 0x40, 0x04, 0, 0, 0, 0, 0, 0};
  Bytes real_part{0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 5};
  Bytes header(16, 0);
  header.insert(header.end(), {0, 0x10});
  Bytes params_first = header;
  params_first.insert(params_first.end(), parameters.begin(), parameters.end());
  params_first.insert(params_first.end(), real_part.begin(), real_part.end());
  Bytes real_first = header;
  real_first.insert(real_first.end(), real_part.begin(), real_part.end());
  real_first.insert(real_first.end(), parameters.begin(), parameters.end());
  const auto a = std::get<psd::LayerMask>(mask_round_trip(params_first));
  const auto b = std::get<psd::LayerMask>(mask_round_trip(real_first));
  // Both layouts are 18 + 10 + 18 = 46 bytes long, so length alone cannot tell them apart. The
  // order found is remembered in real_first, without which the second write would swap the parts.
  EXPECT_FALSE(a.real_first);
  EXPECT_TRUE(b.real_first);
  ASSERT_TRUE(a.parameters && b.parameters);
  EXPECT_EQ(a.parameters->user_density, 128);
  // The bytes 0x40, 0x04 and six zeros are 2.5 as a big-endian double.
  EXPECT_EQ(b.parameters->user_feather, 2.5);
}

TEST(PsdLayerInfo, PaddingAndWriterLimits) {
  psd::LayerInfo info{{psd_test::small_record("abc")}, std::nullopt, false};
  Bytes records;
  ASSERT_THAT(psd::write_layer_records(info, records, false), HasValue());
  // One byte if the records end on an odd size, otherwise none; this is the padding the reader
  // takes as normal.
  const std::size_t parity = records.size() % 2;
  Bytes standard = records;
  standard.resize(records.size() + parity, 0);
  // Normal padding is not recorded, since the writer can work it out again.
  EXPECT_FALSE(psd::read_layer_and_mask_info(standard, false)->padding);
  Bytes unusual = records;
  unusual.resize(records.size() + parity + 2, 0);
  // Two bytes beyond that are stored as they are, so the rewritten section keeps its length.
  EXPECT_EQ(psd::read_layer_and_mask_info(unusual, false)->padding, Bytes(parity + 2, 0));

  ASSERT_THAT(psd::pad_layer_info(info, false, 4), HasValue());
  EXPECT_EQ(written(info).size() % 4, 0U);

  psd::LayerInfo too_many;
  // The stored count is signed, because its sign carries the transparency flag, so 32767 is the
  // most it can hold.
  too_many.layers.resize(32768);
  Bytes out;
  EXPECT_THAT(psd::write_layer_records(too_many, out, false),
              HasErrorText("limit exceeded: more than 32767 layers"));
  too_many.layers.resize(32767);
  out.clear();
  EXPECT_THAT(psd::write_layer_records(too_many, out, false), HasValue());
}

TEST(PsdTaggedBlocks, LengthsAndPadding) {
  psd::TaggedBlock block{fourcc("8BIM"), fourcc("abcd"), Bytes(5, 1), std::nullopt};
  Bytes two, four;
  ASSERT_THAT(psd::write_tagged_block(two, block, false, 2), HasValue());
  ASSERT_THAT(psd::write_tagged_block(four, block, false, 4), HasValue());
  // Signature, key and length take 12 bytes. The 5 data bytes are then padded to 6 or to 8,
  // depending on the alignment.
  EXPECT_EQ(two.size(), 12U + 5 + 1);
  EXPECT_EQ(four.size(), 12U + 5 + 3);
  block.key = fourcc("Lr16");
  Bytes wide;
  ASSERT_THAT(psd::write_tagged_block(wide, block, true, 4), HasValue());
  // In a PSB this key has an 8-byte length, which makes the head 16 bytes. It takes both the PSB
  // flag and the right key, as the two checks below show.
  EXPECT_EQ(wide.size(), 16U + 5 + 3);
  EXPECT_FALSE(psd::is_long_length_key(false, fourcc("Lr16")));
  EXPECT_FALSE(psd::is_long_length_key(true, fourcc("luni")));

  // Reading gives the blocks back, odd padding kept so the bytes survive.
  psd::PsdCursor cursor(four);
  auto list = psd::read_tagged_block_list(cursor, false);
  ASSERT_THAT(list, HasValue());
  ASSERT_EQ(list->blocks.size(), 1U);
  EXPECT_EQ(list->blocks[0].padding, (Bytes{0, 0, 0}));
  Bytes again;
  ASSERT_THAT(psd::write_tagged_blocks(again, list->blocks, false), HasValue());
  EXPECT_EQ(again, four);
}

TEST(PsdLayerBlocks, NamesDividersAndIds) {
  // A 4-byte count of UTF-16 units, then the big-endian units, then zeros up to a multiple of 4: 4
  // + 6 = 10 becomes 12. The count leaves the padding out.
  EXPECT_EQ(psd::make_luni_block("abc").data, (Bytes{0, 0, 0, 3, 0, 'a', 0, 'b', 0, 'c', 0, 0}));
  EXPECT_EQ(psd::make_luni_block("\xC3\xA9").data, (Bytes{0, 0, 0, 1, 0, 0xE9, 0, 0}));
  auto divider = psd::SectionDivider::of(psd::SectionDivider::Kind::OpenFolder);
  divider.blend = psd::PsdBlendMode::of(psd::PsdBlendMode::Kind::Normal);
  EXPECT_EQ(psd::make_lsct_block(divider).data,
            (Bytes{0, 0, 0, 1, '8', 'B', 'I', 'M', 'n', 'o', 'r', 'm'}));

  psd::LayerRecord record;
  record.name = {0xC9, 0x74, 0x65};
  // Without a "luni" block the name comes from the record's own bytes, here 0xC9 read as U+00C9.
  // Once such a block exists, it wins.
  EXPECT_EQ(psd::layer_unicode_name(record), "\xC3\x89te");
  record.blocks.push_back(psd::make_luni_block("Layer 1"));
  EXPECT_EQ(psd::layer_unicode_name(record), "Layer 1");
  record.blocks.push_back({fourcc("8BIM"), fourcc("lsdk"), {0, 0, 0, 2}, std::nullopt});
  EXPECT_EQ(psd::layer_section_divider(record)->kind, psd::SectionDivider::Kind::ClosedFolder);
  // With no "iOpa" block the fill counts as fully opaque.
  EXPECT_EQ(psd::layer_fill_opacity(record), 255);
  record.blocks.push_back({fourcc("8BIM"), fourcc("iOpa"), {40, 0, 0, 0}, std::nullopt});
  EXPECT_EQ(psd::layer_fill_opacity(record), 40);
  // Eight bytes for each of the three channels and eight more.
  EXPECT_EQ(psd::default_blending_ranges(3).size(), 32U);
}

} // namespace

namespace {

TEST(PsdLayerBlocks, TypedValues) {
  // The result has two layers: an error if a known block is malformed, and an empty optional if
  // the key is unknown. That is why the checks below dereference twice.
  const auto value = [](const char(&key)[5], psd::Bytes data) {
    return psd::layer_block_value({fourcc("8BIM"), fourcc(key), std::move(data), std::nullopt});
  };
  EXPECT_THAT(value("knko", {}), testing_support::HasErrorText(
                                     "unexpected end of data at offset 0 (needed 1 more bytes)"));
  // Any non-zero byte sets the flag, not just 1.
  EXPECT_TRUE(std::get<psd::LayerFlag>(**value("clbl", {2})).value);
  EXPECT_EQ(std::get<psd::ColorLabel>(**value("lclr", {0, 4, 0, 0})).label, 4);
  // The count of 3 includes two trailing NULs, which are stripped from the text.
  EXPECT_EQ(std::get<psd::UnicodeName>(**value("luni", {0, 0, 0, 3, 0, 'L', 0, 0, 0, 0})).text,
            "L");
  EXPECT_FALSE(*value("zzzz", {1}));
  // Only the first "iOpa" block counts, and one that does not decode means opaque.
  psd::LayerRecord record;
  record.blocks.push_back({fourcc("8BIM"), fourcc("iOpa"), {}, std::nullopt});
  record.blocks.push_back({fourcc("8BIM"), fourcc("iOpa"), {128}, std::nullopt});
  EXPECT_EQ(psd::layer_fill_opacity(record), 255);
}

} // namespace

namespace {

TEST(PsdBytes, StringsRectanglesAndSamples) {
  EXPECT_EQ(psd::to_unicode_string("A"), (std::u16string{u'A', u'\0'}));
  // The emoji needs two UTF-16 units. After 1023 letters it would end at 1025, over the cap of
  // 1024, and it is dropped whole so that no half pair remains. After 1022 letters it just fits.
  EXPECT_EQ(psd::to_utf16_capped(std::string(1023, 'a') + "\xF0\x9F\x98\x80").size(), 1023U);
  EXPECT_EQ(psd::to_utf16_capped(std::string(1022, 'a') + "\xF0\x9F\x98\x80").size(), 1024U);
  // The literal is split because the hex escape would otherwise take in the letter a. The invalid
  // byte becomes one replacement character, and decoding goes on after it.
  EXPECT_EQ(psd::utf8_to_utf16("\xFF"
                               "a"),
            (std::u16string{u'\uFFFD', u'a'}));

  EXPECT_THAT(psd::rect_size({0, 0, 300000, 300000}), testing_support::HasValue());
  EXPECT_THAT(psd::rect_size({0, 0, 300001, 5}),
              testing_support::HasErrorText("limit exceeded: layer dimensions exceed 300000"));
  EXPECT_THAT(psd::rect_size({0, 0, -1, 5}),
              testing_support::HasErrorText("invalid data: rectangle has negative size"));

  // Pascal strings: the length byte, the bytes and the pad make a multiple of the alignment.
  psd::Bytes empty4, long_name;
  psd::write_pascal_string(empty4, {}, 4);
  EXPECT_EQ(empty4, (Bytes{0, 0, 0, 0}));
  // The length byte holds at most 255, so 300 bytes are cut to 255. With the length byte that
  // makes 256, already a multiple of 4.
  psd::write_pascal_string(long_name, Bytes(300, 'x'), 4);
  EXPECT_EQ(long_name.size(), 256U);
  psd::PsdCursor cursor(empty4);
  EXPECT_THAT(psd::read_pascal_string(cursor, 4), testing_support::HasValue(Bytes{}));
  // Reading has to step over the padding too, or the next field would start 3 bytes early.
  EXPECT_EQ(cursor.position(), 4U);

  // An odd byte left over at 16 bits is ignored and does not become a sample.
  EXPECT_EQ(psd::sample_plane_to_f32(Bytes{0xFF, 0xFF, 0}, 16), (std::vector<float>{1.0F}));
  EXPECT_EQ(psd::sample_plane_to_f32(Bytes{0, 255}, 8), (std::vector<float>{0.0F, 1.0F}));
}

} // namespace
