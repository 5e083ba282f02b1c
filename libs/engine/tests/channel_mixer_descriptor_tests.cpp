// The channel mixer's action-file descriptor: item order, output channels present only for
// arrays, missing elements as 0, no clamping, and the monochrome flag only from a boolean.

#include "channel_cmds/channel_mixer_descriptor.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Padding spaces in the keys are kept, so expected strings need them too, as in "Rd  |Grn ".
std::string mixer_item_keys(const psd::Descriptor &d) {
  std::string out;
  for (const auto &[key, value] : d.items)
    out += (out.empty() ? "" : "|") + key.text;
  return out;
}

// Throws std::bad_variant_access when item i is not a nested descriptor. The index is not checked,
// and the reference must not outlive d.
const psd::Descriptor &mixer_nested(const psd::Descriptor &d, std::size_t i) {
  return *std::get<psd::NestedDescriptor>(d.items[i].second).value;
}

TEST(ChannelMixerDescriptor, ItemsInOrder) {
  struct Case {
    json params;
    const char *keys;
  };
  // Params that are not an object, such as 7, act like an empty one. A number or string under a
  // channel name adds no item. The last case gives gray first, yet the items come out as red,
  // green, blue, gray, so the order does not follow the params.
  const Case cases[] = {
      {json::object(), "presetKind|Mnch"},
      {json(7), "presetKind|Mnch"},
      {{{"gray", 5}, {"blue", "x"}}, "presetKind|Mnch"},
      {{{"gray", {1}}, {"red", {1}}, {"blue", {1}}, {"green", {1}}},
       "presetKind|Rd  |Grn |Bl  |Gry |Mnch"},
  };
  for (const Case &c : cases) {
    const psd::Descriptor d = engine::channel_mixer_to_descriptor(c.params);
    EXPECT_EQ(mixer_item_keys(d), c.keys) << c.params;
    EXPECT_EQ(std::string(d.class_id.begin(), d.class_id.end()), "ChnM");
    EXPECT_TRUE(d.items.front().second ==
                psd::DescriptorValue(psd::Enumerated{"presetKindType", "presetKindCustom"}));
    EXPECT_FALSE(d.items.front().first.four_char);
    EXPECT_TRUE(d.items.back().first.four_char);
  }
}

TEST(ChannelMixerDescriptor, OutputChannelValues) {
  // Red is one element short, and green has a string in third place and a fifth element too many.
  const psd::Descriptor d = engine::channel_mixer_to_descriptor(
      {{"red", {100, 0, 0}}, {"green", {-200, 250, "x", 0, 9}}, {"monochrome", 1}});
  const auto percent = [](const psd::Descriptor &channel, std::size_t i) {
    const auto &unit = std::get<psd::UnitFloat>(channel.items[i].second);
    EXPECT_EQ(std::string(unit.unit.begin(), unit.unit.end()), "#Prc");
    return unit.value;
  };
  // Item 0 is presetKind, so the output channels start at 1. Blue and gray are absent from the
  // params and take no place.
  const psd::Descriptor &red = mixer_nested(d, 1);
  EXPECT_EQ(std::string(red.class_id.begin(), red.class_id.end()), "ChMx");
  EXPECT_EQ(mixer_item_keys(red), "Rd  |Grn |Bl  |Cnst");
  EXPECT_EQ(percent(red, 0), 100);
  EXPECT_EQ(percent(red, 3), 0) << "a missing element is 0";
  const psd::Descriptor &green = mixer_nested(d, 2);
  EXPECT_EQ(percent(green, 0), -200) << "not clamped";
  EXPECT_EQ(percent(green, 1), 250);
  EXPECT_EQ(percent(green, 2), 0) << "a non-number is 0";
  EXPECT_EQ(green.items.size(), 4u) << "elements after the fourth are ignored";
  EXPECT_TRUE(d.items.back().second == psd::DescriptorValue(false)) << "monochrome 1 is false";
}

} // namespace
