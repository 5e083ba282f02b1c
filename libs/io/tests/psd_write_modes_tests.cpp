// The PSD writer across colour modes and layer kinds: what each mode stores in its channels,
// the modes written as others, the background layer, fill and adjustment layers.

#include "io/psd_write.hpp"

#include "ora_test_support.hpp"
#include "psd_size_estimate.hpp"
#include "support/expected_matchers.hpp"

#include "psd/psd_layer_info.hpp"
#include "psd/psd_merged.hpp"
#include "raster/format_conversion.hpp"
#include "raster/region.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ora_test::document_of;
using ora_test::solid_layer;
using psd::Bytes;
using testing_support::HasValue;

io::PsdWriteResult written_psd(const doc::Document &document) {
  auto result = io::write_psd(document, {});
  EXPECT_TRUE(result.has_value());
  return std::move(*result);
}

// A document of `mode` and `depth` whose one layer is the RGB layer converted to it.
doc::Document converted_document(color::ColorMode mode, color::SampleFormat depth,
                                 std::array<std::uint8_t, 4> rgba) {
  doc::Document document = document_of({solid_layer("one", {0, 0, 2, 2}, rgba)}, 2, 2);
  document.mode = mode;
  document.depth = depth;
  auto &surface = std::get<doc::RasterContent>(document.layers[0].content).surface;
  // The surface has to follow the document's new mode and depth, or the document would claim one
  // format while its layer held another. The alpha it keeps becomes plane -1 in the file.
  surface = raster::convert_pixel_format(surface, {mode, depth, true});
  return document;
}

// Decodes one channel of the first layer: 0 and up are colours, -1 is transparency. A channel that
// cannot be had gives empty bytes, which fail the caller's comparison.
Bytes layer_plane(const psd::PsdFile &file, std::int16_t id) {
  auto plane =
      psd::channel_rect(file.layer_info->layers.at(0), id, file.header.depth, file.header.is_psb);
  return plane ? *plane : Bytes{};
}

TEST(PsdWriteModes, ChannelsHoldEachModesSamples) {
  const auto grey = written_psd(converted_document(color::ColorMode::Grayscale,
                                                   color::SampleFormat::U8, {255, 255, 255, 255}));
  EXPECT_EQ(grey.file.header.color_mode.kind, psd::PsdColorMode::Kind::Grayscale);
  EXPECT_EQ(grey.file.layer_info->layers[0].channels.size(), 2U);
  EXPECT_EQ(layer_plane(grey.file, 0), Bytes(4, 255));

  // CMYK inks are stored inverted: white paper is 255 in every colour channel.
  const auto cmyk = written_psd(
      converted_document(color::ColorMode::Cmyk, color::SampleFormat::U8, {255, 255, 255, 255}));
  EXPECT_EQ(cmyk.file.header.color_mode.kind, psd::PsdColorMode::Kind::Cmyk);
  // The header counts the merged image's channels: four inks and no alpha, since the canvas is
  // fully opaque. The layer itself still has plane -1, checked below.
  EXPECT_EQ(cmyk.file.header.channels, 4);
  for (std::int16_t id = 0; id < 4; ++id)
    EXPECT_EQ(layer_plane(cmyk.file, id), Bytes(4, 255)) << "ink " << id;
  EXPECT_EQ(layer_plane(cmyk.file, -1), Bytes(4, 255));

  // 16-bit Lab a and b are neutral at 32768 in the file.
  const auto lab = written_psd(
      converted_document(color::ColorMode::Lab, color::SampleFormat::U16, {128, 128, 128, 255}));
  EXPECT_EQ(lab.file.header.color_mode.kind, psd::PsdColorMode::Kind::Lab);
  const Bytes a = layer_plane(lab.file, 1);
  // Four pixels of two bytes each, high byte first. The size is asserted because the next line
  // indexes into the plane.
  ASSERT_EQ(a.size(), 8U);
  // Mid grey goes through a colour conversion, so a may miss neutral slightly; 64 is a quarter of
  // one 8-bit step of 256.
  EXPECT_NEAR((a[0] << 8) | a[1], 32768, 64);
}

TEST(PsdWriteModes, ModesWithoutAPsdFormAreConverted) {
  for (const auto &[mode, expected, text] :
       {std::tuple{color::ColorMode::Indexed, psd::PsdColorMode::Kind::Rgb,
                   "Indexed document written as Rgb"},
        std::tuple{color::ColorMode::Duotone, psd::PsdColorMode::Kind::Grayscale,
                   "Duotone document written as Grayscale"},
        std::tuple{color::ColorMode::Bitmap, psd::PsdColorMode::Kind::Grayscale,
                   "Bitmap document written as Grayscale"}}) {
    doc::Document document = document_of({}, 2, 2);
    document.mode = mode;
    const auto result = written_psd(document);
    EXPECT_EQ(result.file.header.color_mode.kind, expected);
    EXPECT_THAT(result.warnings, testing::Contains(std::string(text)));
  }
}

// A bottom layer is written without transparency when it covers the canvas fully opaque with its
// transparency and position locked. The test keeps name and locks fixed and changes one pixel's
// alpha to show the difference.
TEST(PsdWriteModes, BackgroundAndSolidLayers) {
  doc::Layer background = solid_layer("Background", {0, 0, 3, 2}, {9, 8, 7, 255});
  background.locks.transparency = true;
  background.locks.position = true;
  doc::Layer solid = doc::new_layer(
      "solid",
      doc::RasterContent{raster::new_surface_filled(
          {color::ColorMode::Rgb, color::SampleFormat::U8, true}, std::vector<float>{1, 0, 0, 1})});
  const auto result = written_psd(document_of({std::move(background), std::move(solid)}, 3, 2));
  const auto &records = result.file.layer_info->layers;
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0].channels.front().id, 0); // no transparency channel
  EXPECT_EQ(records[0].channels.size(), 3U);
  // One pixel short of opaque and the bottom layer keeps its transparency.
  doc::Layer almost = solid_layer("Background", {0, 0, 3, 2}, {9, 8, 7, 255});
  almost.locks.transparency = almost.locks.position = true;
  // Document rectangles run left, top, right, bottom: {2, 1, 3, 2} is the bottom right pixel of
  // the 3 x 2 canvas.
  raster::write_rect_f32(std::get<doc::RasterContent>(almost.content).surface, {2, 1, 3, 2},
                         std::vector<float>{0.1F, 0.1F, 0.1F, 0.5F});
  EXPECT_EQ(written_psd(document_of({std::move(almost)}, 3, 2))
                .file.layer_info->layers[0]
                .channels.front()
                .id,
            -1);
  // A surface of one colour without tiles covers the canvas.
  EXPECT_EQ(records[1].rect, (psd::PsdRect{0, 0, 2, 3}));
  // PSD rectangles run top, left, bottom, right, so the one above is 2 rows of 3 columns, and the
  // red plane has 6 bytes.
  EXPECT_THAT(psd::channel_rect(records[1], 0, 8, false), HasValue(Bytes(6, 255)));
}

TEST(PsdWriteModes, FillAndAdjustmentLayers) {
  doc::Layer fill = doc::new_layer(
      "fill", doc::FillContent{doc::SolidFill{{color::ColorMode::Rgb, {0, 1, 0, 0}, 1}}});
  doc::Layer adjustment = doc::new_layer("invert", doc::AdjustmentContent{doc::Invert{}});
  adjustment.visible = false;
  const auto result = written_psd(document_of({std::move(fill), std::move(adjustment)}, 2, 2));
  const auto &records = result.file.layer_info->layers;
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0].rect, (psd::PsdRect{0, 0, 2, 2}));
  EXPECT_THAT(psd::channel_rect(records[0], 1, 8, false), HasValue(Bytes(4, 255)));
  // 0x02 marks the layer hidden; 0x10 says its pixel data does not affect the look, and 0x08 says
  // that the 0x10 bit is meaningful.
  EXPECT_EQ(records[1].flags, 0x08 | 0x02 | 0x10);
  EXPECT_THAT(result.warnings,
              testing::ElementsAre("layer \"invert\": its adjustment settings are not written to "
                                   "PSD in this build; save as .velmar to preserve it"));
  EXPECT_EQ(records[1].rect, (psd::PsdRect{}));
  // In CMYK a solid fill's inks are written as they are (stored inverted).
  doc::Document cmyk = document_of({}, 2, 2);
  cmyk.mode = color::ColorMode::Cmyk;
  cmyk.layers.push_back(doc::new_layer(
      "ink", doc::FillContent{doc::SolidFill{{color::ColorMode::Cmyk, {0.2F, 0, 0, 0}, 1}}}));
  const auto inks = written_psd(cmyk);
  // 0.2 of cyan is stored as (1 - 0.2) * 255 = 204.
  EXPECT_THAT(psd::channel_rect(inks.file.layer_info->layers[0], 0, 8, false),
              HasValue(Bytes(4, 204)));
  // The merged image shows the fill.
  auto rgba = psd::merged_to_rgba8(result.file);
  // This looks at the first, RGB file again. Its invert layer is hidden, so pixel 0 stays green;
  // an applied invert would give green 0 and red 255.
  ASSERT_THAT(rgba, HasValue());
  EXPECT_EQ(rgba->pixels[1], 255);
  EXPECT_EQ(rgba->pixels[0], 0);
}

} // namespace

namespace {

// Returns the first resource with the id, or null when there is none. The pointer leads into the
// file's own list, so the file must outlive it.
const psd::ImageResource *find_resource(const psd::PsdFile &file, std::uint16_t id) {
  for (const psd::ImageResource &resource : file.image_resources)
    if (resource.id == id)
      return &resource;
  return nullptr;
}

TEST(PsdWriteResources, DocumentSettingsBecomeResources) {
  doc::Layer a = solid_layer("a", {0, 0, 1, 1}, {1, 1, 1, 255});
  doc::Layer b = solid_layer("b", {0, 0, 1, 1}, {1, 1, 1, 255});
  // Link groups are stored as 16-bit numbers, one per layer, and 70000 does not fit. The writer
  // numbers groups anew in layer order, so 70000 becomes 1 and 3 becomes 2 in resource 1026.
  a.link_group = 70000;
  b.link_group = 3;
  doc::Document document = document_of({std::move(a), std::move(b)}, 2, 2);
  // Guides are stored in 1/32 pixel: 10.5 * 32 = 336 = 0x150. For the other guide, -0.015625 * 32
  // = -0.5 rounds away from zero to -1, the 0xFFFFFFFF below.
  document.guides.vertical = {10.5};
  document.guides.horizontal = {-0.015625};
  // The angle is stored as a whole number of degrees; -30.5 rounds away from zero to -31, which is
  // 0xFFFFFFE1.
  document.global_light.angle = -30.5F;
  doc::Channel alpha;
  alpha.name = "Mask";
  alpha.surface =
      raster::new_surface({color::ColorMode::Grayscale, color::SampleFormat::U8, false});
  document.channels.push_back(alpha);
  doc::Channel quick = alpha;
  quick.name = "Quick Mask";
  document.quick_mask = quick;
  const psd::PsdFile file = written_psd(document).file;
  EXPECT_EQ(find_resource(file, 1005)->data,
            (Bytes{0, 0x48, 0, 0, 0, 1, 0, 1, 0, 0x48, 0, 0, 0, 1, 0, 1}));
  EXPECT_EQ(find_resource(file, 1037)->data, (Bytes{0xFF, 0xFF, 0xFF, 0xE1}));
  // Version 1, the grid spacing twice (0x240 is 18 pixels in 1/32), the count 2, then four bytes
  // of position and a direction byte for each guide: 0 vertical, 1 horizontal.
  EXPECT_EQ(find_resource(file, 1032)->data,
            (Bytes{0, 0, 0, 1, 0, 0, 2,    0x40, 0,    0,    2,    0x40, 0,
                   0, 0, 2, 0, 0, 1, 0x50, 0,    0xFF, 0xFF, 0xFF, 0xFF, 1}));
  EXPECT_EQ(find_resource(file, 1026)->data, (Bytes{0, 1, 0, 2}));
  // Both layers are opaque over part of the canvas only: transparency, then the two extras.
  EXPECT_EQ(file.header.channels, 6);
  // The first two bytes are channel index 5, counted from 0: three colours, transparency at 3,
  // Mask at 4, Quick Mask at 5. It moves with the number of channels before it.
  EXPECT_EQ(find_resource(file, 1022)->data, (Bytes{0, 5, 0}));
  const Bytes &names = find_resource(file, 1006)->data;
  EXPECT_EQ(std::string(names.begin(), names.end()), "\x0CTransparency\x04Mask\x0AQuick Mask");
  // Display info: version, the transparency entry, then both extras (masked areas, opacity 50).
  const Bytes &display = find_resource(file, 1077)->data;
  ASSERT_EQ(display.size(), 4U + 3 * 13);
  // An entry has 13 bytes: two for the colour space, eight for the colour, two for the opacity
  // (0x64 is 100) and one for the kind. The second entry therefore starts at 17.
  EXPECT_EQ(Bytes(display.begin() + 4, display.begin() + 17),
            (Bytes{0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x64, 1}));
  EXPECT_EQ(display[17 + 10], 0);
  EXPECT_EQ(display[17 + 11], 50);
  EXPECT_EQ(display[17 + 12], 1);
  EXPECT_EQ(file.image_resources.back().id, 1057);
}

} // namespace

namespace {

TEST(PsdWriteResources, KeptResourcesComeBackUnlessStale) {
  doc::Document document = document_of({}, 2, 2);
  const auto kept = [](std::uint16_t id, std::vector<std::uint8_t> data) {
    return doc::PsdImageResource{id, "", std::make_shared<const std::vector<std::uint8_t>>(data)};
  };
  // Three fates in one list: 4000 is passed through, 2999 depends on the document's clipping path,
  // and 1005 is one the writer makes itself.
  document.metadata.psd_image_resources = {
      kept(4000, {1, 2, 3}), kept(2999, {4, 'C', 'l', 'i', 'p'}), kept(1005, Bytes(16, 0))};
  const auto ids = [](const psd::PsdFile &file) {
    std::vector<std::uint16_t> out;
    for (const psd::ImageResource &resource : file.image_resources)
      out.push_back(resource.id);
    return out;
  };
  // (The empty canvas is transparent, so the channel names come too.) A clipping path name
  // without the clipping path is dropped; our own 1005 replaces the kept one.
  EXPECT_EQ(ids(written_psd(document).file),
            (std::vector<std::uint16_t>{1005, 1037, 1049, 1006, 1045, 1077, 4000, 1057}));
  document.clipping_path = doc::ClippingPath{"Clip", 0};
  EXPECT_EQ(ids(written_psd(document).file),
            (std::vector<std::uint16_t>{1005, 1037, 1049, 1006, 1045, 1077, 4000, 2999, 1057}));
}

} // namespace

namespace {

// The sides are below 30000, so only the amount of data can decide: one RGBA layer has 20000 *
// 20000 * 4 = 1.6 GB before compression, and the merged image comes on top. The estimate is called
// directly, so no file of this size is written.
TEST(PsdSizeEstimate, LargeContentSwitchesToPsb) {
  doc::Document big = document_of({}, 20000, 20000);
  raster::Surface surface =
      raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  raster::fill_rect(surface, {0, 0, 20000, 20000}, std::vector<float>{1, 0, 0, 1});
  big.layers.push_back(doc::new_layer("full", doc::RasterContent{std::move(surface)}));
  EXPECT_TRUE(io::exceeds_psd_size_estimate(big));
  doc::Document small = document_of({}, 1000, 1000);
  small.mode = color::ColorMode::Grayscale;
  EXPECT_FALSE(io::exceeds_psd_size_estimate(small));
}

} // namespace
