#include "doc/document_records.hpp"
#include "doc/json_value.hpp"
#include "doc/measurement.hpp"
#include "doc/smart_object.hpp"
#include "doc/text_styles.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <utility>

namespace {

using nlohmann::json;

TEST(JsonValue, CopiesAreDeepAndCompareByContent) {
  doc::JsonValue a(json{{"k", {1, 2}}});
  doc::JsonValue b = a;
  EXPECT_EQ(a, b);
  b.json()["k"].push_back(3);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.json(), (json{{"k", {1, 2}}}));
  a = b;
  b.json().clear();
  EXPECT_EQ(a.json(), (json{{"k", {1, 2, 3}}}));
}

TEST(JsonValue, DefaultAndMovedFromAreNull) {
  const doc::JsonValue none;
  EXPECT_TRUE(none.json().is_null());
  EXPECT_EQ(none, doc::JsonValue(json()));
  EXPECT_NE(none, doc::JsonValue::object());
  EXPECT_NE(doc::JsonValue::array(), doc::JsonValue::object());

  doc::JsonValue from(json::array({1}));
  doc::JsonValue to = std::move(from);
  EXPECT_TRUE(from.json().is_null()); // NOLINT(bugprone-use-after-move): the state is the point
  EXPECT_EQ(to.json(), json::array({1}));
  from.json() = "again"; // a moved-from value is usable
  EXPECT_EQ(from.json(), "again");
}

TEST(JsonValue, RecordsKeepTheirEmptyDefaults) {
  EXPECT_EQ(doc::Variables{}.defs.json(), json::array());
  EXPECT_EQ(doc::Variables{}.data_sets.json(), json::array());
  EXPECT_EQ(doc::FileEncoding{}.options.json(), json::object());
  EXPECT_EQ(doc::Measurement{}.count_groups.json(), json::array());
  EXPECT_TRUE(doc::Measurement{}.ruler.json().is_null());
  EXPECT_EQ(doc::SmartFilter{}.params.json(), json::object());
  EXPECT_EQ(doc::CharacterStyleDef{}.attrs.json(), json::object());
  EXPECT_EQ(doc::ParagraphStyleDef{}.para_attrs.json(), json::object());
  EXPECT_FALSE(doc::TextStyles{}.psd_raw.has_value());
}

TEST(JsonValue, RecordEqualityLooksInsideTheValue) {
  doc::Measurement a;
  doc::Measurement b;
  EXPECT_EQ(a, b);
  b.ruler.json() = {{"x1", 0}};
  EXPECT_NE(a, b);
  a.ruler = doc::JsonValue(json{{"x1", 0}});
  EXPECT_EQ(a, b);
}

} // namespace
