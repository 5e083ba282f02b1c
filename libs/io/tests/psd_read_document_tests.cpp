// Documents written by our PSD writer and read back by our reader, and hostile or odd files.

#include "io/open_document.hpp"
#include "io/psd_channel_planes.hpp"
#include "io/psd_read_document.hpp"
#include "io/psd_write.hpp"

#include "ora_test_support.hpp"
#include "support/expected_matchers.hpp"

#include "psd/psd_write.hpp"
#include "raster/format_conversion.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <gtest/gtest.h>

namespace {

using ora_test::document_of;
using ora_test::group_of;
using ora_test::solid_layer;
using testing_support::HasValue;

// Saving takes two steps: io::write_psd turns the document into a file model, and
// psd::write_psd_file turns that model into bytes. The tests further down change the model between
// the two.
std::vector<std::uint8_t> psd_bytes_of(const doc::Document &document, bool psb = false) {
  io::PsdWriteOptions options;
  options.large_format = psb;
  auto written = io::write_psd(document, options);
  EXPECT_TRUE(written.has_value());
  auto bytes = psd::write_psd_file(written->file);
  EXPECT_THAT(bytes, HasValue());
  return *bytes;
}

// Goes through io::open_document, the general entry point, with a name whose extension fits the
// form written. The source is only borrowed, so a test can compare the result with it afterwards.
io::OpenResult read_back(const doc::Document &document, bool psb = false) {
  auto opened = io::open_document(psb ? "in.psb" : "in.psd", psd_bytes_of(document, psb), 0);
  EXPECT_THAT(opened, HasValue());
  return std::move(*opened);
}

// Reads the whole canvas and not just the layer's rectangle, so a comparison also catches pixels
// that moved or appeared outside it. The layer must hold raster content, as std::get throws on a
// group.
std::vector<std::uint8_t> canvas_bytes(const doc::Document &document, const doc::Layer &layer) {
  return raster::read_rect_bytes(std::get<doc::RasterContent>(layer.content).surface,
                                 doc::canvas_rect(document));
}

// Sets each attribute to something other than what the helpers leave behind, so a value that was
// dropped on the way cannot pass as a default.
TEST(PsdReadDocument, LayerAttributesAndGroupsSurviveTheTrip) {
  doc::Layer bottom = solid_layer("Bottom", {1, 1, 5, 4}, {255, 0, 0, 255});
  bottom.blend = doc::BlendMode::Multiply;
  // PSD stores opacity as one byte, so a fraction of 255 comes back as the same float; 0.5 would
  // come back as 128/255 and fail the comparison.
  bottom.opacity = 128.0F / 255.0F;
  bottom.fill_opacity = 64.0F / 255.0F;
  bottom.locks.position = true;
  bottom.label = doc::LabelColor::Green;
  // The name is UTF-8 with one two-byte character, which shows that names survive beyond ASCII.
  // Alpha 128 does the same for partly transparent pixels.
  doc::Layer top = solid_layer("T\xC3\xA9te", {0, 0, 2, 2}, {0, 0, 255, 128});
  top.visible = false;
  top.clipped = true;
  top.blend = doc::BlendMode::Screen;
  doc::Layer group = group_of("Group", {std::move(top)});
  group.blend = doc::BlendMode::PassThrough;
  // group_of makes closed groups, so only a flag that was really stored can come back as true.
  std::get<doc::GroupContent>(group.content).expanded = true;
  const doc::Document source = document_of({std::move(bottom), std::move(group)});

  const io::OpenResult opened = read_back(source);
  const doc::Document &read = opened.document;
  EXPECT_EQ(read.size, source.size);
  EXPECT_EQ(read.mode, color::ColorMode::Rgb);
  EXPECT_EQ(read.depth, color::SampleFormat::U8);
  // document_of sets no resolution; 72 is what an untouched document comes back with.
  EXPECT_FLOAT_EQ(read.resolution_dpi, 72.0F);
  // An ASSERT, because the lines below index the list and would read past its end if a layer were
  // lost.
  ASSERT_EQ(read.layers.size(), 2U);
  const doc::Layer &b = read.layers[0];
  EXPECT_EQ(b.name, "Bottom");
  EXPECT_EQ(b.blend, doc::BlendMode::Multiply);
  EXPECT_FLOAT_EQ(b.opacity, 128.0F / 255.0F);
  EXPECT_FLOAT_EQ(b.fill_opacity, 64.0F / 255.0F);
  EXPECT_TRUE(b.locks.position);
  // Only the position lock was set; this catches a reader that mixes up the lock bits.
  EXPECT_FALSE(b.locks.pixels);
  EXPECT_EQ(b.label, doc::LabelColor::Green);
  EXPECT_TRUE(b.visible);
  EXPECT_EQ(canvas_bytes(read, b), canvas_bytes(source, source.layers[0]));

  // Layers are listed bottom first, so the group that was added last is at index 1.
  const doc::Layer &g = read.layers[1];
  EXPECT_EQ(g.name, "Group");
  EXPECT_EQ(g.blend, doc::BlendMode::PassThrough);
  ASSERT_TRUE(std::holds_alternative<doc::GroupContent>(g.content));
  const auto &group_read = std::get<doc::GroupContent>(g.content);
  EXPECT_TRUE(group_read.expanded);
  ASSERT_EQ(group_read.children.size(), 1U);
  const doc::Layer &t = group_read.children[0];
  EXPECT_EQ(t.name, "T\xC3\xA9te");
  EXPECT_FALSE(t.visible);
  EXPECT_TRUE(t.clipped);
  EXPECT_EQ(t.blend, doc::BlendMode::Screen);
  EXPECT_EQ(
      canvas_bytes(read, t),
      canvas_bytes(source, std::get<doc::GroupContent>(source.layers[1].content).children[0]));
}

// Runs at three depths because the mask has to come back the same whatever sample format the
// layer's colours use.
TEST(PsdReadDocument, LayerMaskKeepsItsPixelsAndFlags) {
  for (const color::SampleFormat depth :
       {color::SampleFormat::U8, color::SampleFormat::U16, color::SampleFormat::F32}) {
    doc::Layer layer = solid_layer("Masked", {0, 0, 8, 6}, {10, 20, 30, 255});
    auto &surface = std::get<doc::RasterContent>(layer.content).surface;
    // solid_layer packs only 8 and 16 bit samples, so each depth, float included, is reached by
    // converting an 8-bit surface.
    surface = raster::convert_pixel_format(surface, {color::ColorMode::Rgb, depth, true});
    doc::Mask mask = doc::new_mask_reveal_all();
    // One byte per mask sample: {2, 1, 5, 3} is 3 x 2, hence six zeros. They cut a hidden hole
    // into a mask that reveals everything else.
    const std::vector<std::uint8_t> hidden(6, 0);
    raster::write_rect_interleaved(mask.surface, {2, 1, 5, 3}, hidden);
    // A new mask is taken to be enabled and linked, so both flags are turned off here to make
    // their trip visible.
    mask.enabled = false;
    mask.linked = false;
    mask.density = 128.0F / 255.0F;
    mask.feather = 3;
    // Copied and not moved: the layer goes into the document below, while mask.surface is still
    // needed for the comparison at the end.
    layer.mask = mask;
    const io::OpenResult opened = read_back(document_of({std::move(layer)}, 8, 6, depth));
    ASSERT_EQ(opened.document.layers.size(), 1U);
    const auto &read = opened.document.layers[0].mask;
    ASSERT_TRUE(read.has_value()) << int(depth);
    EXPECT_FALSE(read->enabled);
    EXPECT_FALSE(read->linked);
    EXPECT_FLOAT_EQ(read->density, 128.0F / 255.0F);
    EXPECT_FLOAT_EQ(read->feather, 3.0F);
    const geom::IntRect canvas{0, 0, 8, 6};
    // Compares the full canvas, so the revealed area around the hole has to match as well as the
    // hole itself.
    EXPECT_EQ(raster::read_rect_bytes(read->surface, canvas),
              raster::read_rect_bytes(mask.surface, canvas))
        << int(depth);
  }
}

// One run of the pixel test: the sample format of document and layers, and whether the large PSB
// form is written in place of PSD.
struct DepthCase {
  color::SampleFormat depth;
  bool psb;
};
// GoogleTest finds this overload through the argument's namespace and uses it to name a failing
// case; without it the struct would be printed as raw bytes.
void PrintTo(const DepthCase &c, std::ostream *out) {
  *out << "depth " << int(c.depth) << (c.psb ? " psb" : " psd");
}

class PsdReadDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(PsdReadDepth, PixelsComeBackExactly) {
  const DepthCase c = GetParam();
  // Four different samples show up swapped channels, and a rectangle that touches no canvas edge
  // shows up a shifted origin.
  doc::Layer layer = solid_layer("A", {1, 2, 7, 5}, {200, 100, 50, 180}, color::SampleFormat::U8);
  auto &surface = std::get<doc::RasterContent>(layer.content).surface;
  // The conversion happens before the source document is built, and the result is compared with
  // that converted source, so rounding in the conversion cannot make the test fail.
  surface = raster::convert_pixel_format(surface, {color::ColorMode::Rgb, c.depth, true});
  // A second layer that overlaps the first and has another size and colour, so layers that trade
  // places or channel data are noticed.
  doc::Layer other = solid_layer("B", {0, 0, 3, 3}, {0, 255, 0, 255}, color::SampleFormat::U8);
  auto &other_surface = std::get<doc::RasterContent>(other.content).surface;
  other_surface =
      raster::convert_pixel_format(other_surface, {color::ColorMode::Rgb, c.depth, true});
  const doc::Document source = document_of({std::move(layer), std::move(other)}, 8, 6, c.depth);
  const io::OpenResult opened = read_back(source, c.psb);
  EXPECT_EQ(opened.document.depth, c.depth);
  ASSERT_EQ(opened.document.layers.size(), 2U);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(canvas_bytes(opened.document, opened.document.layers[i]),
              canvas_bytes(source, source.layers[i]))
        << i;
}

INSTANTIATE_TEST_SUITE_P(Depths, PsdReadDepth,
                         testing::Values(DepthCase{color::SampleFormat::U8, false},
                                         DepthCase{color::SampleFormat::U16, false},
                                         DepthCase{color::SampleFormat::F32, false},
                                         DepthCase{color::SampleFormat::U8, true},
                                         DepthCase{color::SampleFormat::U16, true}));

// A block whose key the reader does not interpret must stay on its layer byte for byte, or opening
// and saving a file would lose another program's data.
TEST(PsdReadDocument, UnknownLayerBlocksAreKeptForTheNextSave) {
  doc::Layer layer = solid_layer("A", {0, 0, 2, 2}, {1, 2, 3, 255});
  // The payload is held through a shared pointer to const bytes, so copies of a layer can share it
  // without one changing the other's.
  layer.psd_blocks.push_back({"zzzz", std::make_shared<const std::vector<std::uint8_t>>(
                                          std::vector<std::uint8_t>{1, 2, 3, 4})});
  const io::OpenResult opened = read_back(document_of({std::move(layer)}));
  ASSERT_EQ(opened.document.layers.size(), 1U);
  const auto &blocks = opened.document.layers[0].psd_blocks;
  // Exactly one: whatever else the file stores about the layer must not turn up here as an unknown
  // block.
  ASSERT_EQ(blocks.size(), 1U);
  EXPECT_EQ(blocks[0].key, "zzzz");
  EXPECT_EQ(*blocks[0].data, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// Each input has to end in an error value that carries a message, not in an exception or a
// half-filled document.
TEST(PsdReadDocument, HostileAndBrokenFilesFailWithAText) {
  std::vector<std::uint8_t> good =
      psd_bytes_of(document_of({solid_layer("A", {0, 0, 8, 6}, {9, 9, 9, 255})}));
  std::vector<std::uint8_t> huge = good;
  // The header holds a 4-byte signature, a 2-byte version, 6 reserved bytes and a 2-byte channel
  // count, so the height is the big-endian number at bytes 14 to 17. 0x7F7F7F7F is 2139062143, far
  // above what either file form allows, and must be refused.
  huge[14] = huge[15] = huge[16] = huge[17] = 0x7F; // height 2 billion
  // Three ways to fail: a signature with nothing after it, a whole file with an impossible height,
  // and a file that stops halfway through.
  const std::vector<std::vector<std::uint8_t>> cases = {
      {'8', 'B', 'P', 'S'},
      huge,
      std::vector<std::uint8_t>(good.begin(),
                                good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)),
  };
  for (const auto &bytes : cases) {
    auto opened = io::read_psd("in.psd", bytes);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().kind, io::IoError::Kind::Psd);
    EXPECT_FALSE(opened.error().display().empty());
  }
  // These bytes carry no PSD signature, so the name alone leads to the PSD reader. The error kind
  // shows that its own error is passed on.
  auto by_extension = io::open_document("not.psd", std::vector<std::uint8_t>{1, 2, 3, 4, 5}, 0);
  ASSERT_FALSE(by_extension.has_value());
  EXPECT_EQ(by_extension.error().kind, io::IoError::Kind::Psd);
}

} // namespace

namespace {

// One run of the mode test. The layer starts as 8-bit RGB and is converted to this mode and depth.
struct ModeCase {
  color::ColorMode mode;
  color::SampleFormat depth;
};
// Gives failing cases a readable name, as for DepthCase above.
void PrintTo(const ModeCase &c, std::ostream *out) {
  *out << color::name_of(c.mode) << " depth " << int(c.depth);
}

class PsdReadMode : public testing::TestWithParam<ModeCase> {};

TEST_P(PsdReadMode, ModeAndPixelsComeBack) {
  const ModeCase c = GetParam();
  doc::Layer layer = solid_layer("A", {1, 1, 6, 5}, {200, 100, 50, 180});
  auto &surface = std::get<doc::RasterContent>(layer.content).surface;
  // Compared later in the target mode, so only the file trip is tested and not the colour
  // conversion.
  surface = raster::convert_pixel_format(surface, {c.mode, c.depth, true});
  // Built directly because document_of makes RGB documents only.
  doc::Document source = doc::new_document("in.psd", 8, 6, c.mode, c.depth);
  // Differs from the 72 that an untouched document has, so a resolution that is not stored or not
  // read is noticed.
  source.resolution_dpi = 300;
  source.layers.push_back(std::move(layer));
  const io::OpenResult opened = read_back(source);
  EXPECT_EQ(opened.document.mode, c.mode);
  EXPECT_EQ(opened.document.depth, c.depth);
  EXPECT_FLOAT_EQ(opened.document.resolution_dpi, 300.0F);
  ASSERT_EQ(opened.document.layers.size(), 1U);
  // Outside the layer the source keeps the converted default's colour under zero alpha.
  const geom::IntRect inside{1, 1, 6, 5};
  const auto &read = std::get<doc::RasterContent>(opened.document.layers[0].content).surface;
  const auto &kept = std::get<doc::RasterContent>(source.layers[0].content).surface;
  EXPECT_EQ(raster::read_rect_bytes(read, inside), raster::read_rect_bytes(kept, inside));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PsdReadMode,
    testing::Values(ModeCase{color::ColorMode::Grayscale, color::SampleFormat::U8},
                    ModeCase{color::ColorMode::Grayscale, color::SampleFormat::U16},
                    ModeCase{color::ColorMode::Cmyk, color::SampleFormat::U8},
                    ModeCase{color::ColorMode::Cmyk, color::SampleFormat::U16},
                    ModeCase{color::ColorMode::Lab, color::SampleFormat::U8},
                    ModeCase{color::ColorMode::Lab, color::SampleFormat::U16}));

// Our writer's file with its layer records taken out: only the merged image is left.
std::vector<std::uint8_t> merged_only_bytes(const doc::Document &document) {
  auto written = io::write_psd(document, {});
  EXPECT_TRUE(written.has_value());
  psd::PsdFile file = std::move(written->file);
  // Layer records can sit in the ordinary layer section or in a tagged block of their own, so both
  // are cleared. The merged image was rendered before this and stays in the model.
  file.layer_info.reset();
  file.layer_info_block.reset();
  return psd::write_psd_file(file).value();
}

// With no layer records the reader makes one layer from the merged image. Its locks depend on
// transparency: an opaque image becomes a locked background, one with alpha a free layer, and both
// are named "Background".
TEST(PsdReadDocument, FileWithoutLayersOpensAsItsMergedImage) {
  struct Case {
    std::array<std::uint8_t, 4> colour;
    geom::IntRect rect;
    bool background;
  };
  // The first case fills the 8 x 6 canvas with an opaque colour; the second covers the left half
  // at alpha 128, so it has both partial and full transparency.
  const Case cases[] = {{{200, 100, 50, 255}, {0, 0, 8, 6}, true},
                        {{200, 100, 50, 128}, {0, 0, 4, 6}, false}};
  for (const Case &c : cases) {
    const doc::Document source = document_of({solid_layer("A", c.rect, c.colour)});
    auto opened = io::read_psd("flat.psd", merged_only_bytes(source));
    ASSERT_THAT(opened, HasValue());
    ASSERT_EQ(opened->document.layers.size(), 1U);
    const doc::Layer &layer = opened->document.layers[0];
    EXPECT_EQ(layer.name, "Background");
    EXPECT_EQ(layer.locks.position, c.background);
    EXPECT_EQ(layer.locks.transparency, c.background);
    // A sample of 200 at alpha 128 is stored over white as 200 * 128/255 + 127, about 227. Taking
    // the white out gives (227 - 127) * 255/128, about 199, which is why the check below allows a
    // difference of 2.
    const std::vector<std::uint8_t> pixels = canvas_bytes(opened->document, layer);
    ASSERT_EQ(pixels.size(), 8U * 6U * 4U);
    // The white matte of the stored composite is taken out again, within its rounding.
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_NEAR(pixels[k], c.colour[k], 2) << int(c.colour[3]) << " sample " << k;
    if (!c.background) {
      // Byte offset of x = 7 in the first row, outside the layer's 4-pixel width. Full
      // transparency has to come back with zero colour too, not with the white matte.
      const std::size_t right = 4 * 7;
      EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin() + right, pixels.begin() + right + 4),
                (std::vector<std::uint8_t>{0, 0, 0, 0}));
    }
  }
}

} // namespace

namespace {

// Covers the three states of a plane: complete, too short and absent. Output is interleaved, so
// each pixel takes one sample from every plane in turn, or that plane's default once its data has
// run out.
TEST(PsdPlanesToSurface, DefaultsFillWhatThePlanesLack) {
  using io::planes_to_surface_parallel;
  const std::vector<std::uint8_t> full = {10, 20, 30};
  const std::vector<std::uint8_t> short_plane = {123};
  // The entries are views into the vectors above, which must therefore outlive the calls.
  const std::vector<std::optional<std::span<const std::uint8_t>>> planes = {full, short_plane,
                                                                            std::nullopt};
  const std::vector<std::vector<std::uint8_t>> defaults = {{0}, {7}, {0xFF}};
  // The short plane gives 255 - 123 = 132 for the first pixel, then its default 7 as it stands.
  // The absent plane gives 0xFF each time, although its flag is set too.
  const bool invert[] = {false, true, true};
  // Inverted samples read from the plane only; the defaults stay as they are.
  EXPECT_EQ(planes_to_surface_parallel(planes, defaults, 3, color::SampleFormat::U8, invert),
            (std::vector<std::uint8_t>{10, 132, 0xFF, 20, 7, 0xFF, 30, 7, 0xFF}));
  EXPECT_TRUE(
      planes_to_surface_parallel(planes, defaults, 0, color::SampleFormat::U8, invert).empty());
  // Big-endian in, little-endian out; 16-bit inversion is the complement.
  const std::vector<std::uint8_t> wide = {0x12, 0x34};
  const std::vector<std::optional<std::span<const std::uint8_t>>> one = {wide};
  const std::vector<std::vector<std::uint8_t>> zero16 = {io::zero_sample(color::SampleFormat::U16)};
  const bool inverted[] = {true};
  EXPECT_EQ(planes_to_surface_parallel(one, zero16, 2, color::SampleFormat::U16, inverted),
            (std::vector<std::uint8_t>{0xCB, 0xED, 0, 0}));
  // Opaque is 1.0 in float, bit pattern 0x3F800000, lowest byte first.
  EXPECT_EQ(io::opaque_sample(color::SampleFormat::F32),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x3F}));
}

// Our writer's model of a one-layer document, changed by `edit` before it becomes bytes.
template <class Edit> io::OpenResult open_edited(Edit edit) {
  const doc::Document source = document_of({solid_layer("Layer", {1, 1, 5, 4}, {9, 8, 7, 255})});
  auto written = io::write_psd(source, {});
  EXPECT_TRUE(written.has_value());
  // The edit works on the only layer's record after io::write_psd and before the bytes are made,
  // so the container around the layer is written as usual and just this layer is odd. The edit
  // must take the record by reference.
  edit(written->file.layer_info->layers.back());
  auto opened = io::read_psd("edited.psd", psd::write_psd_file(written->file).value());
  EXPECT_THAT(opened, HasValue());
  return std::move(*opened);
}

// Asks for the bounds of the content and not of the rectangle, so a layer whose pixels are all
// clear counts as empty.
bool layer_is_empty(const doc::Layer &layer) {
  return raster::content_bounds(std::get<doc::RasterContent>(layer.content).surface).empty();
}

// A layer that cannot be used as stored must not stop the file from opening. Each case checks what
// the layer turned into and the exact note that tells the user.
TEST(PsdReadDocument, DamagedLayersOpenEmptyWithANote) {
  const io::OpenResult corrupt = open_edited([](psd::LayerRecord &record) {
    // Channel 1 is green in an RGB file. It claims ZIP data but holds three bytes that are no zlib
    // stream; the other channels stay intact, yet the whole layer is expected to be empty.
    for (psd::ChannelInfo &channel : record.channels)
      if (channel.id == 1) {
        channel.compression = psd::Compression::of(psd::Compression::Kind::Zip);
        channel.data = {1, 2, 3};
      }
  });
  ASSERT_EQ(corrupt.document.layers.size(), 1U);
  EXPECT_TRUE(layer_is_empty(corrupt.document.layers[0]));
  EXPECT_EQ(corrupt.notes,
            (std::vector<std::string>{
                "layer \"Layer\": channel 1 could not be decoded; treated as empty"}));

  const io::OpenResult bare = open_edited([](psd::LayerRecord &record) {
    record.channels.clear();
    // The record's rectangle runs top, left, bottom, right, unlike geom::IntRect, so this is 50
    // high and 100 wide, as the note's "100x50" shows.
    record.rect = {0, 0, 50, 100};
  });
  EXPECT_TRUE(layer_is_empty(bare.document.layers[0]));
  EXPECT_EQ(bare.notes, (std::vector<std::string>{
                            "layer \"Layer\": no channel data for its 100x50 bounds; treated as "
                            "empty"}));

  const io::OpenResult odd_mode = open_edited([](psd::LayerRecord &record) {
    // Here the pixels are untouched; an unknown key costs the layer its blend mode and nothing
    // else.
    record.blend_mode = psd::PsdBlendMode::from_key(psd::fourcc("wxyz"));
  });
  EXPECT_EQ(odd_mode.document.layers[0].blend, doc::BlendMode::Normal);
  EXPECT_EQ(odd_mode.notes,
            (std::vector<std::string>{
                "layer \"Layer\": blend mode \"wxyz\" is not known; opened as Normal"}));
}

} // namespace
