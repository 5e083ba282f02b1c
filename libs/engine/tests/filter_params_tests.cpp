#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/filter_params.hpp"
#include "engine/layer_params.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

struct FilterCase {
  const char *id;
  json params;
  const char *refusal; // nullptr: accepted
};

TEST(FilterParams, RulesPerCommand) {
  const FilterCase cases[] = {
      {"filter.blur.gaussianBlur", json{{"radius", 0.05}},
       "`radius` must be a number in 0.1..1000"},
      {"filter.blur.gaussianBlur", json{{"radius", 1000}}, nullptr},
      {"filter.blur.gaussianBlur", json{{"radius", "2"}}, "`radius` must be a number in 0.1..1000"},
      {"filter.blur.gaussianBlur", json{{"radius", 2}, {"zz", 1}}, "unknown parameter `zz`"},
      // Keys are checked in byte order: the radius fails before the later unknown key.
      {"filter.blur.gaussianBlur", json{{"radius", 5000}, {"zz", 1}},
       "`radius` must be a number in 0.1..1000"},
      {"filter.blur.blur", json{{"layer", 12}, {"target", "mask"}, {"coalesce", "x"}}, nullptr},
      {"filter.blur.blur", json{{"target", {{"channel", 2}}}}, nullptr},
      {"filter.blur.blur", json{{"amount", 1}}, "unknown parameter `amount`"},
      {"filter.blur.blur", json{{"layer", -3}}, "`layer` must be an unsigned layer id"},
      {"filter.blur.blur", json{{"layer", 1.5}}, "`layer` must be an unsigned layer id"},
      {"filter.blur.blur", json{{"target", {{"channel", 1}, {"x", 0}}}},
       "`target` must be pixels, mask, quickMask or {\"channel\":index}"},
      {"filter.blur.blur", json{{"target", "Mask"}},
       "`target` must be pixels, mask, quickMask or {\"channel\":index}"},
      {"filter.blur.blur", json{{"coalesce", 3}}, "`coalesce` must be a string"},
      {"filter.noise.addNoise", json{{"seed", 4294967296u}},
       "`seed` must be an integer in 0..4294967295"},
      {"filter.noise.addNoise", json{{"seed", 1.5}}, "`seed` must be an integer in 0..4294967295"},
      {"filter.noise.addNoise", json{{"seed", 4294967295u}}, nullptr},
      {"filter.noise.addNoise", json{{"monochromatic", 1}}, "`monochromatic` must be a boolean"},
      {"filter.other.offset", json{{"horizontal", -100000}}, nullptr},
      {"filter.other.offset", json{{"vertical", "1"}}, "`vertical` must be a finite number"},
      {"filter.other.offset", json{{"undefinedAreas", "Wrap"}},
       "`undefinedAreas` must be one of wrap|repeat|transparent"},
      {"filter.distort.motionBlur", json{{"anything", 1}}, nullptr}, // no such filter: no rule
      {"filter.blur.motionBlur", json{{"angle", -360}, {"distance", 2000}}, nullptr},
      {"filter.stylize.wind", json{{"method", "storm"}, {"seed", "x"}, {"other", 1}},
       "`method` must be one of wind|blast|stagger"},
      {"filter.stylize.wind", json{{"seed", "x"}, {"other", 1}}, nullptr},
      {"filter.stylize.wind", json{{"direction", 1}},
       "`direction` must be one of fromRight|fromLeft"},
      {"filter.stylize.wind", json(5), nullptr},
      {"filter.blur.boxBlur", json(5), "params must be a JSON object"},
      {"filter.blur.boxBlur", json(nullptr), nullptr},
      {"filter.stylize.wind", json(nullptr), nullptr},
      {"filter.render.clouds", json{{"anything", "goes"}}, nullptr},
      {"layer.new.layer", json{{"radius", -1}}, nullptr},
  };
  for (const FilterCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.params.dump());
    const auto checked = engine::validate_filter_params(c.id, c.params);
    if (!c.refusal) {
      EXPECT_THAT(checked, HasValue());
      continue;
    }
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), engine::EngineError::invalid_params(c.id, c.refusal));
  }
}

TEST(FilterParams, RefusedBeforeAnythingRunsOnBothRoads) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine::add_document(engine, engine_test::small_document(8, 8, 1));
  const char *refusal =
      "invalid parameters for `filter.blur.gaussianBlur`: `radius` must be a number in 0.1..1000";
  const json params{{"radius", 0.05}};
  EXPECT_THAT(engine::run_command(engine, "filter.blur.gaussianBlur", params),
              HasErrorText(refusal));
  EXPECT_THAT(engine::check_gui_command_request(engine, "filter.blur.gaussianBlur", params),
              HasErrorText(refusal));
  EXPECT_TRUE(engine.command_log.empty());
  // In range, the request check goes on to the command's own preparation and passes.
  EXPECT_THAT(
      engine::check_gui_command_request(engine, "filter.blur.gaussianBlur", json{{"radius", 4}}),
      HasValue());
}

} // namespace
