/*
 * Opens documents held as byte buffers and checks which reader takes them, what comes out, and how
 * progress and cancel behave. A small green document is saved in the format its path names, then
 * opened under a path that may disagree with the bytes. The reader that ran is read back from
 * names in the resulting document, since the result is not asked for it directly. The cancel test
 * needs its runs in order: the second counts how often the open asks, and the third cancels at
 * that count.
 */
#include "io/open_document.hpp"

#include "io/save_document.hpp"
#include "ora_test_support.hpp"

#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing_support::HasErrorText;
using testing_support::HasValue;

// A 3 x 2 opaque document of one green layer named "Green", saved in the given format.
std::vector<std::uint8_t> saved_as(const std::string &path) {
  doc::Document document =
      ora_test::document_of({ora_test::solid_layer("Green", {0, 0, 3, 2}, {0, 255, 0, 255})}, 3, 2);
  auto saved = io::save_document(document, path, {});
  EXPECT_THAT(saved, HasValue()) << path;
  // A failed save has already marked the test as failed; the empty vector lets the caller go on
  // without dereferencing an error.
  return saved ? saved->bytes : std::vector<std::uint8_t>{};
}

// The route an open took, told by what it gives: a bundle keeps the name it was saved under,
// OpenRaster and the flat route take the path, and only OpenRaster keeps the layer's own name.
std::string route_of(const io::OpenResult &opened) {
  // No case opens under the path x.velmar itself, so this name can only have come from inside the
  // bytes.
  if (opened.document.name == "x.velmar")
    return "bundle";
  if (!opened.document.layers.empty() && opened.document.layers[0].name == "Green")
    return "ora";
  return "flat";
}

TEST(OpenDocument, ChoosesTheReaderByExtensionThenByContent) {
  const auto bundle_bytes = saved_as("x.velmar");
  const auto ora = saved_as("x.ora");
  const auto png = saved_as("x.png");
  ASSERT_FALSE(bundle_bytes.empty());
  // Content beats a wrong extension: bundle bytes named renamed.png still take the bundle route.
  // Extensions match in either case, and neither a folder called dir.velmar nor a bare .velmar
  // file name turns PNG bytes into a bundle.
  const std::vector<std::tuple<std::string, std::vector<std::uint8_t>, std::string>> cases = {
      {"picture.VELMAR", bundle_bytes, "bundle"},
      {"renamed.png", bundle_bytes, "bundle"},
      {"layers.zip", ora, "ora"},
      {"dir/layers.ORA", ora, "ora"},
      {"photo.kra", png, "flat"},
      {"dir.velmar/.velmar", png, "flat"},
  };
  for (const auto &[path, bytes, route] : cases) {
    auto opened = io::open_document(path, bytes, 100);
    ASSERT_THAT(opened, HasValue()) << path;
    EXPECT_EQ(route_of(*opened), route) << path;
    EXPECT_FALSE(opened->import_only) << path;
  }
  // Three bytes match no known content, so the extension alone decides which reader complains, and
  // the message prefix tells which one did.
  EXPECT_THAT(io::open_document("tiny.ora", std::vector<std::uint8_t>{1, 2, 3}, 100),
              testing_support::HasErrorContaining("OpenRaster: "));
  EXPECT_THAT(io::open_document("tiny.velmar", std::vector<std::uint8_t>{1, 2, 3}, 100),
              testing_support::HasErrorContaining("velmar: "));
  EXPECT_THAT(io::open_document("tiny.png", std::vector<std::uint8_t>{1, 2, 3}, 100),
              HasErrorText("codec: unrecognized image format"));
}

TEST(OpenDocument, AFlatImageOpensAsItsBackgroundLayer) {
  // The path becomes the name whole, with its backslashes; it is not cut down to green.png.
  auto opened = io::open_document("C:\\in\\green.png", saved_as("green.png"), 100);
  ASSERT_THAT(opened, HasValue());
  EXPECT_EQ(opened->document.name, "C:\\in\\green.png");
  ASSERT_EQ(opened->document.layers.size(), 1u);
  const doc::Layer &layer = opened->document.layers[0];
  EXPECT_EQ(layer.name, "Background");
  EXPECT_TRUE(layer.locks.transparency && layer.locks.position);
  // Rectangles are left, top, right, bottom with the last two exclusive, so {2, 1, 3, 2} is the
  // single bottom-right pixel of the 3 x 2 image.
  const auto &surface = std::get<doc::RasterContent>(layer.content).surface;
  EXPECT_EQ(raster::read_rect_bytes(surface, {2, 1, 3, 2}),
            (std::vector<std::uint8_t>{0, 255, 0, 255}));
}

TEST(OpenDocument, AnOpenRasterOpenReportsItsLayerImagesReadThenTheEnd) {
  std::vector<float> reports;
  const io::ProgressToken token{{}, [&](float f) { reports.push_back(f); }};
  ASSERT_THAT(io::open_document("x.ora", saved_as("x.ora"), 100, token), HasValue());
  EXPECT_EQ(reports, (std::vector<float>{0.8F, 1.0F}));
}

TEST(OpenDocument, ACancelBeforeOrAfterTheReaderGivesNoDocument) {
  const auto png = saved_as("x.png");
  std::vector<float> reports;
  const auto sink = [&](float f) { reports.push_back(f); };
  EXPECT_THAT(io::open_document("x.png", png, 100, {[] { return true; }, sink}),
              HasErrorText("cancelled"));
  EXPECT_TRUE(reports.empty());

  int asked = 0;
  // The comma operator counts the question and then answers false, so this run finishes and leaves
  // the number of questions in asked.
  ASSERT_THAT(io::open_document("x.png", png, 100, {[&] { return ++asked, false; }, sink}),
              HasValue());
  EXPECT_EQ(reports.back(), 1.0F);
  EXPECT_EQ(std::count(reports.begin(), reports.end(), 1.0F), 1);
  const int last = asked;
  asked = 0;
  reports.clear();
  // Answers true at the last question alone. If the full run asked five times, this one is
  // cancelled at the fifth, after the reader's work, and 1.0 must not have been reported by then.
  EXPECT_THAT(io::open_document("x.png", png, 100, {[&] { return ++asked == last; }, sink}),
              HasErrorText("cancelled"));
  EXPECT_THAT(reports, ::testing::Not(::testing::Contains(1.0F)));
}

} // namespace
