/*
 * Takes whole files through the reader and writer and checks that what was read writes back to the
 * same bytes. Models come from psd_test::file_of and small_record, are changed field by field,
 * written, read and written again. Byte comparison covers the fields that are not compared one by
 * one. The remaining tests damage or cut such files to fix the line between faults that fail the
 * read and faults that are kept and reported later, when the merged image or the layers are asked
 * for.
 */
#include "psd/psd_bytes.hpp"
#include "psd/psd_hdr_mode_data.hpp"
#include "psd/psd_merged.hpp"
#include "psd/psd_read.hpp"
#include "psd/psd_sections.hpp"
#include "psd/psd_tagged_blocks.hpp"
#include "psd/psd_tiff_layers.hpp"
#include "psd/psd_write.hpp"

#include "psd_test_models.hpp"
#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using psd::Bytes;
using psd::fourcc;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Builds the 26-byte header without checking anything, so tests can ask for invalid values. Height
// comes before width, in the stored order.
Bytes header_bytes(std::uint16_t version, std::uint16_t channels, std::uint32_t height,
                   std::uint32_t width, std::uint16_t depth, std::uint16_t mode) {
  Bytes out;
  psd::put_bytes(out, fourcc("8BPS"));
  psd::put_u16(out, version);
  out.insert(out.end(), 6, 0);
  psd::put_u16(out, channels);
  psd::put_u32(out, height);
  psd::put_u32(out, width);
  psd::put_u16(out, depth);
  psd::put_u16(out, mode);
  return out;
}

// Gives "read" on success, so accepted and refused headers can be compared in the same way.
std::string header_error(const Bytes &bytes) {
  psd::PsdCursor cursor(bytes);
  auto header = psd::read_header(cursor);
  return header ? std::string("read") : header.error().display();
}

TEST(PsdHeader, ValidationInOrder) {
  // All fields are wrong here and the version is the one reported, so it is checked before the
  // others.
  EXPECT_EQ(header_error(header_bytes(3, 0, 0, 0, 0, 0)), "unsupported file version 3");
  EXPECT_EQ(header_error(header_bytes(1, 0, 0, 0, 8, 3)),
            "invalid data: channel count 0 out of range 1..=56");
  // The text gives width before height: "0x5" is width 0 and height 5, not a hexadecimal number.
  EXPECT_EQ(header_error(header_bytes(1, 3, 5, 0, 8, 3)),
            "invalid data: image dimensions 0x5 must be at least 1x1");
  EXPECT_EQ(header_error(header_bytes(2, 3, 300001, 5, 8, 3)),
            "limit exceeded: image dimensions exceed 300000");
  EXPECT_EQ(header_error(header_bytes(1, 3, 5, 5, 2, 3)), "invalid data: unsupported bit depth 2");
  EXPECT_EQ(header_error(header_bytes(1, 3, 5, 5, 32, 6)), "read");
  Bytes wrong = header_bytes(1, 3, 5, 5, 8, 3);
  wrong[2] = 'X';
  EXPECT_EQ(header_error(wrong), "invalid signature [56, 66, 88, 83], expected 8BPS");
  // A colour mode without a name is kept with its number instead of failing the read.
  const Bytes unknown_mode = header_bytes(1, 3, 5, 5, 8, 5);
  psd::PsdCursor cursor(unknown_mode);
  EXPECT_EQ(psd::read_header(cursor)->color_mode.name(), "Unknown(5)");
}

TEST(PsdResources, BlocksAndResolution) {
  Bytes out;
  ASSERT_THAT(psd::write_image_resource(out, {fourcc("8BIM"), 1005, {}, Bytes(3, 1)}), HasValue());
  EXPECT_EQ(out.size(), 4U + 2 + 2 + 4 + 3 + 1); // empty name: length byte and pad; odd data: pad
  psd::PsdCursor cursor(out);
  EXPECT_THAT(psd::read_image_resource(cursor),
              HasValue(psd::ImageResource{fourcc("8BIM"), 1005, {}, Bytes(3, 1)}));
  // Dropping the pad byte leaves 15 bytes. The data itself is complete, but the reader still
  // insists on the pad.
  out.pop_back();
  psd::PsdCursor truncated(out);
  EXPECT_THAT(psd::read_image_resource(truncated),
              HasErrorText("unexpected end of data at offset 15 (needed 1 more bytes)"));
  // The block is still one byte short, yet the signature is reported, because it is checked first.
  out[0] = 'X';
  psd::PsdCursor foreign(out);
  EXPECT_THAT(psd::read_image_resource(foreign),
              HasErrorText("invalid signature [88, 66, 73, 77], expected 8BIM resource"));
  // The read starting at offset 8 wants 4 bytes and finds 2.
  EXPECT_THAT(psd::read_resolution_info(Bytes(10, 0)),
              HasErrorText("unexpected end of data at offset 8 (needed 2 more bytes)"));
}

TEST(PsdFileWriter, SectionsRoundTripByteForByte) {
  for (const bool psb : {false, true}) {
    psd::PsdFile file = psd_test::file_of({psd_test::small_record("bottom")});
    file.header.is_psb = psb;
    // Non-zero reserved bytes show that the reader keeps them; the header comparison below would
    // fail if they were reset to zero.
    file.header.reserved = {1, 2, 3, 4, 5, 6};
    file.image_resources.push_back({fourcc("8BIM"), 1005, {'r'}, Bytes(16, 0)});
    // An empty mask is not the same as an absent one, so the field is set explicitly.
    file.global_mask_info = Bytes{};
    file.global_blocks.push_back({fourcc("8BIM"), fourcc("Patt"), Bytes(6, 9), std::nullopt});
    auto bytes = psd::write_psd_file(file);
    ASSERT_THAT(bytes, HasValue());
    auto read = psd::read_psd_file(*bytes);
    ASSERT_THAT(read, HasValue());
    EXPECT_EQ(read->header, file.header);
    EXPECT_EQ(read->layer_info->layers, file.layer_info->layers);
    // Resources, global mask and global blocks have no comparison of their own; this second write
    // is what covers them.
    EXPECT_THAT(psd::write_psd_file(*read), HasValue(*bytes)) << "psb " << psb;
  }
}

TEST(PsdFileWriter, EmptyAndWrappedLayerSections) {
  psd::PsdFile empty = psd_test::file_of({});
  // The fixed part is the 26-byte header, then the empty colour mode and resource sections, each
  // just a 4-byte length.
  const std::size_t layer_section = 26 + 4 + 4;
  for (const bool psb : {false, true}) {
    empty.header.is_psb = psb;
    auto bytes = psd::write_psd_file(empty);
    ASSERT_THAT(bytes, HasValue());
    // Without layers, mask or blocks the layer section shrinks to its own length field, 4 bytes or
    // 8 in a PSB. The 2 after it is the compression code of the merged image.
    EXPECT_EQ(bytes->size(), layer_section + (psb ? 8 : 4) + 2 + empty.merged_image.data.size());
  }

  // A 16-bit file keeps its layers in an "Lr16" block after the first global block.
  psd::PsdFile deep = psd_test::file_of({psd_test::small_record("a")}, 16);
  deep.global_blocks.push_back({fourcc("8BIM"), fourcc("Mt16"), {}, std::nullopt});
  deep.global_blocks.push_back({fourcc("8BIM"), fourcc("Anno"), Bytes(4, 1), std::nullopt});
  // Index 1 places the layer block between "Mt16" (0) and "Anno".
  deep.layer_info_block = psd::LayerInfoBlock{1, fourcc("8BIM"), fourcc("Lr16"), std::nullopt};
  auto bytes = psd::write_psd_file(deep);
  ASSERT_THAT(bytes, HasValue());
  auto read = psd::read_psd_file(*bytes);
  ASSERT_THAT(read, HasValue());
  ASSERT_TRUE(read->layer_info_block);
  EXPECT_EQ(read->layer_info_block->index, 1U);
  // The layer block is not counted among the global blocks. Its position lives in layer_info_block
  // alone, and the writer needs that to put it back in the same place.
  EXPECT_EQ(read->global_blocks.size(), 2U);
  EXPECT_EQ(read->layer_info->layers, deep.layer_info->layers);
  EXPECT_THAT(psd::write_psd_file(*read), HasValue(*bytes));
}

TEST(PsdFileReader, TruncatedFilesFail) {
  auto bytes = psd::write_psd_file(psd_test::file_of({psd_test::small_record("a")}));
  ASSERT_THAT(bytes, HasValue());
  // Cuts stay below the full size, so each part lacks at least one byte and has to fail, wherever
  // the cut falls.
  for (std::size_t cut = 0; cut < bytes->size(); cut += 7) {
    const Bytes part(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(psd::read_psd_file(part).has_value()) << "cut at " << cut;
  }
}

} // namespace

namespace {

TEST(PsdTiffLayers, LayerDataBlockForTiff) {
  psd::PsdFile file = psd_test::file_of({psd_test::small_record("t")});
  // A mask that is present but empty still gets a block, found below as "LMsk".
  file.global_mask_info = psd::Bytes{};
  auto block = psd::write_tiff_layer_block(file);
  ASSERT_THAT(block, testing_support::HasValue());
  const std::string header(block->bytes.begin(), block->bytes.begin() + 36);
  // The explicit length of 36 takes in the closing NUL, which a plain C string conversion would
  // drop.
  EXPECT_EQ(header, std::string("Adobe Photoshop Document Data Block\0", 36));
  psd::PsdCursor cursor(std::span(block->bytes).subspan(36));
  auto list = psd::read_tagged_block_list(cursor, false);
  ASSERT_THAT(list, testing_support::HasValue());
  ASSERT_EQ(list->blocks.size(), 2U);
  EXPECT_EQ(list->blocks[0].key, psd::fourcc("Layr"));
  EXPECT_EQ(list->blocks[0].data.size() % 4, 0U); // the padding is inside the length
  // The block's data, padding included, goes straight to the ordinary layer reader, which must put
  // up with the extra bytes.
  auto layers = psd::read_layer_and_mask_info(list->blocks[0].data, false);
  ASSERT_THAT(layers, testing_support::HasValue());
  EXPECT_EQ(layers->layers, file.layer_info->layers);
  EXPECT_EQ(list->blocks[1].key, psd::fourcc("LMsk"));

  file.header.is_psb = true;
  file.header.depth = 16;
  block = psd::write_tiff_layer_block(file);
  EXPECT_EQ(std::string(block->bytes.begin(), block->bytes.begin() + 36),
            std::string("Adobe Photoshop Document Data V0002\0", 36));
  // The key sits at offset 40, after the 36-byte header and the 4-byte signature. At depth 16 the
  // layers go under "Lr16" instead of "Layr".
  EXPECT_EQ(std::string(block->bytes.begin() + 40, block->bytes.begin() + 44), "Lr16");
}

} // namespace

namespace {

// Every single-byte change of a small file reads, decodes and writes back, or fails cleanly.
TEST(PsdFileReader, DamagedBytesNeverCrash) {
  psd::PsdFile file = psd_test::file_of({psd_test::small_record("a"), psd_test::small_record("b")});
  // An RLE channel with a row length of 2 and a run of two 7s lets the damage also reach a length
  // table and a run header.
  file.layer_info->layers[1].channels[1] = {
      0, psd::Compression::of(psd::Compression::Kind::Rle), {0, 2, 0xFF, 7}};
  auto bytes = psd::write_psd_file(file);
  ASSERT_TRUE(bytes.has_value());
  for (std::size_t at = 0; at < bytes->size(); ++at)
    for (const std::uint8_t value : {0x00, 0x7F, 0xFF}) {
      // Each round starts from a fresh copy, so damage does not add up.
      psd::Bytes damaged = *bytes;
      damaged[at] = value;
      auto read = psd::read_psd_file(damaged);
      if (!read)
        continue;
      (void)psd::merged_to_rgba8(*read);
      if (read->layer_info)
        for (const psd::LayerRecord &record : read->layer_info->layers)
          for (const psd::ChannelInfo &channel : record.channels)
            (void)psd::channel_rect(record, channel.id, read->header.depth, read->header.is_psb);
      // Decoding results are discarded above because failing is allowed there. Writing is
      // stricter: whatever the reader accepts, the writer must accept too.
      EXPECT_TRUE(psd::write_psd_file(*read).has_value()) << "byte " << at;
    }
}

} // namespace

namespace {

TEST(PsdFileReader, BrokenLayerBlockLeavesTheMergedImage) {
  psd::PsdFile file = psd_test::file_of({}, 16);
  // The block claims 5 layers but has 2 bytes left after the count. At 34 bytes or more per record
  // that takes 170, hence the 168 missing bytes at offset 2 in the error below.
  file.global_blocks.push_back(
      {psd::fourcc("8BIM"), psd::fourcc("Lr16"), {0, 5, 1, 2}, std::nullopt});
  auto bytes = psd::write_psd_file(file);
  ASSERT_THAT(bytes, testing_support::HasValue());
  auto read = psd::read_psd_file(*bytes);
  ASSERT_THAT(read, testing_support::HasValue());
  // The read succeeds without layers. The reason is not lost: layer_block_error gives it on
  // request, with the index of the block at fault.
  EXPECT_FALSE(read->layer_info);
  const auto why = psd::layer_block_error(*read);
  ASSERT_TRUE(why);
  EXPECT_EQ(why->block, 0U);
  EXPECT_EQ(why->error.display(), "unexpected end of data at offset 2 (needed 168 more bytes)");
  // A file whose layers were readable reports no error.
  EXPECT_FALSE(psd::layer_block_error(psd_test::file_of({psd_test::small_record("a")})));
}

} // namespace

namespace {

TEST(PsdHdrModeData, FixedToningSettings) {
  const psd::Bytes data = psd::hdr_color_mode_data();
  // The size and the tags at offsets 0 and 72 hold the layout in place: a field added or dropped
  // before the second tag would move it.
  ASSERT_EQ(data.size(), 110U);
  EXPECT_EQ(std::string(data.begin(), data.begin() + 4), "hdrt");
  EXPECT_EQ(psd::Bytes(data.begin() + 8, data.begin() + 12), (psd::Bytes{0x3E, 0x6B, 0x85, 0x1F}));
  EXPECT_EQ(std::string(data.begin() + 72, data.begin() + 76), "hdra");
}

} // namespace

namespace {

TEST(PsdFileReader, UndecodableMergedImageStillReads) {
  psd::PsdFile file = psd_test::file_of({psd_test::small_record("a")});
  file.merged_image = {psd::Compression::from_code(7), {1, 2, 3}};
  auto bytes = psd::write_psd_file(file);
  ASSERT_THAT(bytes, testing_support::HasValue());
  auto read = psd::read_psd_file(*bytes);
  ASSERT_THAT(read, testing_support::HasValue());
  // Code 7 has no decoder, but reading keeps the code and the bytes, so the file can still be
  // written back unchanged. The error waits until pixels are wanted.
  EXPECT_EQ(read->merged_image.compression.code, 7);
  EXPECT_THAT(psd::merged_to_rgba8(*read),
              testing_support::HasErrorText("unsupported: compression method 7"));
  EXPECT_THAT(psd::write_psd_file(*read), testing_support::HasValue(*bytes));

  // A truncated RLE merged image fails the whole file.
  file.merged_image = {psd::Compression::of(psd::Compression::Kind::Rle), {0, 4}};
  // The write result is dereferenced at once, so this relies on the writer passing the cut image
  // through and the reader being the one to refuse it.
  EXPECT_FALSE(psd::read_psd_file(*psd::write_psd_file(file)).has_value());
}

} // namespace
