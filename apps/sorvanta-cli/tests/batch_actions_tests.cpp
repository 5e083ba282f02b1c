/*
 * Checks how `batch` reads its action lists, from JSON text through parse_batch_actions_json and
 * from files through load_batch_actions. A table of cases fixes the exact error texts, and the
 * other tests look into the loaded steps, sets and warnings. File tests write their bytes into the
 * test temp directory first, and Photoshop action files are built there with AtnBytes.
 */
#include "batch_actions.hpp"

#include "support/atn_bytes.hpp"
#include "support/hostile_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

struct BatchParseCase {
  const char *name;
  const char *text;
  const char *action; // null: no --action
  const char *error;  // null: it parses
};

// GoogleTest finds this overload by its name and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const BatchParseCase &c, std::ostream *os) { *os << c.name; }

// The three lines are one message, expected whenever a step or action object has none of the
// accepted shapes.
constexpr const char *kStepHelp = "invalid parameters for `batch --actions`: an action object "
                                  "needs \"steps\"\nstep needs \"command\"\neach step is [id, "
                                  "params], {\"command\", \"params\"} or an id";

class BatchActionsParse : public ::testing::TestWithParam<BatchParseCase> {};

TEST_P(BatchActionsParse, GivesTheTextOfTheFirstFault) {
  const BatchParseCase &c = GetParam();
  const auto parsed = cli::parse_batch_actions_json(
      c.text, c.action ? std::optional<std::string>(c.action) : std::nullopt);
  // Error texts are compared whole, so a changed wording in the parser has to be changed in the
  // table as well.
  if (c.error) {
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error(), c.error);
  } else {
    EXPECT_TRUE(parsed) << parsed.error();
  }
}

// The cases keep the pointer from c_str(), so this string must stay alive and unmodified while
// they run.
const std::string kTwo = R"({"actions":[{"name":"Resize","steps":[["a.b",{}]]},
                                        {"name":"Other","steps":[]}]})";

// The accepted cases cover the three step shapes, a wrapped list and empty lists. Among the
// refused ones, "resize" does not match "Resize", so names are case-sensitive, and a bare id that
// is fine in a plain list is an error inside a set's action.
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

// With one action in the set no name is needed. The list to run becomes a single `actions.play`
// step naming that action, while the action's own steps go into `set`.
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
  // Disabled steps are indexes from 0, so 0 means the first step.
  EXPECT_EQ(parsed->set[0].disabled, (std::set<std::uint64_t>{0}));

  // A pair without params gets an empty object, params need not be an object at this stage, and a
  // third element is ignored. A plain list leaves `set` empty.
  const auto pairs = cli::parse_batch_actions_json(R"([["a.b"], ["c.d", 5, "x"]])", std::nullopt);
  ASSERT_TRUE(pairs);
  EXPECT_TRUE(pairs->set.empty());
  EXPECT_EQ(pairs->steps[0].params.json(), nlohmann::json::object());
  EXPECT_EQ(pairs->steps[1].params.json(), 5);

  const auto broken = cli::parse_batch_actions_json("[", std::nullopt);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("actions JSON: ")) << broken.error();
  // Each text of the shared list must be refused as a JSON fault, with the same prefix as the
  // broken text above.
  for (const auto &hostile : testing_support::hostile_json_texts()) {
    const auto refused = cli::parse_batch_actions_json(hostile.text, std::nullopt);
    ASSERT_FALSE(refused) << hostile.name;
    EXPECT_TRUE(refused.error().starts_with("actions JSON: ")) << refused.error();
  }
  // One level past the limit: 128 nested arrays against the 127 allowed.
  EXPECT_EQ(
      cli::parse_batch_actions_json(testing_support::nested_json_arrays(128), std::nullopt).error(),
      "actions JSON: nested deeper than 127 levels");
}

// Binary mode and the explicit size keep the bytes as they are, including zeros. A later call with
// the same name overwrites the file.
std::string write_batch_file(const std::string &name, const std::string &bytes) {
  const std::string path = ::testing::TempDir() + "/" + name;
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// Built from iterators, so zero bytes do not end the string early.
std::string atn_text(const testing_support::AtnBytes &file) {
  return std::string(file.bytes.begin(), file.bytes.end());
}

// An action file by name in any case, or by its first four bytes whatever its name: the chosen
// action plays with the whole set loaded; its unsupported steps are warned about, numbered
// from 1, before the reader's own warnings.
TEST(BatchActionsLoad, PhotoshopActionFiles) {
  // The declared counts match what follows: two actions, with three steps in the first and one in
  // the second. Its first step carries the extra flags that show up below as disabled and dialogs,
  // and "xyz" leaves three bytes after the end of the set.
  testing_support::AtnBytes two;
  two.set("Web", 2).action("Resize", 3).step("Mk  ", "Make", false, true).step("Trnf", "Transform");
  two.step_with_descriptor("emboss", "Emboss").action("Other", 1).step("Mk  ", "M");
  two.raw("xyz");
  const std::string path = write_batch_file("web.ATN", atn_text(two));
  EXPECT_EQ(cli::load_batch_actions(path, std::nullopt).error(),
            "the set `Web` holds 2 actions: pick one with --action <name> (`Resize`, `Other`)");
  EXPECT_EQ(cli::load_batch_actions(path, "resize").error(),
            "no action named `resize` in the set `Web` (it holds `Resize`, `Other`)");
  const auto loaded = cli::load_batch_actions(path, "Resize");
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->steps.size(), 1u);
  EXPECT_EQ(loaded->steps[0].id, "actions.play");
  EXPECT_EQ(loaded->steps[0].params.json(), (nlohmann::json{{"action", "Resize"}}));
  // Both actions are loaded although only one plays, so a step could play the other.
  ASSERT_EQ(loaded->set.size(), 2u);
  EXPECT_EQ(loaded->set[0].set, "Web");
  ASSERT_EQ(loaded->set[0].steps.size(), 3u);
  // A Photoshop step without an equivalent is kept as a placeholder step that remembers its event
  // and descriptor, rather than dropped.
  EXPECT_EQ(loaded->set[0].steps[2].id, "actions.photoshopStep");
  EXPECT_EQ(loaded->set[0].disabled, (std::set<std::uint64_t>{0}));
  EXPECT_EQ(loaded->set[0].dialogs, (std::set<std::uint64_t>{0}));
  const auto kept = loaded->set[0].steps[2].params.json();
  EXPECT_EQ(kept["event"], "emboss");
  EXPECT_TRUE(kept["descriptor"].is_string());
  EXPECT_TRUE(loaded->set[0].steps[0].params.json()["descriptor"].is_null());
  // The warnings count steps from 1 where `disabled` counts from 0, so "step 1" here is index 0
  // there. The step of `Other` gets no warning because that action was not chosen.
  EXPECT_EQ(loaded->warnings,
            (std::vector<std::string>{
                "`Resize` step 1: Photoshop's \"Make\" (Mk  ) has no Sorvanta equivalent yet",
                "`Resize` step 2: Photoshop's \"Transform\" (Trnf) has no Sorvanta equivalent yet",
                "`Resize` step 3: Photoshop's \"Emboss\" (emboss) has no Sorvanta equivalent yet",
                "3 trailing bytes ignored"}));

  // Named .json but recognised by its leading bytes. The only action is picked without a name, an
  // unnamed set gets a default name, and an action without steps gives no warnings.
  testing_support::AtnBytes one;
  one.set("", 1).action("Only", 0);
  const auto single = cli::load_batch_actions(write_batch_file("one.json", atn_text(one)), {});
  ASSERT_TRUE(single) << single.error();
  EXPECT_EQ(single->set[0].set, "Sorvanta Actions");
  EXPECT_TRUE(single->warnings.empty());

  // A Photoshop set without actions is an error, unlike the empty JSON `actions` list, which
  // parses.
  testing_support::AtnBytes none;
  none.set("Empty", 0);
  const std::string empty = write_batch_file("empty.atn", atn_text(none));
  EXPECT_EQ(cli::load_batch_actions(empty, std::nullopt).error(),
            empty + ": the set holds no actions");
  // The length is given because the literal starts with a zero byte and would otherwise make an
  // empty string. The four bytes read big-endian as version 12.
  const std::string old = write_batch_file("old.atn", std::string("\0\0\0\x0c", 4));
  EXPECT_EQ(cli::load_batch_actions(old, std::nullopt).error(),
            old + ": unsupported: actions file version 12 (only version 16, Photoshop 6 and "
                  "later, is supported)");
}

TEST(BatchActionsLoad, FilesByNameAndBytes) {
  const std::string dir = ::testing::TempDir();
  const auto write = write_batch_file;
  // The first four bytes are version 16, so the .json name does not matter and the action reader
  // takes the file. It then runs out of data after these eight bytes, which shows in the offset of
  // the message.
  const std::string disguised = write("set.json", std::string("\0\0\0\x10\0\0\0\x02", 8));
  EXPECT_EQ(cli::load_batch_actions(disguised, std::nullopt).error(),
            disguised + ": unexpected end of data at offset 8 (needed 4 more bytes)");
  // The bracket, the quote and "caf" fill bytes 0 to 4, so the lone \xE9 is at byte 5. The check
  // reports the byte offset and the path rather than a JSON fault.
  const std::string latin = write("latin.json", "[\"caf\xE9\"]");
  EXPECT_EQ(cli::load_batch_actions(latin, std::nullopt).error(),
            latin + ": invalid UTF-8 at byte 5");
  const std::string good = write("good.json", R"({"steps": [["document.inspect", {}]]})");
  ASSERT_TRUE(cli::load_batch_actions(good, std::nullopt));
  // The path comes first, followed by the system's own error text.
  EXPECT_EQ(cli::load_batch_actions(dir + "/missing.json", std::nullopt).error(),
            dir + "/missing.json: No such file or directory");
}

} // namespace
