// Services of the layer structure commands that other families call: the flat-image layout
// every encoder uses for a document mode, and the nesting limit of the frame command.

#include "engine_fixture.hpp"

#include "engine/flat_layout.hpp"
#include "layer_cmds/nesting_limit.hpp"

#include "doc/layer_tree.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using testing_support::HasErrorText;
using testing_support::HasValue;

// Bitmap and Duotone come out as grey and Indexed and Multichannel as RGB, since those are the
// modes their layers are composited in. The layouts in the table all carry alpha, so a caller gets
// one more channel than the colour mode has.
TEST(FlatLayout, EveryModeEncodesAsItsCompositingMode) {
  using codecs::ChannelLayout;
  using color::ColorMode;
  const std::pair<ColorMode, ChannelLayout> cases[] = {
      {ColorMode::Bitmap, ChannelLayout::GrayA},  {ColorMode::Grayscale, ChannelLayout::GrayA},
      {ColorMode::Duotone, ChannelLayout::GrayA}, {ColorMode::Indexed, ChannelLayout::Rgba},
      {ColorMode::Rgb, ChannelLayout::Rgba},      {ColorMode::Multichannel, ChannelLayout::Rgba},
      {ColorMode::Cmyk, ChannelLayout::CmykA},    {ColorMode::Lab, ChannelLayout::LabA},
  };
  for (const auto &[mode, layout] : cases)
    EXPECT_EQ(engine::flat_channel_layout(mode), layout) << static_cast<int>(mode);
  // The sample depth maps one to one and does not depend on the mode.
  EXPECT_EQ(engine::flat_sample_type(color::SampleFormat::U8), codecs::SampleType::U8);
  EXPECT_EQ(engine::flat_sample_type(color::SampleFormat::U16), codecs::SampleType::U16);
  EXPECT_EQ(engine::flat_sample_type(color::SampleFormat::F32), codecs::SampleType::F32);
}

// `inner` wrapped in `depth` groups.
doc::Layer nested_layers(std::size_t depth, std::optional<doc::Layer> inner) {
  // The innermost group is made first, so a depth of 0 still yields one group. Without `inner`
  // that group stays empty.
  doc::GroupContent innermost;
  if (inner)
    innermost.children.push_back(std::move(*inner));
  doc::Layer layer = doc::new_layer("G", std::move(innermost));
  // Starts at 1 because one group exists already: a depth of 3 adds two more.
  for (std::size_t level = 1; level < depth; ++level) {
    doc::GroupContent group;
    group.children.push_back(std::move(layer));
    layer = doc::new_layer("G", std::move(group));
  }
  return layer;
}

TEST(FrameNesting, HoldsOneHundredGroupsAndRefusesOneMore) {
  const struct {
    std::size_t groups;
    bool with_layer;
    bool passes;
  } cases[] = {{100, true, true}, {101, true, false}, {101, false, true}, {102, false, false}};
  // With the outermost group at depth 0, a layer within 100 groups is at depth 100 and passes, and
  // within 101 it is at 101 and fails. An empty nest is measured by its last group: 101 groups
  // reach depth 100 and pass, 102 reach 101 and fail.
  for (const auto &c : cases) {
    doc::Document document = engine_test::small_document(4, 4, 0);
    document.layers.push_back(nested_layers(
        c.groups, c.with_layer ? std::optional(engine_test::pixel_layer("Deep")) : std::nullopt));
    const doc::Document before = document;
    const auto checked = engine::check_frame_nesting(document);
    if (c.passes)
      EXPECT_THAT(checked, HasValue()) << c.groups;
    else
      EXPECT_THAT(checked, HasErrorText("New Frame would nest layers deeper than 100 groups"))
          << c.groups;
    // The check is a question and not a repair, so the nest must be as deep afterwards as before.
    EXPECT_EQ(doc::max_group_depth(document), doc::max_group_depth(before));
  }
}

} // namespace
