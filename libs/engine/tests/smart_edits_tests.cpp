#include "engine_fixture.hpp"

#include "engine/smart_contents.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using engine::SmartContentsLink;
using engine_test::EngineWithDocument;
using engine_test::small_document;
using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// A parent document (index 0), a contents document opened from its first layer (index 1) and an
// unrelated document (index 2), with the edit session recorded.
struct EditSession : EngineWithDocument {
  std::uint64_t parent = 0, contents = 0, other = 0;
  EditSession() {
    engine::add_document(engine, small_document(8, 8, 1));
    engine::add_document(engine, small_document(8, 8, 1));
    parent = engine.documents[0].state->id;
    contents = engine.documents[1].state->id;
    other = engine.documents[2].state->id;
    engine.smart_edits.push_back(
        {contents, parent, engine.documents[0].state->layers[0].id, "contents-1"});
  }
  // Edits the contents document so that it has unsaved changes.
  void edit_contents() {
    ASSERT_TRUE(engine::set_active_document(engine, 1));
    ASSERT_THAT(engine::run_command(engine, "test.paint", json{{"rect", {0, 0, 2, 2}}}),
                HasValue());
    ASSERT_NE(engine.documents[1].revision, engine.documents[1].clean_revision);
  }
};

TEST(SmartEdits, ClosingEitherDocumentEndsTheSession) {
  for (const bool close_parent : {false, true}) {
    EditSession s;
    s.engine.smart_edits.push_back({s.other, s.contents, 7, "contents-2"});
    s.engine.smart_edits.push_back({s.other + 1000, s.other + 2000, 8, "unrelated"});
    const std::size_t index = close_parent ? 0 : 1;
    const auto removed = engine::close_document(s.engine, index);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->state->id, close_parent ? s.parent : s.contents);
    std::vector<SmartContentsLink> left{{s.other + 1000, s.other + 2000, 8, "unrelated"}};
    if (close_parent)
      left.insert(left.begin(), SmartContentsLink{s.other, s.contents, 7, "contents-2"});
    EXPECT_EQ(s.engine.smart_edits, left);
  }
}

TEST(SmartEdits, ClosingEditedContentsKeepsTheParentWhenTheWriteBackFails) {
  EditSession s;
  s.edit_contents();
  const engine::DocState parent_state = s.engine.documents[0].state;
  const std::size_t parent_steps = s.engine.documents[0].history.undo.size();
  const auto removed = engine::close_document(s.engine, 1);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->state->id, s.contents);
  ASSERT_EQ(s.engine.documents.size(), 2u);
  EXPECT_EQ(s.engine.documents[0].state, parent_state);
  EXPECT_EQ(s.engine.documents[0].history.undo.size(), parent_steps);
  EXPECT_TRUE(s.engine.smart_edits.empty());
  EXPECT_EQ(s.engine.active_document, std::optional<std::size_t>(1));
}

TEST(SmartEdits, WriteBackRefusals) {
  EditSession s;
  s.edit_contents();
  // Not smart-object contents, or no such document: nothing to do.
  EXPECT_THAT(engine::write_back_smart_object_contents(s.engine, 2), HasValue());
  EXPECT_THAT(engine::write_back_smart_object_contents(s.engine, 9), HasValue());
  // The contents cannot be encoded yet: a failure that changes neither document.
  const engine::DocState parent_state = s.engine.documents[0].state;
  const auto failed = engine::write_back_smart_object_contents(s.engine, 1);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().display().starts_with("can't encode smart object contents: "));
  EXPECT_EQ(s.engine.documents[0].state, parent_state);
  EXPECT_NE(s.engine.documents[1].revision, s.engine.documents[1].clean_revision);
  EXPECT_EQ(s.engine.active_document, std::optional<std::size_t>(1));
  // With the parent gone (its session record kept by hand), the write-back says so.
  s.engine.documents.erase(s.engine.documents.begin());
  EXPECT_THAT(engine::write_back_smart_object_contents(s.engine, 0),
              HasErrorText("the smart object's document was closed"));
}

} // namespace
