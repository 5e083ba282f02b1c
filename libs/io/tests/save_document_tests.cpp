/*
 * Saves small documents through save_document and judges the outcome by the returned bytes, the
 * warnings or the error text. The path's extension picks the format, and options can ask for more,
 * such as PSB lengths or layers in a TIFF. In the format tests the bytes are read back, so that
 * pixels, layers or headers can be compared with what went in. Progress tokens carry a cancel
 * question and a report callback through the save; the cancel test counts the questions of one
 * full save so that it can stop another at the last one.
 */
#include "io/save_document.hpp"

#include "io/openraster_read.hpp"
#include "ora_test_support.hpp"

#include "codecs/decode.hpp"
#include "format/open_bundle.hpp"
#include "format/zip_reader.hpp"
#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using ora_test::document_of;
using ora_test::solid_layer;
using testing_support::HasErrorText;
using testing_support::HasValue;

// A 4 x 3 RGB document, one half-covering red layer over one opaque blue layer.
doc::Document two_layer_document() {
  // Layers are listed bottom first, so Red lies over the left two columns of Blue and the flat
  // image is opaque throughout.
  return document_of({solid_layer("Blue", {0, 0, 4, 3}, {0, 0, 255, 255}),
                      solid_layer("Red", {0, 0, 2, 3}, {255, 0, 0, 255})},
                     4, 3);
}

TEST(SaveExtension, IsTheTextAfterTheLastDotOrSeparatorLowerCased) {
  // The last dot, slash or backslash counts, whichever comes later, so a file name without a dot
  // is its own extension, and a trailing separator gives an empty one. Lower-casing touches ASCII
  // letters only: JPÉG keeps its É.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"out.png", "png"},           {"dir/Pic.PSB", "psb"},
      {"C:\\art\\scan.TiF", "tif"}, {"a.tar.gz", "gz"},
      {"notes/Readme", "readme"},   {"Readme", "readme"},
      {"out.velmar/", ""},          {"out\\", ""},
      {"dir.d/.hidden", "hidden"},  {"photo.JPÉG", "jpÉg"},
  };
  for (const auto &[path, extension] : cases)
    EXPECT_EQ(io::save_extension(path), extension) << path;
}

TEST(SaveDocument, RefusesImportOnlyPdfAndUnknownTargetsWithTheirTexts) {
  const std::string affinity = "unsupported: Affinity export is not implemented; save a new PSD, "
                               "PNG or .velmar copy";
  const std::string krita = "unsupported: Krita files are import-only; save as .ora to open the "
                            "layers in Krita, or .velmar to keep everything";
  const std::string pdn =
      "unsupported: PDN is import-only; save as .velmar to preserve all layers and blend modes";
  // An unknown target is named by its whole path, not its extension, while known formats that
  // can't be saved get a text of their own.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x.af", affinity},
      {"x.AFPHOTO", affinity},
      {"x.afpub", affinity},
      {"x.afdesign", affinity},
      {"x.KRA", krita},
      {"dir/x.krz", krita},
      {"x.pdn", pdn},
      {"x.pdf", "unsupported: PDF export is not part of this build yet"},
      {"notes/Readme", "unknown file format: notes/Readme"},
      {"out/", "unknown file format: out/"},
      {"picture.xyz", "unknown file format: picture.xyz"},
  };
  const doc::Document document = two_layer_document();
  for (const auto &[path, text] : cases)
    EXPECT_THAT(io::save_document(document, path, {}), HasErrorText(text)) << path;
}

// The number of cancel checks a save asks, so that a later test can answer true at the last.
int cancel_checks_of(const doc::Document &document, const std::string &path) {
  int asked = 0;
  // The comma counts the question and then answers false, so the save runs to its end and the
  // total is that of a complete save.
  io::ProgressToken counting{[&] { return ++asked, false; }, {}};
  EXPECT_THAT(io::save_document(document, path, {}, counting), HasValue());
  return asked;
}

TEST(SaveDocument, ACancelOnEntryOrAfterASuccessfulRouteGivesNoBytes) {
  const doc::Document document = two_layer_document();
  for (const std::string path : {"out.png", "out.ora", "out.velmar", "out.tif", "out.psd"}) {
    SCOPED_TRACE(path);
    std::vector<float> reports;
    const io::ProgressToken at_once{[] { return true; }, [&](float f) { reports.push_back(f); }};
    EXPECT_THAT(io::save_document(document, path, {}, at_once), HasErrorText("cancelled"));
    EXPECT_TRUE(reports.empty());

    // This depends on two saves of the same document asking the same number of times.
    const int last = cancel_checks_of(document, path);
    // With only one question the last would be the one on entry, and the second half would repeat
    // the first.
    ASSERT_GE(last, 2);
    int asked = 0;
    // True at that one question only. The save must still give the cancel error and leave out the
    // final 1, though earlier steps may have reported.
    const io::ProgressToken at_the_end{[&] { return ++asked == last; },
                                       [&](float f) { reports.push_back(f); }};
    EXPECT_THAT(io::save_document(document, path, {}, at_the_end), HasErrorText("cancelled"));
    EXPECT_THAT(reports, ::testing::Not(::testing::Contains(1.0F)));
  }
}

TEST(SaveDocument, ASuccessfulSaveEndsWithOneReportOfOne) {
  const doc::Document document = two_layer_document();
  std::vector<float> reports;
  const io::ProgressToken token{{}, [&](float f) { reports.push_back(f); }};
  ASSERT_THAT(io::save_document(document, "dir/copy.velmar", {}, token), HasValue());
  EXPECT_EQ(reports, (std::vector<float>{0.15F, 0.4F, 1.0F}));
  reports.clear();
  ASSERT_THAT(io::save_document(document, "copy.png", {}, token), HasValue());
  EXPECT_EQ(reports, std::vector<float>{1.0F});
}

TEST(ProgressToken, ASubRangeClampsAndDropsWhatIsNotANumber) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> reports;
  const io::ProgressToken token{{}, [&](float f) { reports.push_back(f); }};
  // Maps f to 0.2 + f * 0.4 after clamping f to 0..1: 0.5 gives 0.4, 7 and infinity give 0.6, -1
  // and minus infinity give 0.2. NaN is dropped, so eight calls make seven reports.
  const io::ProgressToken part = token.sub_range(0.2F, 0.6F);
  for (const float f : {-1.0F, 0.0F, 0.5F, 1.0F, 7.0F, kNaN, kInf, -kInf})
    part.progress(f);
  using ::testing::FloatEq;
  EXPECT_THAT(reports,
              ::testing::ElementsAre(FloatEq(0.2F), FloatEq(0.2F), FloatEq(0.4F), FloatEq(0.6F),
                                     FloatEq(0.6F), FloatEq(0.6F), FloatEq(0.2F)));

  reports.clear();
  // 0.5 + 1 * 1.5 = 2, which is clamped to 1.
  token.sub_range(0.5F, 2.0F).progress(1.0F); // the range itself passes 1
  token.sub_range(0.0F, kInf).progress(0.5F); // an infinite result is not reported
  // Here 1.5 is clamped to 1 and -0.5 to 0, but infinity is dropped, unlike in the sub-range,
  // which clamps its input before scaling.
  for (const float f : {kNaN, 1.5F, -0.5F, kInf})
    token.report(f);
  EXPECT_EQ(reports, (std::vector<float>{1.0F, 1.0F, 0.0F}));
  EXPECT_FALSE(io::ProgressToken{}.sub_range(0, 1).progress);
}

TEST(SaveDocument, APngRoundTripKeepsThePixelsAndDropsAlphaWhenOpaque) {
  auto saved = io::save_document(two_layer_document(), "C:\\out\\Flat.PNG", {});
  ASSERT_THAT(saved, HasValue());
  auto decoded = codecs::decode_image(saved->bytes, codecs::ImageFormat::Png, {});
  ASSERT_THAT(decoded, HasValue());
  EXPECT_EQ(decoded->layout, codecs::ChannelLayout::Rgb);
  // Three samples per pixel: the flat image is opaque, so the alpha channel is left out. The first
  // row is 4 * 3 = 12 samples, two red pixels and two blue.
  ASSERT_EQ(decoded->samples.size(), 4U * 3U * 3U);
  const std::vector<std::uint8_t> first_row(decoded->samples.begin(),
                                            decoded->samples.begin() + 12);
  EXPECT_EQ(first_row, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255}));
}

TEST(SaveDocument, AVelmarRoundTripKeepsTheLayersUnderTheTargetsName) {
  auto saved = io::save_document(two_layer_document(), "/tmp/some dir/Kept.velmar", {});
  ASSERT_THAT(saved, HasValue());
  EXPECT_TRUE(saved->warnings.empty());
  auto archive = format::zip_bundle_reader(saved->bytes);
  ASSERT_TRUE(archive.has_value());
  auto reopened = format::bundle_to_document(*archive);
  ASSERT_THAT(reopened, HasValue());
  // The document takes the target's file name, extension included and folders left out.
  EXPECT_EQ(reopened->name, "Kept.velmar");
  ASSERT_EQ(reopened->layers.size(), 2U);
  EXPECT_EQ(reopened->layers[1].name, "Red");
  const auto &red = std::get<doc::RasterContent>(reopened->layers[1].content).surface;
  EXPECT_EQ(raster::read_rect_bytes(red, {1, 1, 2, 2}),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

TEST(SaveDocument, ABareFormatNameLeavesTheBundleItsDocumentsName) {
  doc::Document document = two_layer_document();
  document.name = "Poster.psd";
  // A path that is only the format name, in either case, names no file, so the document's own name
  // stays. With a folder before it the same word counts as a file name.
  const std::pair<const char *, const char *> cases[] = {
      {"velmar", "Poster.psd"},
      {"VELMAR", "Poster.psd"},
      {"Sale.velmar", "Sale.velmar"},
      {"out/velmar", "velmar"},
  };
  for (const auto &[path, name] : cases) {
    auto saved = io::save_document(document, path, {});
    ASSERT_THAT(saved, HasValue()) << path;
    auto archive = format::zip_bundle_reader(saved->bytes);
    ASSERT_TRUE(archive.has_value()) << path;
    auto reopened = format::bundle_to_document(*archive);
    ASSERT_THAT(reopened, HasValue()) << path;
    EXPECT_EQ(reopened->name, name) << path;
  }
}

TEST(SaveDocument, OpenRasterTargetsKeepTheLayers) {
  auto saved = io::save_document(two_layer_document(), "out.ORA", {});
  ASSERT_THAT(saved, HasValue());
  auto reopened = io::read_openraster("out.ora", saved->bytes);
  ASSERT_THAT(reopened, HasValue());
  ASSERT_EQ(reopened->document.layers.size(), 2U);
  EXPECT_EQ(reopened->document.layers[0].name, "Blue");

  doc::Document lab = two_layer_document();
  lab.mode = color::ColorMode::Lab;
  EXPECT_THAT(io::save_document(lab, "out.ora", {}),
              HasErrorText("unsupported: OpenRaster holds RGB layers; convert the document to "
                           "RGB or Grayscale first"));
}

// The PSD file's version field: 1 for PSD, 2 for PSB.
int psd_version(const std::vector<std::uint8_t> &bytes) {
  // Too few bytes or another signature give 0, which matches neither version.
  if (bytes.size() < 6 || std::string(bytes.begin(), bytes.begin() + 4) != "8BPS")
    return 0;
  return bytes[4] << 8 | bytes[5];
}

TEST(SaveDocument, PsdAndPsbTargetsFollowTheExtensionOrForceLarge) {
  io::SaveOptions large;
  large.force_large = true;
  const struct {
    const char *path;
    bool force_large;
    int version;
  } cases[] = {{"out.psd", false, 1},
               {"out.PSD", true, 2},
               {"out.psb", false, 2},
               {"dir/OUT.PSB", false, 2}};
  doc::Document document = two_layer_document();
  // Text metadata has no place in either format, so it makes sure there is a warning to find and
  // shows that the writer's warnings reach the caller.
  document.metadata.text.emplace_back("Comment", "kept here only");
  for (const auto &c : cases) {
    auto saved = io::save_document(document, c.path, c.force_large ? large : io::SaveOptions{});
    ASSERT_THAT(saved, HasValue()) << c.path;
    EXPECT_EQ(psd_version(saved->bytes), c.version) << c.path;
    EXPECT_THAT(saved->warnings,
                ::testing::Contains(
                    "free-form text metadata is not supported by PSD/PSB; it will be dropped"));
  }
}

// The Photoshop layer data a TIFF carries, read back by the TIFF decoder; empty when none.
std::string tiff_layer_data_header(const std::vector<std::uint8_t> &bytes) {
  auto decoded = codecs::decode_image(bytes, codecs::ImageFormat::Tiff, {});
  if (!decoded || !decoded->metadata.photoshop_layer_data)
    return {};
  const auto &data = *decoded->metadata.photoshop_layer_data;
  // 35 is the length of both headers the tests expect; shorter data is taken whole rather than
  // read past its end.
  return std::string(data.begin(), data.begin() + std::min<std::size_t>(35, data.size()));
}

// Whether a TIFF keeps its layers: only asked for, of a document with layers worth keeping.
TEST(SaveDocument, TiffTargetsKeepTheLayersOnlyWhenAskedAndAble) {
  const std::string psd_lengths = "Adobe Photoshop Document Data Block";
  io::SaveOptions layered;
  layered.tiff_layers = true;
  doc::Document lab = two_layer_document();
  lab.mode = color::ColorMode::Lab;
  // One opaque layer over the whole canvas with locked transparency: a flat image already shows it
  // in full, so the save goes flat even when layers are asked for, and without a warning. Lab is
  // also saved flat, but there layers are lost and a warning says so.
  doc::Document locked = document_of({solid_layer("Only", {0, 0, 4, 3}, {9, 9, 9, 255})}, 4, 3);
  locked.layers[0].locks.transparency = true;

  auto flat = io::save_document(two_layer_document(), "out.tif", {});
  ASSERT_THAT(flat, HasValue());
  EXPECT_EQ(tiff_layer_data_header(flat->bytes), "");
  auto asked = io::save_document(two_layer_document(), "out.TIFF", layered);
  ASSERT_THAT(asked, HasValue());
  EXPECT_EQ(tiff_layer_data_header(asked->bytes), psd_lengths);
  auto of_lab = io::save_document(lab, "out.tif", layered);
  ASSERT_THAT(of_lab, HasValue());
  ASSERT_FALSE(of_lab->warnings.empty());
  EXPECT_EQ(of_lab->warnings.back(),
            "Lab documents are saved as a flat TIFF: their layers are not kept");
  EXPECT_EQ(tiff_layer_data_header(of_lab->bytes), "");
  auto of_locked = io::save_document(locked, "out.tif", layered);
  ASSERT_THAT(of_locked, HasValue());
  EXPECT_TRUE(of_locked->warnings.empty());
  EXPECT_EQ(tiff_layer_data_header(of_locked->bytes), "");
}

// A layer of one colour over `rect` in the document's own format.
doc::Layer filled_layer(const doc::Document &document, std::string name, const geom::IntRect &rect,
                        std::vector<float> samples) {
  // The surface takes the document's format plus alpha, so samples needs one value per colour
  // channel and then alpha: five for CMYK.
  raster::Surface surface = raster::new_surface({document.mode, document.depth, true});
  raster::fill_rect(surface, rect, samples);
  return doc::new_layer(std::move(name), doc::RasterContent{std::move(surface)});
}

TEST(SaveDocument, ALayeredCmykTiffStoresInkUninverted) {
  doc::Document cmyk =
      doc::new_document("ink", 4, 3, color::ColorMode::Cmyk, color::SampleFormat::U8);
  cmyk.layers.push_back(filled_layer(cmyk, "Paper", {0, 0, 4, 3}, {0, 0, 0, 0, 1}));
  cmyk.layers.push_back(filled_layer(cmyk, "Cyan", {0, 0, 1, 1}, {1, 0, 0, 0, 1}));
  io::SaveOptions layered;
  layered.tiff_layers = true;
  auto saved = io::save_document(cmyk, "ink.tif", layered);
  ASSERT_THAT(saved, HasValue());
  auto decoded = codecs::decode_image(saved->bytes, codecs::ImageFormat::Tiff, {});
  ASSERT_THAT(decoded, HasValue());
  ASSERT_TRUE(decoded->metadata.photoshop_layer_data.has_value());
  ASSERT_EQ(codecs::color_family(decoded->layout), codecs::ColorFamily::Cmyk);
  // Paper is no ink at all (the merged image inside the layer data holds it as 255s); the cyan
  // pixel, through the composite's colour conversion, is mostly cyan.
  const std::size_t step = codecs::channel_count(decoded->layout);
  const std::vector<std::uint8_t> paper(decoded->samples.begin() + step,
                                        decoded->samples.begin() + step + 4);
  EXPECT_EQ(paper, (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_GT(decoded->samples[0], 128);
  EXPECT_GT(decoded->samples[0], decoded->samples[1]);
}

TEST(SaveDocument, ALayeredTiffCountsTheAlphaChannelsItCannotKeep) {
  doc::Document document = two_layer_document();
  // An empty layer on top keeps two layers in the document after the blue one is removed, so there
  // are still layers worth writing.
  document.layers.push_back(solid_layer("Hole", {0, 0, 1, 1}, {0, 0, 0, 0}));
  // Nothing covers the right half any more, so the one extra channel goes to transparency and both
  // named channels are counted as lost.
  document.layers.erase(document.layers.begin()); // the blue background: now transparent
  for (const char *name : {"Alpha 1", "Alpha 2"})
    document.channels.push_back(doc::Channel{
        name,
        raster::new_surface({color::ColorMode::Grayscale, color::SampleFormat::U8, false}),
        std::nullopt,
        {},
        0.5F,
        {}});
  io::SaveOptions layered;
  layered.tiff_layers = true;
  auto saved = io::save_document(document, "alpha.tif", layered);
  ASSERT_THAT(saved, HasValue());
  EXPECT_THAT(saved->warnings,
              ::testing::Contains(
                  "2 alpha channel(s) are not written to TIFF (one transparency channel only)"));
}

// A side above 30000 pixels takes PSB-sized lengths from the start, without the 4 GB warning.
TEST(SaveDocument, AWideLayeredTiffUsesPsbLengthsFromTheStart) {
  io::SaveOptions layered;
  layered.tiff_layers = true;
  // Two rows keep the image small while its width passes the limit; the second layer gives the
  // file layers worth keeping.
  const doc::Document wide = document_of({solid_layer("A", {0, 0, 40000, 2}, {1, 2, 3, 255}),
                                          solid_layer("B", {0, 0, 10, 2}, {4, 5, 6, 128})},
                                         40000, 2);
  auto saved = io::save_document(wide, "wide.tif", layered);
  ASSERT_THAT(saved, HasValue());
  EXPECT_EQ(tiff_layer_data_header(saved->bytes), "Adobe Photoshop Document Data V0002");
  EXPECT_THAT(saved->warnings, ::testing::Not(::testing::Contains(::testing::HasSubstr("4 GB"))));
}

TEST(SaveDocument, AFormatThatCannotTakeTheImageRefusesWithTheCodecsText) {
  // 300 pixels is wider than the 256 an ICO image can have.
  doc::Document wide = document_of({solid_layer("Wide", {0, 0, 300, 1}, {1, 2, 3, 255})}, 300, 1);
  auto saved = io::save_document(wide, "out.ico", {});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind, io::IoError::Kind::Unsupported);
  // For this kind of error the text is passed on as it is, without the path.
  EXPECT_EQ(io::save_error_text(saved.error(), "out.ico"), saved.error().text);
}

} // namespace
