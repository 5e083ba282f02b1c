// Placing files: PNGs written by our own codecs at test time, placed through "file.placeEmbedded"
// on the real catalogue and through engine::place_file with the bytes in memory.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/file_names.hpp"
#include "engine/place_file.hpp"
#include "engine/undo.hpp"

#include "support/expected_matchers.hpp"

#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// A solid opaque PNG of the given size, red by default.
doc::SharedBytes place_png(std::uint32_t width, std::uint32_t height,
                           std::array<std::uint8_t, 4> rgba = {255, 0, 0, 255}) {
  // Samples are interleaved, four bytes per pixel in row order, to match the Rgba layout passed
  // below; a 2 × 1 image gives 8 bytes. The product is computed in std::size_t so that it cannot
  // wrap at 32 bits.
  std::vector<std::uint8_t> samples;
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
    samples.insert(samples.end(), rgba.begin(), rgba.end());
  auto image = codecs::new_flat_image(width, height, codecs::ChannelLayout::Rgba,
                                      {codecs::SampleType::U8, std::move(samples)});
  auto bytes = codecs::save_image(*image, codecs::ImageFormat::Png, codecs::SaveOptions{});
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
}

// One engine with one open document, 100 × 100 unless a test asks for another size. Placement
// works on the active document, so the constructor has to add one before place_file can succeed.
struct PlaceSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  explicit PlaceSession(std::uint32_t width = 100, std::uint32_t height = 100) {
    engine::add_document(engine, engine_test::small_document(width, height));
  }
  // Looks up the active entry on each call, so it follows a newly added document or an undo. A
  // reference kept from an earlier call still refers to the state that was current then.
  const doc::Document &document() const { return *engine::active_entry(engine)->state; }
};

// One row of the sizing table. The scale is a percentage, and the bounds are left, top, right and
// bottom in document pixels. They may lie outside the canvas, as they do for a file placed larger
// than the document.
struct PlaceCase {
  const char *what;
  std::uint32_t width, height;
  json params;
  double scale;
  std::array<double, 4> bounds;
};

// Fitting shrinks a file by its tighter side and does not enlarge it: 400 × 300 on a 100 × 100
// canvas gives min(100/400, 100/300) = 25 %, so 100 × 75 pixels. An explicit numeric scale wins
// over "fit", while a scale given as text is ignored and the default fit applies.
TEST(PlaceFile, SizesAndCentresThePlacedCanvas) {
  // The top left corner is rounded to whole pixels, halves away from zero, and the scaled size is
  // then added without rounding. For 100 × 75 pixels the top is 50 - 37.5 = 12.5, which becomes
  // 13, and the bottom is 13 + 75 = 88. With the scale floored at 0.01 %, a width of 20 becomes
  // 0.002: the left edge 49.999 rounds to 50 and the right edge is 50.002. In a two-part centre, a
  // coordinate that is not a number falls back to the middle of the canvas on that axis alone.
  const PlaceCase cases[] = {
      {"larger, fitted", 400, 300, {{"fit", true}}, 25, {0, 13, 100, 88}},
      {"larger, not fitted", 400, 300, {{"fit", false}}, 100, {-150, -100, 250, 200}},
      {"default fits a larger file", 400, 300, json::object(), 25, {0, 13, 100, 88}},
      {"wider only, fitted by width", 200, 50, {{"fit", true}}, 50, {0, 38, 100, 63}},
      {"smaller never enlarged", 20, 10, {{"fit", true}}, 100, {40, 45, 60, 55}},
      {"canvas size kept", 100, 100, {{"fit", true}}, 100, {0, 0, 100, 100}},
      {"explicit scale beats fit",
       400,
       300,
       {{"scale", 50}, {"fit", true}},
       50,
       {-50, -25, 150, 125}},
      {"scale floored", 20, 10, {{"scale", -10}}, 0.01, {50, 50, 50.002, 50.001}},
      {"scale as text ignored", 400, 300, {{"scale", "50"}}, 25, {0, 13, 100, 88}},
      {"odd width rounds away from zero", 51, 10, json::object(), 100, {25, 45, 76, 55}},
      {"centre at the origin", 20, 10, {{"center", {0, 0}}}, 100, {-10, -5, 10, 5}},
      {"one coordinate of the centre", 20, 10, {{"center", {10, "x"}}}, 100, {0, 45, 20, 55}},
      {"centre of three ignored", 20, 10, {{"center", {1, 2, 3}}}, 100, {40, 45, 60, 55}},
  };
  for (const PlaceCase &c : cases) {
    // A new session per row keeps the layers placed by earlier rows out of the result.
    PlaceSession s;
    auto placed = engine::place_file(s.engine, "art.png", place_png(c.width, c.height),
                                     std::nullopt, c.params);
    // The checks below dereference the result, so a failed placement has to end the test here.
    ASSERT_THAT(placed, HasValue()) << c.what;
    EXPECT_NEAR((*placed)["scale"].get<double>(), c.scale, 1e-9) << c.what;
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_NEAR((*placed)["bounds"][i].get<double>(), c.bounds[i], 1e-9) << c.what << " " << i;
  }
}

// Follows one placement from the file to the layer stack, the active layer, the cached pixels and
// the history. The 2 × 1 image on an 8 × 8 canvas is centred at (4, 4): its left edge is 4 - 1 = 3
// and its top is 4 - 0.5 = 3.5, rounded to 4.
TEST(PlaceFile, EmbedsASmartObjectAboveTheActiveLayer) {
  PlaceSession s(8, 8);
  const doc::SharedBytes bytes = place_png(2, 1);
  auto placed = engine::place_file(s.engine, "folder/red.png", bytes, std::nullopt, json::object());
  ASSERT_THAT(placed, HasValue());
  EXPECT_EQ((*placed)["smartObject"], true);
  const doc::Document &document = s.document();
  ASSERT_EQ(document.layers.size(), 2u);
  const doc::Layer &layer = document.layers[1];
  EXPECT_EQ((*placed)["layer"], layer.id);
  EXPECT_EQ(engine::active_entry(s.engine)->active_layer, layer.id);
  // The layer takes its name from the file without folder and extension, whereas the embedded
  // source keeps the extension and drops just the folder.
  EXPECT_EQ(layer.name, "red");
  const auto *smart = std::get_if<doc::SmartContent>(&layer.content);
  ASSERT_NE(smart, nullptr);
  const auto &source = std::get<doc::EmbeddedSource>(smart->source);
  EXPECT_EQ(source.file_name, "red.png");
  EXPECT_EQ(source.bytes, bytes); // handed over, not copied
  // The first four numbers are the identity, as the scale is 100 %, and the last two are the
  // rounded origin (3, 4).
  EXPECT_EQ(smart->transform.m, (std::array<double, 6>{1, 0, 0, 1, 3, 4}));
  ASSERT_TRUE(smart->cache.has_value());
  std::vector<float> pixel(4);
  // The image covers columns 3 and 4 of row 4. The first read lands on its left pixel, and the
  // second, at column 5, is just past its right edge and must be transparent.
  raster::read_pixel_f32(*smart->cache, 3, 4, pixel);
  EXPECT_EQ(pixel, (std::vector<float>{1, 0, 0, 1}));
  raster::read_pixel_f32(*smart->cache, 5, 4, pixel);
  EXPECT_EQ(pixel[3], 0);
  EXPECT_EQ(engine::active_entry(s.engine)->history.current_name, "Place Embedded");
  // A single undo has to remove the layer, so placing counts as one history step. The document is
  // fetched again because the reference above was taken before the undo.
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.document().layers.size(), 1u);
}

// With "smartObject" off, the decoded pixels go straight into a raster layer. A 2 × 2 image
// centred on 8 × 8 starts at 4 - 1 = 3 on both axes, so (3, 3) is its first pixel.
TEST(PlaceFile, PlainPixelsWhenNotASmartObject) {
  PlaceSession s(8, 8);
  auto placed = engine::place_file(s.engine, "red.png", place_png(2, 2), std::nullopt,
                                   {{"smartObject", false}});
  ASSERT_THAT(placed, HasValue());
  EXPECT_EQ((*placed)["smartObject"], false);
  const doc::Layer &layer = s.document().layers.back();
  ASSERT_TRUE(std::holds_alternative<doc::RasterContent>(layer.content));
  std::vector<float> pixel(4);
  raster::read_pixel_f32(engine_test::surface_of(layer), 3, 3, pixel);
  EXPECT_EQ(pixel, (std::vector<float>{1, 0, 0, 1}));
}

// A red RGBA file placed in a Bitmap document becomes a Grayscale layer with alpha: the layer
// format follows the kind of document, not the colours of the file, and is not itself Bitmap.
TEST(PlaceFile, GrayscaleDocumentsTakeGreyPixels) {
  PlaceSession s(8, 8);
  doc::Document grey = s.document();
  grey.mode = color::ColorMode::Bitmap;
  // The added copy becomes the active document, so the placement below goes there and not into the
  // session's first document.
  engine::add_document(s.engine, std::move(grey));
  auto placed = engine::place_file(s.engine, "red.png", place_png(2, 2), std::nullopt,
                                   {{"smartObject", false}});
  ASSERT_THAT(placed, HasValue());
  const auto &format = engine_test::surface_of(s.document().layers.back()).format;
  EXPECT_EQ(format.mode, color::ColorMode::Grayscale);
  EXPECT_TRUE(format.alpha);
}

// Covers bytes that cannot be decoded, a result that is too large and an engine without a
// document. After the first failure the history is still at "Open", which shows that no undo step
// was recorded.
TEST(PlaceFile, FailuresLeaveTheDocumentAlone) {
  PlaceSession s;
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(16, 0x42);
  auto placed = engine::place_file(s.engine, "junk.png", bytes, std::nullopt, json::object());
  ASSERT_FALSE(placed);
  EXPECT_TRUE(placed.error().display().starts_with("junk.png: ")) << placed.error().display();
  EXPECT_EQ(s.document().layers.size(), 1u);
  EXPECT_EQ(engine::active_entry(s.engine)->history.current_name, "Open");

  // The scale is a percentage, so 1e7 multiplies by 100000 and 4 × 2 becomes 400000 × 200000. The
  // width alone is over the limit of 300000, and that is enough to refuse the file.
  EXPECT_THAT(
      engine::place_file(s.engine, "a.png", place_png(4, 2), std::nullopt, {{"scale", 1e7}}),
      HasErrorText("the scaled image would be 400000 × 200000 pixels; the limit is "
                   "300000 pixels per side"));
  EXPECT_EQ(s.document().layers.size(), 1u);

  // The PNG here is valid, so the error can come only from the lack of a document.
  engine::Engine empty = engine::engine_new(engine::command_catalogue());
  EXPECT_THAT(engine::place_file(empty, "a.png", place_png(1, 1), std::nullopt, json::object()),
              HasErrorText("no active document"));
}

// Runs the command from a path on disk through decoding to the new layer, then checks that
// parameter errors and file system errors have different messages.
TEST(PlaceEmbeddedCommand, ReadsThePathAndRefusesBadOnes) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("place-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "logo.png").string();
  {
    const doc::SharedBytes bytes = place_png(4, 4);
    // The stream is a temporary that is flushed and closed at the end of the statement, so the
    // file is complete before the command reads it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes->data()), std::streamsize(bytes->size()));
  }
  PlaceSession s;
  auto placed = engine::run_command(s.engine, "file.placeEmbedded", {{"path", file}});
  ASSERT_THAT(placed, HasValue());
  EXPECT_EQ(placed->value.json()["scale"], 100.0);
  EXPECT_EQ(s.document().layers.back().name, "logo");

  const std::string missing = (dir / "missing.png").string();
  // An absent path, an empty one and one that is not text share a single message, and the command
  // reports it without touching the disk.
  for (const json &params : {json::object(), json{{"path", ""}}, json{{"path", 7}}})
    EXPECT_THAT(engine::run_command(s.engine, "file.placeEmbedded", params),
                HasErrorText("invalid parameters for `file.placeEmbedded`: missing \"path\""))
        << params;
  EXPECT_THAT(engine::run_command(s.engine, "file.placeEmbedded", {{"path", missing}}),
              HasErrorText(missing + ": No such file or directory"));
  EXPECT_THAT(engine::run_command(s.engine, "file.placeEmbedded", {{"path", dir.string()}}),
              HasErrorText(dir.string() + ": Is a directory"));
  std::filesystem::remove_all(dir);
}

// A linked placement stores where the file is, so a relative path must be made absolute at that
// time; otherwise the link would change its meaning with the working directory.
TEST(PlaceLinkedCommand, RecordsTheAbsolutePathInsteadOfTheBytes) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("place-linked-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    const doc::SharedBytes bytes = place_png(4, 4);
    std::ofstream(dir / "logo.png", std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes->data()), std::streamsize(bytes->size()));
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  // The working directory belongs to the whole process. It is changed so that the bare name
  // "logo.png" resolves, and it is put back before the first assertion, because a failed ASSERT
  // leaves the test and would pass the changed directory on to later tests.
  std::filesystem::current_path(dir);
  PlaceSession s;
  auto placed = engine::run_command(s.engine, "file.placeLinked",
                                    {{"path", "logo.png"}, {"smartObject", false}});
  std::filesystem::current_path(previous);
  ASSERT_THAT(placed, HasValue());
  EXPECT_EQ(placed->value.json()["smartObject"], true); // a link is always a smart object
  const auto &smart = std::get<doc::SmartContent>(s.document().layers.back().content);
  EXPECT_EQ(std::get<doc::LinkedSource>(smart.source).path, (dir / "logo.png").string());
  EXPECT_EQ(engine::active_entry(s.engine)->history.current_name, "Place Linked");
  EXPECT_THAT(engine::run_command(s.engine, "file.placeLinked", json::object()),
              HasErrorText("invalid parameters for `file.placeLinked`: missing \"path\""));
  std::filesystem::remove_all(dir);
}

// Both slash and backslash separate folders, whatever the platform. The stem loses its last
// extension only, so "clip.v1.psd" gives "clip.v1". A leading dot does not start an extension, and
// a dot in a folder name is not taken for one.
TEST(FileNames, StemAndNamePart) {
  const std::pair<const char *, const char *> stems[] = {{"a/b/photo.png", "photo"},
                                                         {"c:\\x\\clip.v1.psd", "clip.v1"},
                                                         {".psd", ".psd"},
                                                         {"noext", "noext"},
                                                         {"dir/", ""},
                                                         {"a.b/c", "c"}};
  for (const auto &[path, stem] : stems)
    EXPECT_EQ(engine::file_stem(path), stem) << path;
  EXPECT_EQ(engine::file_name_part("x/y\\z.png"), "z.png");
  EXPECT_EQ(engine::file_name_part("plain"), "plain");
}

} // namespace
