/*
 * Covers the state a session keeps around its documents: their ids, which one is active, their
 * order, the selected layers, the colour pair used for masks, and the path that is current on a
 * thread. The session tests change an engine through its functions, and sometimes by setting
 * fields directly, then compare positions, ids and revisions. The path test checks values that
 * last as long as a scope object and belong to one thread. The remaining tests fix the wording of
 * errors and of the layer hint that users see.
 */
#include "engine_fixture.hpp"

#include "engine/doc_path.hpp"

#include "doc/ids.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

using engine_test::EngineWithDocument;
using engine_test::small_document;
using nlohmann::json;
using testing_support::HasErrorText;

TEST(Session, IdsAreNeverReused) {
  EngineWithDocument s;
  std::set<std::uint64_t> ids;
  // Adding one document repeatedly gives each entry a new document id but keeps the layer ids,
  // which is why the loop below accepts repeats of these two layers alone.
  const doc::Document document = small_document(8, 8, 2);
  for (int i = 0; i < 3; ++i)
    engine::add_document(s.engine, document); // the same document three times
  // Closing in between checks that the id of a closed document is not handed out again among the
  // entries. The count works out as 1 + 3 - 1 + 1 = 4 documents.
  ASSERT_TRUE(engine::close_document(s.engine, 1));
  engine::add_document(s.engine, small_document(8, 8, 1));
  for (const auto &entry : s.engine.documents) {
    EXPECT_TRUE(ids.insert(entry.state->id).second);
    for (const auto &layer : entry.state->layers)
      EXPECT_TRUE(ids.insert(layer.id).second || layer.id == document.layers[0].id ||
                  layer.id == document.layers[1].id);
  }
  EXPECT_EQ(ids.size(), 4u + 2 + 1 + 1); // 4 documents, the shared layers once, two fresh
  // Fresh ids from any thread stay distinct.
  std::vector<std::uint64_t> a(1000), b(1000);
  std::thread t([&] {
    for (auto &id : a)
      id = doc::next_id();
  });
  for (auto &id : b)
    id = doc::next_id();
  // The join has to come before the vector filled by the thread is read, or the two threads would
  // race on it.
  t.join();
  std::set<std::uint64_t> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  EXPECT_EQ(all.size(), 2000u);
}

TEST(Session, ClosingPicksTheNextActiveDocument) {
  EngineWithDocument s;
  engine::add_document(s.engine, small_document());
  engine::add_document(s.engine, small_document());
  // An added document becomes the active one, so after two more the last of the three positions is
  // active.
  EXPECT_EQ(s.engine.active_document, 2u);
  ASSERT_TRUE(
      engine::close_document(s.engine, 2)); // the active last one: the new last becomes active
  EXPECT_EQ(s.engine.active_document, 1u);
  ASSERT_TRUE(engine::set_active_document(s.engine, 1));
  ASSERT_TRUE(engine::close_document(s.engine, 0)); // before the active one: it moves down
  EXPECT_EQ(s.engine.active_document, 0u);
  // Clearing the active position by hand sets up the case where a document is closed while none is
  // active.
  s.engine.active_document.reset();
  engine::add_document(s.engine, small_document());
  s.engine.active_document.reset();
  ASSERT_TRUE(engine::close_document(s.engine, 0)); // none active: the entry now at the position
  EXPECT_EQ(s.engine.active_document, 0u);
  ASSERT_TRUE(engine::close_document(s.engine, 0));
  // Closing the last document leaves no active position rather than a stale 0, and a further close
  // is refused.
  EXPECT_FALSE(s.engine.active_document);
  EXPECT_FALSE(engine::close_document(s.engine, 0));
}

TEST(Session, MovingKeepsTheActiveDocument) {
  EngineWithDocument s;
  engine::add_document(s.engine, small_document());
  engine::add_document(s.engine, small_document());
  const std::uint64_t active = s.entry().state->id;
  // The call returns where the document ended up. The active position must follow the document
  // that moved from 2 to 0, not stay at 2.
  EXPECT_EQ(engine::move_document(s.engine, 2, 0), 0u);
  EXPECT_EQ(s.entry().state->id, active);
  // A target past the end is held to the last place, so 99 becomes 2 with three documents. A
  // source past the end is refused instead.
  EXPECT_EQ(engine::move_document(s.engine, 0, 99), 2u);
  EXPECT_EQ(s.engine.active_document, 2u);
  EXPECT_FALSE(engine::move_document(s.engine, 3, 0));
}

TEST(Session, SelectingALayerNeverMarksTheDocumentChanged) {
  EngineWithDocument s(2);
  const std::uint64_t bottom = s.entry().state->layers[0].id;
  ASSERT_TRUE(engine::select_layer(s.engine, bottom));
  // A document counts as unchanged while its revision equals the clean one, so the two are checked
  // together. The known but empty region means that nothing has to be redrawn.
  EXPECT_EQ(s.entry().revision, 2u);
  EXPECT_EQ(s.entry().clean_revision, 2u);
  EXPECT_TRUE(s.entry().changed_region.known);
  EXPECT_TRUE(s.entry().changed_region.rect.empty());
  EXPECT_THAT(engine::select_layer(s.engine, 777), HasErrorText("no such layer LayerId(777)"));
  // It shares the command table but holds no document, so the missing document is reported before
  // the layer is looked for.
  engine::Engine empty = engine::engine_new(s.engine.commands);
  EXPECT_THAT(engine::select_layer(empty, bottom), HasErrorText("no active document"));
}

TEST(Session, SelectedLayersInTreeOrderAndDeletedActiveLayer) {
  EngineWithDocument s(1);
  doc::Document next = *s.entry().state;
  doc::Layer group = doc::new_layer("Group", doc::GroupContent{});
  auto &children = std::get<doc::GroupContent>(group.content).children;
  children.push_back(engine_test::pixel_layer("Inner A"));
  children.push_back(engine_test::pixel_layer("Inner B"));
  // The ids are copied out before the group is moved into the document, because the reference to
  // its children must not be used after that.
  const std::uint64_t a = children[0].id, b = children[1].id, top = next.layers[0].id;
  next.layers.insert(next.layers.begin(), std::move(group));
  engine::commit_document_state(s.engine, std::move(next), "Group");
  // The selection is set in reverse on purpose. The group was inserted at the bottom, so tree
  // order gives its children a and b first and then the old layer.
  s.entry().selected_layers = {top, b, a};
  EXPECT_EQ(engine::selected_layer_ids(s.entry()), (std::vector<std::uint64_t>{a, b, top}));

  // No layer has this id, which is the state left when the active layer is deleted.
  s.entry().active_layer = 4242;
  EXPECT_EQ(engine::active_layer(s.engine).error(), "no active layer");
}

TEST(Session, ActivatingAMaskEditingDocumentSwapsTheColourPairOnce) {
  EngineWithDocument s;
  s.entry().channel_target.kind = engine::ChannelTarget::Kind::LayerMask;
  engine::add_document(s.engine, small_document());
  s.entry().channel_target.kind = engine::ChannelTarget::Kind::LayerMask;
  engine::add_document(s.engine, small_document());
  // Set while the third document, which edits no mask, is active, so this is the normal colour
  // that the next switch has to put aside.
  s.engine.foreground = {0.25f, 0, 0, 1};
  ASSERT_TRUE(engine::set_active_document(s.engine, 0));
  EXPECT_TRUE(s.engine.mask_colours_active);
  EXPECT_EQ(s.engine.other_colours[0], (engine::Rgba{0.25f, 0, 0, 1}));
  const engine::Rgba mask_foreground = s.engine.foreground;
  ASSERT_TRUE(engine::set_active_document(s.engine, 1));
  // Going from one mask-editing document to another must not swap again. A second swap would bring
  // the red 0.25 back as the foreground.
  EXPECT_EQ(s.engine.foreground, mask_foreground);
  EXPECT_FALSE(engine::set_active_document(s.engine, 3));
}

TEST(DocPath, ScopesNestAndThreadsStartEmpty) {
  EXPECT_FALSE(engine::current_doc_path());
  std::optional<std::string> copy;
  {
    // The path lasts as long as the returned object, so it needs a name. A discarded result would
    // end its scope at once.
    auto outer = engine::doc_path_scope_enter("/a/one.psd");
    {
      auto inner = engine::doc_path_scope_enter("/b/two.psd");
      EXPECT_EQ(engine::current_doc_path(), "/b/two.psd");
      {
        // An empty path hides the outer ones for its scope; it does not fall back to them.
        auto blank = engine::doc_path_scope_enter("");
        EXPECT_FALSE(engine::current_doc_path());
      }
      copy = engine::current_doc_path();
    }
    EXPECT_EQ(engine::current_doc_path(), "/a/one.psd");
    // Starts with a text so that the check below fails if the thread does not write to it.
    std::optional<std::string> seen{"unset"};
    // The outer scope is still open on this thread, yet the new thread must see no path.
    std::thread([&] { seen = engine::current_doc_path(); }).join();
    EXPECT_FALSE(seen);
  }
  EXPECT_FALSE(engine::current_doc_path());
  EXPECT_EQ(copy, "/b/two.psd");
}

TEST(EngineError, DisplayTexts) {
  using E = engine::EngineError;
  // With a hint the layer is given as a plain number, without it as LayerId. A free message is
  // passed through unchanged, even when it is empty.
  const std::pair<E, const char *> cases[] = {
      {E::unknown_command("a.b"), "unknown command `a.b`"},
      {E::unavailable("a.b", "no selection"),
       "command `a.b` is not available right now: no selection"},
      {E::invalid_params("a.b", "`job` must be a job id"),
       "invalid parameters for `a.b`: `job` must be a job id"},
      {E::no_document(), "no active document"},
      {E::no_such_layer(12), "no such layer LayerId(12)"},
      {E::no_such_layer_hint(12, "hint"), "no such layer 12; hint"},
      {E::message(""), ""},
      {E::cancelled(), "cancelled"},
  };
  for (const auto &[error, text] : cases)
    EXPECT_EQ(error.display(), text);
}

TEST(LayerListHint, BoundedListFromTheTop) {
  doc::Document empty = small_document(8, 8, 0);
  EXPECT_EQ(engine::layer_list_hint(empty), "the document has no layers");

  doc::Document many = small_document(8, 8, 25);
  // Names are cut at 64 characters: the 70 become 64 and an ellipsis, while the name of exactly 64
  // stays whole. The third name checks that quotes are escaped.
  many.layers[24].name = std::string(70, 'x');
  many.layers[23].name = std::string(64, 'y');
  many.layers[22].name = "say \"hi\"";
  const std::string hint = engine::layer_list_hint(many);
  EXPECT_TRUE(
      hint.starts_with(fmt::format("the document's layers are {} \"{}\u2026\", {} \"{}\", {} "
                                   "\"say \\\"hi\\\"\", ",
                                   many.layers[24].id, std::string(64, 'x'), many.layers[23].id,
                                   std::string(64, 'y'), many.layers[22].id)))
      << hint;
  // The list stops after 20 layers, from index 24 down to 5. That leaves 25 - 20 = 5 to be
  // counted, and index 5 carries the name Layer 6.
  EXPECT_TRUE(hint.ends_with(fmt::format("{} \"Layer 6\", \u2026 5 more (see `document.inspect`) "
                                         "(a `layer` param takes an id or a name)",
                                         many.layers[5].id)))
      << hint;
}

} // namespace
