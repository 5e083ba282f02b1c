#include "batch_actions.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

struct BatchParseCase {
  const char *name;
  const char *text;
  const char *action; // null: no --action
  const char *error;  // null: it parses
};

void PrintTo(const BatchParseCase &c, std::ostream *os) { *os << c.name; }

constexpr const char *kStepHelp = "invalid parameters for `batch --actions`: an action object "
                                  "needs \"steps\"\nstep needs \"command\"\neach step is [id, "
                                  "params], {\"command\", \"params\"} or an id";

class BatchActionsParse : public ::testing::TestWithParam<BatchParseCase> {};

TEST_P(BatchActionsParse, GivesTheTextOfTheFirstFault) {
  const BatchParseCase &c = GetParam();
  const auto parsed = cli::parse_batch_actions_json(
      c.text, c.action ? std::optional<std::string>(c.action) : std::nullopt);
  if (c.error) {
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error(), c.error);
  } else {
    EXPECT_TRUE(parsed) << parsed.error();
  }
}

const std::string kTwo = R"({"actions":[{"name":"Resize","steps":[["a.b",{}]]},
                                        {"name":"Other","steps":[]}]})";

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchActionsParse,
    ::testing::Values(
        BatchParseCase{"pairs", R"([["a.b", {"x": 1}], "c.d", {"command": "e.f"}])", nullptr,
                       nullptr},
        BatchParseCase{"droplet", R"({"steps": [["a.b", {}]], "output": "o"})", nullptr, nullptr},
        BatchParseCase{"empty actions", R"({"actions": []})", nullptr, nullptr},
        BatchParseCase{"empty array", "[]", nullptr, nullptr},
        BatchParseCase{"two actions without --action", kTwo.c_str(), nullptr,
                       "the Actions set holds 2 actions: pick one with --action <name> "
                       "(`Resize`, `Other`)"},
        BatchParseCase{"unknown action", kTwo.c_str(), "resize",
                       "no action named `resize` in the set (it holds `Resize`, `Other`)"},
        BatchParseCase{"--action with pairs", R"({"actions": [["a.b", {}]]})", "x",
                       "--action picks an action from an Actions set ({\"actions\": [{\"name\", "
                       "\"steps\"}…]}), but this file holds one action's steps"},
        BatchParseCase{"mixed set", R"([{"name": "A", "steps": []}, "a.b"])", nullptr, kStepHelp},
        BatchParseCase{"bare id in a set", R"([{"name": "A", "steps": ["a.b"]}])", nullptr,
                       "Actions set: invalid step in `steps`: \"a.b\", expected [id, params]"},
        BatchParseCase{"object without steps", R"({"name": "x"})", nullptr, kStepHelp},
        BatchParseCase{"step id not text", "[[1, {}]]", nullptr,
                       "invalid parameters for `batch --actions`: step id must be a string"},
        BatchParseCase{"steps not an array", R"({"steps": 3})", nullptr,
                       "invalid parameters for `batch --actions`: steps must be an array"},
        BatchParseCase{"a number", "3", nullptr,
                       "invalid parameters for `batch --actions`: an action must be an array of "
                       "steps or an object"}));

TEST(BatchActionsLoad, ASetPlaysTheChosenActionWithTheWholeSetLoaded) {
  const auto parsed = cli::parse_batch_actions_json(
      R"({"actions":[{"name":"Resize","set":null,"steps":[["a.b",{"k":1}]],"disabled":[0]}]})",
      std::nullopt);
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_EQ(parsed->steps.size(), 1u);
  EXPECT_EQ(parsed->steps[0].id, "actions.play");
  EXPECT_EQ(parsed->steps[0].params.json(), (nlohmann::json{{"action", "Resize"}}));
  ASSERT_EQ(parsed->set.size(), 1u);
  EXPECT_EQ(parsed->set[0].steps[0].id, "a.b");
  EXPECT_EQ(parsed->set[0].disabled, (std::set<std::uint64_t>{0}));

  const auto pairs = cli::parse_batch_actions_json(R"([["a.b"], ["c.d", 5, "x"]])", std::nullopt);
  ASSERT_TRUE(pairs);
  EXPECT_TRUE(pairs->set.empty());
  EXPECT_EQ(pairs->steps[0].params.json(), nlohmann::json::object());
  EXPECT_EQ(pairs->steps[1].params.json(), 5);

  const auto broken = cli::parse_batch_actions_json("[", std::nullopt);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("actions JSON: ")) << broken.error();
}

TEST(BatchActionsLoad, FilesByNameAndBytes) {
  const std::string dir = ::testing::TempDir();
  const auto write = [&](const std::string &name, const std::string &bytes) {
    const std::string path = dir + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  };
  const std::string atn = write("set.ATN", "whatever");
  EXPECT_EQ(cli::load_batch_actions(atn, std::nullopt).error(),
            atn + ": reading Photoshop action files (.atn) is not part of this build yet");
  const std::string disguised = write("set.json", std::string("\0\0\0\x10rest", 8));
  EXPECT_FALSE(cli::load_batch_actions(disguised, std::nullopt));
  EXPECT_TRUE(cli::load_batch_actions(disguised, std::nullopt).error().find(".atn") !=
              std::string::npos);
  const std::string latin = write("latin.json", "[\"caf\xE9\"]");
  EXPECT_EQ(cli::load_batch_actions(latin, std::nullopt).error(),
            latin + ": invalid UTF-8 at byte 5");
  const std::string good = write("good.json", R"({"steps": [["document.inspect", {}]]})");
  ASSERT_TRUE(cli::load_batch_actions(good, std::nullopt));
  EXPECT_EQ(cli::load_batch_actions(dir + "/missing.json", std::nullopt).error(),
            dir + "/missing.json: No such file or directory");
}

} // namespace
