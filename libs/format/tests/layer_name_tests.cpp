// The names and small records of the layer record: blend modes, labels, locks, advanced
// blending, layer masks and video data.

#include "record_test_support.hpp"
#include "records/layer_name_specs.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using format_test::check_at;
using format_test::fails_at;
using format_test::read_json_text;
using format_test::written_text;
using testing_support::HasErrorContaining;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Checks how the small values inside a layer record pass between JSON text and C++ values. The
// tests read with read_json_text, which gives a value or an error whose wording is compared, and
// go back through written_text or written_tree. NaN and infinity have no JSON form, so they are
// set on a C++ value already built and handed to check_at, which reports the path of the field. A
// wrong shape thus fails in the reader, and a number that is not finite fails in the separate
// check.
constexpr const char *kMaskSurface =
    R"({"format": {"mode": "Grayscale", "sample": "U8", "alpha": false}, "default": "ff", "tiles": []})";

TEST(FormatLayerNames, BlendModesReadOnlyByTheirExactNames) {
  EXPECT_THAT(read_json_text<color::BlendMode>(R"("Normal")"), HasValue(color::BlendMode::Normal));
  EXPECT_THAT(read_json_text<color::BlendMode>(R"("PaintNetColorDodge")"),
              HasValue(color::BlendMode::PaintNetColorDodge));
  EXPECT_EQ(written_text(color::BlendMode::PassThrough), R"("PassThrough")");
  // Both unknown names below must give this same list, so a mode that is added, renamed or moved
  // changes the expected text here and in the layer record's error cases.
  const std::string all =
      "one of `PassThrough`, `Normal`, `Dissolve`, `Darken`, `Multiply`, `ColorBurn`, "
      "`LinearBurn`, `DarkerColor`, `Lighten`, `Screen`, `ColorDodge`, `LinearDodge`, "
      "`LighterColor`, `Overlay`, `SoftLight`, `HardLight`, `VividLight`, `LinearLight`, "
      "`PinLight`, `HardMix`, `Difference`, `Exclusion`, `Subtract`, `Divide`, `Hue`, "
      "`Saturation`, `Color`, `Luminosity`, `Reflect`, `Glow`, `Negation`, `Xor`, "
      "`PaintNetColorBurn`, `PaintNetColorDodge`";
  EXPECT_THAT(read_json_text<color::BlendMode>(R"("normal")"),
              HasErrorText("unknown variant `normal`, expected " + all));
  EXPECT_THAT(read_json_text<color::BlendMode>(R"("Linear Dodge")"),
              HasErrorText("unknown variant `Linear Dodge`, expected " + all));
  // A number is not taken as an index into the modes. The error allows a map as well as a string
  // because a mode can also be written as a map with the name as its key.
  EXPECT_THAT(read_json_text<color::BlendMode>("4"),
              HasErrorText("invalid type: integer `4`, expected string or map"));
}

TEST(FormatLayerNames, LabelsAndKnockoutAreCaseSensitive) {
  EXPECT_THAT(read_json_text<doc::LabelColor>(R"("Gray")"), HasValue(doc::LabelColor::Gray));
  EXPECT_EQ(written_text(doc::LabelColor::None), R"("None")");
  for (const char *bad : {R"("Grey")", R"("gray")"})
    EXPECT_THAT(read_json_text<doc::LabelColor>(bad), HasErrorContaining("unknown variant"));
  // Knockout names are lower case in JSON although the enumerator is Deep, while label names keep
  // their capital. The two spellings can't be swapped.
  EXPECT_THAT(read_json_text<doc::Knockout>(R"("Deep")"),
              HasErrorText("unknown variant `Deep`, expected one of `none`, `shallow`, `deep`"));
}

TEST(FormatLayerNames, LocksNeedAllFiveFlags) {
  // The unknown key "extra" is skipped, whatever its type, but a missing flag is an error: no lock
  // falls back to false by itself.
  EXPECT_THAT(read_json_text<doc::Locks>(R"({"transparency": true, "pixels": false,
      "position": false, "artboard": false, "all": false, "extra": 1})"),
              HasValue(doc::Locks{true, false, false, false, false}));
  EXPECT_THAT(read_json_text<doc::Locks>(R"({"transparency": true, "pixels": false,
      "position": false, "artboard": false})"),
              HasErrorText("missing field `all`"));
  EXPECT_THAT(read_json_text<doc::Locks>(R"("locked")"),
              HasErrorText("invalid type: string \"locked\", expected struct Locks"));
}

TEST(FormatLayerNames, AdvancedBlendingDefaultsPerKey) {
  EXPECT_THAT(read_json_text<doc::AdvancedBlending>("{}"), HasValue(doc::AdvancedBlending{}));
  doc::AdvancedBlending deep;
  deep.knockout = doc::Knockout::Deep;
  EXPECT_THAT(read_json_text<doc::AdvancedBlending>(R"({"knockout": "deep"})"), HasValue(deep));
  // An empty object means all defaults, but null does not stand for one.
  EXPECT_THAT(read_json_text<doc::AdvancedBlending>("null"),
              HasErrorText("invalid type: null, expected struct AdvancedBlending"));
  EXPECT_TRUE(format::codec::advanced_is_default(doc::AdvancedBlending{}));
  // blendClipped is true by default, so turning it off is enough to make the record differ from
  // the default. The writer then puts out all six keys, not just the changed one.
  doc::AdvancedBlending unclipped;
  unclipped.blendClipped = false;
  EXPECT_FALSE(format::codec::advanced_is_default(unclipped));
  EXPECT_EQ(
      written_text(unclipped),
      R"({"knockout":"none","blendInterior":false,"blendClipped":false,)"
      R"("transparencyShapes":true,"layerMaskHidesEffects":false,"vectorMaskHidesEffects":false})");
}

TEST(FormatLayerNames, MaskNeedsEveryKey) {
  const std::string base = std::string(R"({"surface": )") + kMaskSurface +
                           R"(, "enabled": true, "linked": false, "density": 0.5)";
  auto mask = read_json_text<format::MaskM>(base + R"(, "feather": 2})");
  ASSERT_THAT(mask, HasValue());
  EXPECT_EQ(mask->density, 0.5f);
  EXPECT_FALSE(mask->linked);
  // The round trip has to come before density becomes NaN below, since NaN is not equal to itself
  // and the comparison would fail.
  EXPECT_THAT(format::codec::read_value<format::MaskM>(format_test::written_tree(*mask)),
              HasValue(*mask));
  EXPECT_THAT(read_json_text<format::MaskM>(base + "}"), HasErrorText("missing field `feather`"));
  mask->density = NAN;
  EXPECT_EQ(check_at(*mask, ".document.layers[0].mask"),
            fails_at("document.layers[0].mask.density"));
  // Cutting three characters takes the "0.5" off the end of base, so the density becomes 1e39.
  // That is above the largest float, about 3.4e38, yet the reader accepts it and the number check
  // is what refuses it.
  auto huge =
      read_json_text<format::MaskM>(base.substr(0, base.size() - 3) + R"(1e39, "feather": 0})");
  ASSERT_THAT(huge, HasValue());
  EXPECT_EQ(check_at(*huge, ".document.layers[0].mask"),
            fails_at("document.layers[0].mask.density"));
}

TEST(FormatLayerNames, VideoDataFormsAndDefaults) {
  auto video =
      read_json_text<format::VideoDataM>(R"({"frames": [], "source": "Blank", "fps": 24})");
  ASSERT_THAT(video, HasValue());
  // Both keys may be missing on reading, but they are written differently: an unset
  // original_frames is left out, while show_altered is written even when false. The whole number
  // 24 comes back as 24.0 because fps is a floating-point field.
  EXPECT_EQ(video->original_frames, std::nullopt);
  EXPECT_FALSE(video->show_altered);
  EXPECT_EQ(written_text(*video),
            R"({"frames":[],"source":"Blank","fps":24.0,"show_altered":false})");
  // A source with data is a map from the variant's name to its fields, while Blank is a bare
  // string. The unknown key "x" inside the file is skipped.
  auto file = read_json_text<format::VideoDataM>(
      R"({"frames": [], "source": {"File": {"path": "/clips/a.mov", "x": 1}}, "fps": 24})");
  ASSERT_THAT(file, HasValue());
  EXPECT_EQ(file->source, format::VideoSource{format::VideoFile{"/clips/a.mov"}});
  EXPECT_THAT(read_json_text<format::VideoDataM>(R"({"frames": [], "source": "blank", "fps": 24})"),
              HasErrorText("unknown variant `blank`, expected `Blank` or `File`"));
  EXPECT_THAT(read_json_text<format::VideoDataM>(R"({"frames": [], "source": "Blank"})"),
              HasErrorText("missing field `fps`"));
  format::VideoDataM with_frames = *file;
  // One default surface makes the list set and not empty, so the round trip also covers the key
  // that was left out above.
  with_frames.original_frames = std::vector<format::SurfaceM>{{}};
  EXPECT_THAT(format::codec::read_value<format::VideoDataM>(format_test::written_tree(with_frames)),
              HasValue(with_frames));
  with_frames.fps = INFINITY;
  EXPECT_EQ(check_at(with_frames, ".layers[1].video"), fails_at("layers[1].video.fps"));
}

TEST(FormatLayerNames, VectorMaskAndFillCacheNeedEveryKey) {
  doc::VectorMask vector_mask{{}, false, true, 0.5f, 2};
  EXPECT_THAT(format::codec::read_value<doc::VectorMask>(format_test::written_tree(vector_mask)),
              HasValue(vector_mask));
  // The array form gives the fields by position. Four elements leave feather without a value, and
  // the error gives the number found, 4, beside the 5 needed.
  EXPECT_THAT(read_json_text<doc::VectorMask>(R"([{"subpaths": []}, true, true, 1])"),
              HasErrorText("invalid length 4, expected struct VectorMask with 5 elements"));
  EXPECT_THAT(read_json_text<doc::VectorMask>(R"({"path": {"subpaths": []}, "enabled": null,
      "linked": true, "density": 1, "feather": 0})"),
              HasErrorText("invalid type: null, expected a boolean"));
  EXPECT_THAT(read_json_text<std::optional<format::MaskM>>("null"),
              HasValue(std::optional<format::MaskM>{}));
  // The third place is linked, so the false there shows that the elements land in key order.
  auto mask =
      read_json_text<format::MaskM>(std::string("[") + kMaskSurface + ", true, false, 1, 0]");
  ASSERT_THAT(mask, HasValue());
  EXPECT_FALSE(mask->linked);
  format::FillCacheM cache{doc::SolidFill{}, {}};
  EXPECT_THAT(format::codec::read_value<format::FillCacheM>(format_test::written_tree(cache)),
              HasValue(cache));
  EXPECT_THAT(read_json_text<format::FillCacheM>(
                  R"({"fill": {"Solid": {"mode": "Rgb", "c": [0, 0, 0, 0], "alpha": 1}}})"),
              HasErrorText("missing field `surface`"));
  EXPECT_THAT(read_json_text<format::FillCacheM>("[]"),
              HasErrorText("invalid length 0, expected struct FillCacheM with 2 elements"));
  // The path goes through the variant's name, Solid, between the fill and its alpha. The NaN is
  // set after the round trip, which needs values that compare equal.
  cache.fill = doc::SolidFill{{color::ColorMode::Rgb, {0, 0, 0, 0}, NAN}};
  EXPECT_EQ(check_at(cache, ".l.fill_cache"), fails_at("l.fill_cache.fill.Solid.alpha"));
}

} // namespace
