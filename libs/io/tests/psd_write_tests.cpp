/*
 * Takes small documents through the PSD writer and checks the resulting file model field by field:
 * layer records, tagged blocks, masks, merged image and header. A document goes through
 * written_model, and in several tests on through reread, which turns the model into bytes and
 * parses them again, so that what is compared has survived the file format. Records stand bottom
 * layer first, which the indexes in the tests rely on. Other tests call the writer's helper
 * functions directly, with inputs small enough to work out by hand.
 */
#include "io/psd_channel_planes.hpp"
#include "io/psd_write.hpp"

#include "ora_test_support.hpp"
#include "psd_layer_records.hpp"
#include "support/expected_matchers.hpp"

#include "psd/psd_layer_blocks.hpp"
#include "psd/psd_layer_info.hpp"
#include "psd/psd_read.hpp"
#include "psd/psd_write.hpp"
#include "raster/format_conversion.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ora_test::document_of;
using ora_test::group_of;
using ora_test::solid_layer;
using psd::Bytes;
using psd::fourcc;
using testing_support::HasValue;

// The warnings are replaced, not appended, so a vector can be used for a second write and end up
// empty.
psd::PsdFile written_model(const doc::Document &document,
                           std::vector<std::string> *warnings = nullptr,
                           io::PsdWriteOptions options = {}) {
  auto result = io::write_psd(document, options);
  EXPECT_TRUE(result.has_value());
  if (warnings)
    *warnings = result->warnings;
  return std::move(result->file);
}

// The model after a trip through the file's bytes.
psd::PsdFile reread(const psd::PsdFile &file) {
  auto bytes = psd::write_psd_file(file);
  EXPECT_THAT(bytes, HasValue());
  auto read = psd::read_psd_file(*bytes);
  EXPECT_THAT(read, HasValue());
  return std::move(*read);
}

// The array type takes a key of exactly four characters plus the terminator. Returns the first
// such block or null; the pointer lasts as long as the record's block list.
const psd::TaggedBlock *find_block(const psd::LayerRecord &record, const char (&key)[5]) {
  for (const psd::TaggedBlock &block : record.blocks)
    if (block.key == fourcc(key))
      return &block;
  return nullptr;
}

TEST(PsdWrite, LayerTreeBecomesBracketedRecords) {
  doc::Layer a = solid_layer("A", {1, 1, 4, 3}, {255, 0, 0, 255});
  doc::Layer b = solid_layer("B\xC3\xA9", {0, 0, 2, 2}, {0, 0, 255, 128});
  b.visible = false;
  b.opacity = 0.5F;
  b.fill_opacity = 0.25F;
  b.blend = doc::BlendMode::Reflect;
  b.label = doc::LabelColor::Red;
  b.locks.transparency = true;
  // The group becomes two records around its children: a divider below them and the group's own
  // record above, so two layers in one group give four records.
  doc::Layer group = group_of("G", {std::move(a), std::move(b)});
  group.blend = doc::BlendMode::PassThrough;
  std::get<doc::GroupContent>(group.content).expanded = true;
  std::vector<std::string> warnings;
  const psd::PsdFile file = reread(written_model(document_of({std::move(group)}), &warnings));
  ASSERT_TRUE(file.layer_info);
  const auto &records = file.layer_info->layers;
  ASSERT_EQ(records.size(), 4U);
  EXPECT_EQ(psd::layer_unicode_name(records[0]), "</Layer group>");
  // Section type 3 is the divider that bounds the group from below; the group's own record further
  // down has 1, an open folder, because expanded is set.
  EXPECT_EQ(find_block(records[0], "lsct")->data, (Bytes{0, 0, 0, 3}));
  EXPECT_EQ(records[0].channels.size(), 4U);
  EXPECT_EQ(psd::layer_unicode_name(records[1]), "A");
  EXPECT_EQ(records[1].rect, (psd::PsdRect{1, 1, 3, 4}));
  EXPECT_EQ(records[1].flags, 0x08);
  EXPECT_EQ(psd::layer_unicode_name(records[2]), "B\xC3\xA9");
  // The old name field holds ASCII only: the two UTF-8 bytes of one letter become one '?', while
  // the Unicode name keeps it.
  EXPECT_EQ(records[2].name, (Bytes{'B', '?'}));
  EXPECT_EQ(records[2].flags, 0x0B);
  // 0.5 * 255 = 127.5 rounds up to 128; the fill opacity below is 0.25 * 255 = 63.75, so 64.
  EXPECT_EQ(records[2].opacity, 128);
  EXPECT_EQ(records[2].blend_mode.key, fourcc("norm"));
  EXPECT_EQ(find_block(records[2], "iOpa")->data, (Bytes{64, 0, 0, 0}));
  EXPECT_EQ(find_block(records[2], "lclr")->data, (Bytes{0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(find_block(records[2], "lspf")->data, (Bytes{0, 0, 0, 1}));
  EXPECT_EQ(psd::layer_unicode_name(records[3]), "G");
  EXPECT_EQ(records[3].blend_mode.key, fourcc("pass"));
  EXPECT_EQ(find_block(records[3], "lsct")->data,
            (Bytes{0, 0, 0, 1, '8', 'B', 'I', 'M', 'p', 'a', 's', 's'}));
  EXPECT_THAT(warnings, testing::ElementsAre("layer \"B\xC3\xA9\": Reflect has no PSD equivalent "
                                             "and was written as Normal; save as .velmar to "
                                             "preserve it"));
  // Every record has its own id.
  std::set<std::uint32_t> ids;
  for (const auto &record : records)
    ids.insert(*psd::layer_id(record));
  EXPECT_EQ(ids.size(), 4U);

  // The layer's pixels come back from its channels.
  EXPECT_THAT(psd::channel_rect(records[1], 0, 8, false), HasValue(Bytes(6, 255)));
  EXPECT_THAT(psd::channel_rect(records[1], 2, 8, false), HasValue(Bytes(6, 0)));
  EXPECT_THAT(psd::channel_rect(records[2], -1, 8, false), HasValue(Bytes(4, 128)));
}

TEST(PsdWrite, MergedImageCarriesTransparencyOnlyWhenNeeded) {
  const psd::PsdFile opaque =
      written_model(document_of({solid_layer("full", {0, 0, 8, 6}, {10, 20, 30, 255})}));
  EXPECT_EQ(opaque.header.channels, 3);
  EXPECT_FALSE(opaque.layer_info->merged_alpha);
  const psd::PsdFile clear =
      written_model(document_of({solid_layer("part", {0, 0, 2, 2}, {10, 20, 30, 255})}));
  EXPECT_EQ(clear.header.channels, 4);
  EXPECT_TRUE(clear.layer_info->merged_alpha);
  // Four planes of 8 x 6 samples at 8 bits. Planes follow one another whole, 48 bytes each, so
  // alpha starts at 3 * 48.
  const psd::ChannelLayout layout{4, 8, 6, 8, false};
  auto planes =
      psd::decode_channel(clear.merged_image.compression, clear.merged_image.data, layout);
  ASSERT_THAT(planes, HasValue());
  EXPECT_EQ((*planes)[0], 10);       // red of pixel (0, 0)
  EXPECT_EQ((*planes)[47], 255);     // red of the last pixel: transparent, matted on white
  EXPECT_EQ((*planes)[3 * 48], 255); // alpha of pixel (0, 0)
  EXPECT_EQ((*planes)[3 * 48 + 47], 0);

  // Without maximize_compatibility the merged image is only a white placeholder, even though the
  // layer fills the canvas with a dark colour.
  io::PsdWriteOptions placeholder;
  placeholder.maximize_compatibility = false;
  const psd::PsdFile white = written_model(
      document_of({solid_layer("full", {0, 0, 8, 6}, {10, 20, 30, 255})}), nullptr, placeholder);
  auto samples = psd::decode_channel(white.merged_image.compression, white.merged_image.data,
                                     {3, 8, 6, 8, false});
  EXPECT_THAT(samples, HasValue(Bytes(3 * 48, 255)));
}

TEST(PsdWrite, DepthsPlaceTheLayerInfo) {
  for (const auto depth : {color::SampleFormat::U16, color::SampleFormat::F32}) {
    doc::Document document = document_of({solid_layer("a", {0, 0, 3, 3}, {1, 2, 3, 255})}, 4, 4);
    document.depth = depth;
    for (doc::Layer &layer : document.layers) {
      auto &surface = std::get<doc::RasterContent>(layer.content).surface;
      surface = raster::convert_pixel_format(surface, {color::ColorMode::Rgb, depth, true});
    }
    const psd::PsdFile file = reread(written_model(document));
    // Above 8 bits the layer info moves into a tagged block, whose key names the depth.
    ASSERT_TRUE(file.layer_info_block);
    EXPECT_EQ(file.layer_info_block->key,
              depth == color::SampleFormat::U16 ? fourcc("Lr16") : fourcc("Lr32"));
    const psd::ChannelInfo &red = file.layer_info->layers[0].channels[1];
    EXPECT_EQ(red.compression->kind, depth == color::SampleFormat::U16
                                         ? psd::Compression::Kind::Rle
                                         : psd::Compression::Kind::ZipPrediction);
    if (depth == color::SampleFormat::F32) {
      EXPECT_EQ(file.merged_image.compression.kind, psd::Compression::Kind::Raw);
      EXPECT_EQ(file.color_mode_data.size(), 110U);
    } else {
      EXPECT_TRUE(file.color_mode_data.empty());
    }
  }
}

TEST(PsdWrite, MasksWriteTheirParameters) {
  doc::Layer layer = solid_layer("m", {0, 0, 4, 4}, {9, 9, 9, 255});
  doc::Mask mask = doc::new_mask_reveal_all();
  mask.density = 0.5F;
  mask.feather = 2.5F;
  mask.linked = false;
  // Two pixels in one row are painted 0 on a mask that is 255 elsewhere; only that rectangle is
  // stored, and default_color stands for the rest.
  raster::write_rect_f32(mask.surface, {1, 1, 3, 2}, std::vector<float>{0, 0});
  layer.mask = mask;
  const psd::PsdFile file = reread(written_model(document_of({std::move(layer)})));
  const psd::LayerRecord &record = file.layer_info->layers[0];
  const auto &parsed = std::get<psd::LayerMask>(record.mask);
  // 0x01 comes from linked = false, and 0x10 announces the parameters. In the parameters, flags 3
  // means that both density and feather are present.
  EXPECT_EQ(parsed.flags, 0x11);
  EXPECT_EQ(parsed.default_color, 255);
  EXPECT_EQ(parsed.rect, (psd::PsdRect{1, 1, 2, 3}));
  ASSERT_TRUE(parsed.parameters);
  EXPECT_EQ(parsed.parameters->flags, 3);
  EXPECT_EQ(parsed.parameters->user_density, 128);
  EXPECT_EQ(parsed.parameters->user_feather, 2.5);
  EXPECT_THAT(psd::channel_rect(record, -2, 8, false), HasValue(Bytes{0, 0}));

  doc::Layer plain = solid_layer("p", {0, 0, 4, 4}, {9, 9, 9, 255});
  // A new mask hides: the default is 0, and with density and feather untouched no parameters are
  // announced.
  plain.mask = doc::new_mask();
  const auto hidden = std::get<psd::LayerMask>(
      written_model(document_of({std::move(plain)})).layer_info->layers[0].mask);
  EXPECT_EQ(hidden.flags, 0);
  EXPECT_EQ(hidden.default_color, 0);
  EXPECT_EQ(hidden.tail, (Bytes{0, 0}));
}

TEST(PsdWrite, LargeDocumentsBecomePsbAndCancelStops) {
  std::vector<std::string> warnings;
  const psd::PsdFile wide = written_model(document_of({}, 30001, 2), &warnings);
  EXPECT_TRUE(wide.header.is_psb);
  EXPECT_THAT(warnings, testing::ElementsAre("document exceeds 30000 px; written as PSB"));
  io::PsdWriteOptions asked;
  asked.large_format = true;
  // The size is the same, but asking for the large format makes PSB the caller's choice, so no
  // warning is raised.
  EXPECT_TRUE(written_model(document_of({}, 30001, 2), &warnings, asked).header.is_psb);
  EXPECT_TRUE(warnings.empty());

  std::vector<float> reports;
  const io::ProgressToken watched{{}, [&](float f) { reports.push_back(f); }};
  ASSERT_TRUE(io::write_psd(
                  document_of({solid_layer("a", {0, 0, 2, 2}, {1, 1, 1, 255}), group_of("g", {})}),
                  {}, watched)
                  .has_value());
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_EQ(reports.back(), 1.0F);

  const io::ProgressToken cancel{[] { return true; }, {}};
  auto cancelled =
      io::write_psd(document_of({solid_layer("a", {0, 0, 2, 2}, {1, 1, 1, 255})}), {}, cancel);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().kind, io::IoError::Kind::Cancelled);
}

TEST(PsdChannelPlanes, SamplesAndPlanes) {
  Bytes out;
  // Samples are appended big-endian. 0.5 rounds up in both integer depths (127.5 to 128, 32767.5
  // to 0x8000), -0.2 is clamped to 0, and 1.7 passes as it is, since floating point samples may
  // exceed 1.
  io::push_psd_sample(0.5F, color::SampleFormat::U8, out);
  io::push_psd_sample(0.5F, color::SampleFormat::U16, out);
  io::push_psd_sample(-0.2F, color::SampleFormat::U16, out);
  io::push_psd_sample(1.7F, color::SampleFormat::F32, out);
  EXPECT_EQ(out, (Bytes{128, 0x80, 0x00, 0, 0, 0x3F, 0xD9, 0x99, 0x9A}));

  // One flag per channel: plane 0 is inverted (255 - 123 = 132, 255 - 1 = 254), plane 1 is copied.
  // The fifth input byte is not a full pixel and is dropped.
  const bool invert[2] = {true, false};
  const auto planes =
      io::surface_to_planes_parallel(Bytes{123, 7, 1, 2, 9}, 2, color::SampleFormat::U8, invert);
  EXPECT_EQ(planes, (std::vector<io::Plane>{{132, 254}, {7, 2}}));
  // Input samples are little-endian, planes big-endian: 0x1234 inverted is 0xFFFF - 0x1234 =
  // 0xEDCB.
  const auto wide =
      io::surface_to_planes_parallel(Bytes{0x34, 0x12}, 1, color::SampleFormat::U16, invert);
  EXPECT_EQ(wide, (std::vector<io::Plane>{{0xED, 0xCB}}));

  // Lab a and b: the document's neutral 32896 is the file's 32768, and back.
  Bytes lab{0, 0, 0x80, 0x80, 0xFF, 0xFF};
  // a and b are scaled by 256 / 257: 32896 becomes 32768, and 65535 becomes 65280, which is bytes
  // 0x00 0xFF. Passing true turns the scaling round.
  io::rescale_lab_ab_u16(lab, 3, false);
  EXPECT_EQ(lab, (Bytes{0, 0, 0x00, 0x80, 0x00, 0xFF}));
  io::rescale_lab_ab_u16(lab, 3, true);
  EXPECT_EQ(lab, (Bytes{0, 0, 0x80, 0x80, 0xFF, 0xFF}));
}

} // namespace

namespace {

TEST(PsdLayerRecordPieces, BlendingRangesAndNames) {
  EXPECT_EQ(io::blending_ranges({}, 3), psd::default_blending_ranges(3));
  doc::BlendIf blend_if;
  // Two ranges given for three channels: the output is filled up with defaults to four, one for
  // the composite and one per channel, 8 bytes each. More than four are kept, so 6 give 48 bytes.
  blend_if.ranges.resize(2);
  blend_if.ranges[0].this_layer.black = {0x10, 0x20};
  const Bytes two = io::blending_ranges(blend_if, 3);
  ASSERT_EQ(two.size(), 32U);
  EXPECT_EQ(Bytes(two.begin(), two.begin() + 8), (Bytes{0x10, 0x20, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}));
  blend_if.ranges.resize(6);
  EXPECT_EQ(io::blending_ranges(blend_if, 3).size(), 48U);

  EXPECT_EQ(io::pascal_ascii("Layer 1"), (Bytes{'L', 'a', 'y', 'e', 'r', ' ', '1'}));
  EXPECT_EQ(io::pascal_ascii("Caf\xC3\xA9\t"), (Bytes{'C', 'a', 'f', '?', '?'}));
  // The length is one byte in the file, so a name is cut at 255.
  EXPECT_EQ(io::pascal_ascii(std::string(300, 'x')).size(), 255U);
  EXPECT_EQ(io::psd_blend_key(doc::BlendMode::Luminosity), fourcc("lum "));
  EXPECT_EQ(io::psd_blend_key(doc::BlendMode::Xor), fourcc("norm"));
}

TEST(PsdLayerRecordPieces, EffectModesWithoutPsdFormAreNamed) {
  doc::Layer layer = solid_layer("fx", {0, 0, 1, 1}, {1, 1, 1, 255});
  doc::BevelEmboss bevel;
  // Two fields of one effect hold modes that PSD lacks; each gets its own warning, highlight
  // first. The warning names the effect as well as the layer.
  bevel.fx.highlight.blend = doc::BlendMode::Glow;
  bevel.fx.shadow.blend = doc::BlendMode::Xor;
  layer.effects.items.push_back(bevel);
  layer.effects.psd_raw = std::make_shared<const std::vector<std::uint8_t>>(4, 0);
  std::vector<std::string> warnings;
  (void)written_model(document_of({std::move(layer)}), &warnings);
  EXPECT_THAT(warnings,
              testing::ElementsAre("layer \"fx\", Bevel & Emboss: Glow has no PSD equivalent and "
                                   "was written as Normal; save as .velmar to preserve it",
                                   "layer \"fx\", Bevel & Emboss: XOR has no PSD equivalent and "
                                   "was written as Normal; save as .velmar to preserve it"));
}

} // namespace
