// The named tile readers and writers: both readers agree on values and messages, the text and
// value writers give the inline form in its order, and a stored reference its stored form.

#include "settings/brush_records.hpp"
#include "settings/tile_data_io.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using namespace settings;

TEST(TileDataIo, BothReadersAgree) {
  const char *const texts[] = {
      R"({"width": 2, "height": 1, "data": "AAD//w=="})",
      R"({"width": 2, "height": 1, "data": [-0.5, 2]})",
      R"([2, 1, "AAD//w=="])",
      R"({"width": 2, "height": 1, "data": "AAD/"})",
      R"({"width": 0, "height": 0, "data": ""})",
      R"({"width": 1, "height": 1, "data": null})",
      R"({"width": 1, "data": [1]})",
      R"(null)",
  };
  for (const char *text : texts) {
    const auto from_text = deserialize_tile_data(text);
    const auto from_value = deserialize_tile_data_value(json::parse(text));
    ASSERT_EQ(from_text.has_value(), from_value.has_value()) << text;
    if (from_value) {
      EXPECT_EQ(*from_text, *from_value) << text;
      EXPECT_EQ((*from_value)["data"], "AAD//w==") << text;
    } else {
      EXPECT_EQ(from_text.error().text.rfind(from_value.error().text, 0), 0u)
          << text << ": " << from_text.error().text << " / " << from_value.error().text;
    }
  }
  EXPECT_THAT(deserialize_tile_data_value(json::parse(R"([2, 1, "AAD/"])")),
              HasErrorText("tile data has 1 samples, expected 2×1"));
}

TEST(TileDataIo, WritersGiveTheInlineAndStoredForms) {
  const json tile = *deserialize_tile_data_value(json::parse(R"([2, 1, [0, 1]])"));
  std::string text;
  serialize_tile_data(text, tile);
  EXPECT_EQ(text, R"({"width":2,"height":1,"data":"AAD//w=="})");
  EXPECT_EQ(tile_data_to_json(tile), json::parse(text));
  EXPECT_EQ(deserialize_tile_data(text), tile);

  const json stored = json{{"key", "tip \"7\""}, {"width", 64}, {"height", 32}, {"preview", tile}};
  std::string ref;
  serialize_preview_ref(ref, stored);
  EXPECT_EQ(ref, R"({"stored":{"key":"tip \"7\"","width":64,"height":32,)"
                 R"("preview":{"width":2,"height":1,"data":"AAD//w=="}}})");
  EXPECT_EQ(json::parse(ref), serialize_stored_tile_value(stored));
  EXPECT_EQ(deserialize_stored_tile(json::parse(ref)["stored"]), stored);
}

} // namespace
