// "layer.smartFilter.transfer" through the real catalogue: moves and copies run as a job and
// commit one named step that undo and redo swap exactly; the refusals change nothing; and the
// job's finishing step refuses an answer of another type and restores the thread's document
// path on every path.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/doc_path.hpp"
#include "engine/jobs.hpp"
#include "engine/undo.hpp"
#include "layer_cmds/smart_filter_transfer.hpp"

#include "support/expected_matchers.hpp"

#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;

doc::SmartFilter transfer_filter(std::string command) {
  doc::SmartFilter filter;
  filter.command = std::move(command);
  return filter;
}

doc::Mask transfer_mask(float value) {
  doc::Mask mask;
  mask.surface = raster::new_surface(engine_test::rgba8_grey());
  raster::fill_rect(mask.surface, {0, 0, 4, 4}, std::vector<float>{value});
  return mask;
}

doc::Layer transfer_smart_layer(std::string name, std::vector<doc::SmartFilter> filters,
                                std::optional<doc::Mask> mask) {
  doc::SmartContent content;
  content.smart_filters = std::move(filters);
  content.filter_mask = std::move(mask);
  content.cache = raster::new_surface(engine_test::rgba8);
  raster::fill_rect(*content.cache, {0, 0, 8, 8}, std::vector<float>{0, 1, 0, 1});
  return doc::new_layer(std::move(name), std::move(content));
}

// "Source" (blur, sharpen; a mask of 0.25), "Target" (noise; optionally a mask of 0.75), a
// pixel layer "Plain" and a smart object "Bare" without filters.
struct TransferSetup {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  std::uint64_t source = 0, target = 0, plain = 0, bare = 0;

  explicit TransferSetup(bool target_mask = false) {
    doc::Document document = engine_test::small_document(16, 16, 0);
    document.layers.push_back(engine_test::pixel_layer("Plain"));
    document.layers.push_back(transfer_smart_layer("Bare", {}, std::nullopt));
    document.layers.push_back(transfer_smart_layer(
        "Target", {transfer_filter("filter.noise.addNoise")},
        target_mask ? std::optional(transfer_mask(191 / 255.0f)) : std::nullopt));
    document.layers.push_back(transfer_smart_layer(
        "Source", {transfer_filter("filter.blur.gaussianBlur"), transfer_filter("filter.sharpen")},
        transfer_mask(64 / 255.0f)));
    plain = document.layers[0].id;
    bare = document.layers[1].id;
    target = document.layers[2].id;
    source = document.layers[3].id;
    engine::add_document(engine, std::move(document));
  }

  const engine::DocumentEntry &entry() const { return *engine::active_entry(engine); }
  const doc::SmartContent &smart(std::uint64_t id) const {
    return std::get<doc::SmartContent>(doc::find_layer_by_id(entry().state->layers, id)->content);
  }
  std::vector<std::string> commands(std::uint64_t id) const {
    std::vector<std::string> out;
    for (const auto &filter : smart(id).smart_filters)
      out.push_back(filter.command);
    return out;
  }
  // The filter mask's value in 8-bit steps.
  std::optional<long> mask_value(std::uint64_t id) const {
    const auto &mask = smart(id).filter_mask;
    if (!mask)
      return std::nullopt;
    std::vector<float> px(1);
    raster::read_pixel_f32(mask->surface, 1, 1, px);
    return std::lround(px[0] * 255);
  }
  // Runs the command as the window does: a job, then its completion.
  engine::EngineResult<json> run_as_job(json params) {
    auto outcome =
        engine::run_command(engine, "layer.smartFilter.transfer", std::move(params), true);
    if (!outcome)
      return std::unexpected(outcome.error());
    EXPECT_TRUE(outcome->job.has_value());
    if (!outcome->job)
      return outcome->value.json();
    return engine::finish_command(engine, *outcome->job);
  }
};

struct TransferCase {
  const char *what;
  json params; // "from" and "to" are filled in
  bool target_mask;
  std::string step;
  std::vector<std::string> source_after, target_after;
  std::optional<long> source_mask, target_mask_after;
};

TEST(SmartFilterTransfer, MovesAndCopiesCommitOneStepThatUndoAndRedoSwapExactly) {
  const std::string blur = "filter.blur.gaussianBlur", sharpen = "filter.sharpen",
                    noise = "filter.noise.addNoise";
  const std::vector<TransferCase> cases = {
      {"move all",
       json::object(),
       false,
       "Move Smart Filters",
       {},
       {noise, blur, sharpen},
       std::nullopt,
       64},
      {"copy all",
       {{"copy", true}},
       false,
       "Copy Smart Filters",
       {blur, sharpen},
       {noise, blur, sharpen},
       64,
       64},
      {"move all onto a masked target keeps its mask",
       json::object(),
       true,
       "Move Smart Filters",
       {},
       {noise, blur, sharpen},
       std::nullopt,
       191},
      {"move one keeps the source mask while filters stay",
       {{"filter", 1}},
       false,
       "Move Smart Filter",
       {blur},
       {noise, sharpen},
       64,
       std::nullopt},
      {"copy one",
       {{"filter", 0}, {"copy", true}},
       false,
       "Copy Smart Filter",
       {blur, sharpen},
       {noise, blur},
       64,
       std::nullopt},
      {"copy not a boolean counts as a move",
       {{"filter", 0}, {"copy", "yes"}},
       false,
       "Move Smart Filter",
       {sharpen},
       {noise, blur},
       64,
       std::nullopt},
  };
  for (const TransferCase &c : cases) {
    SCOPED_TRACE(c.what);
    TransferSetup s(c.target_mask);
    const engine::DocState before = s.entry().state;
    json params = c.params;
    params["from"] = s.source;
    params["to"] = s.target;
    auto result = s.run_as_job(params);
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(result->dump(), json({{"from", s.source}, {"to", s.target}}).dump());
    EXPECT_EQ(s.entry().history.current_name, c.step);
    EXPECT_EQ(s.entry().history.undo.size(), 1u);
    EXPECT_EQ(s.commands(s.source), c.source_after);
    EXPECT_EQ(s.commands(s.target), c.target_after);
    EXPECT_EQ(s.mask_value(s.source), c.source_mask);
    EXPECT_EQ(s.mask_value(s.target), c.target_mask_after);
    const engine::DocState after = s.entry().state;
    ASSERT_TRUE(engine::undo(s.engine));
    EXPECT_EQ(s.entry().state, before);
    ASSERT_TRUE(engine::redo(s.engine));
    EXPECT_EQ(s.entry().state, after);
  }
}

TEST(SmartFilterTransfer, WithoutAJobScopeItCommitsAtOnce) {
  TransferSetup s;
  auto outcome = engine::run_command(s.engine, "layer.smartFilter.transfer",
                                     {{"from", s.source}, {"to", s.target}});
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_FALSE(outcome->job);
  EXPECT_EQ(outcome->value.json(), json({{"from", s.source}, {"to", s.target}}));
  EXPECT_EQ(s.entry().history.current_name, "Move Smart Filters");
}

TEST(SmartFilterTransfer, RefusalsLeaveTheDocumentAndHistoryUnchanged) {
  TransferSetup s;
  const std::string prefix = "invalid parameters for `layer.smartFilter.transfer`: ";
  const json src = s.source, dst = s.target;
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"to", dst}}, prefix + "`from` must be a layer id"},
      {{{"from", "Source"}, {"to", dst}}, prefix + "`from` must be a layer id"},
      {{{"from", -1}, {"to", dst}}, prefix + "`from` must be a layer id"},
      {{{"from", 2.5}, {"to", dst}}, prefix + "`from` must be a layer id"},
      {{{"from", src}, {"to", nullptr}}, prefix + "`to` must be a layer id"},
      {{{"from", src}, {"to", src}, {"copy", true}},
       prefix + "the smart filters are already on that layer"},
      {{{"from", src}, {"to", dst}, {"index", 0}},
       prefix + "name the filter with `filter` (no `filter`: all of them)"},
      {{{"from", 999999}, {"to", dst}}, "no such layer 999999"},
      {{{"from", s.plain}, {"to", dst}}, "the layer is not a smart object"},
      {{{"from", src}, {"to", s.plain}},
       prefix + "smart filters can only be dropped on a smart object"},
      {{{"from", src}, {"to", 999999}},
       prefix + "smart filters can only be dropped on a smart object"},
      {{{"from", s.bare}, {"to", dst}}, "the smart object has no smart filters"},
      {{{"from", src}, {"to", dst}, {"filter", 2}},
       prefix + "`filter` must be 0..2 (0 = bottom filter)"},
      {{{"from", src}, {"to", dst}, {"filter", -1}},
       prefix + "`filter` must be 0..2 (0 = bottom filter)"},
      {{{"from", src}, {"to", dst}, {"filter", 0.5}},
       prefix + "`filter` must be 0..2 (0 = bottom filter)"},
      {{{"from", src}, {"to", dst}, {"filter", "0"}},
       prefix + "`filter` must be 0..2 (0 = bottom filter)"},
  };
  const engine::DocState before = s.entry().state;
  for (const auto &[params, text] : cases) {
    SCOPED_TRACE(params.dump());
    auto outcome = engine::run_command(s.engine, "layer.smartFilter.transfer", params, true);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().display().substr(0, text.size()), text);
    EXPECT_TRUE(s.engine.jobs.empty());
  }
  EXPECT_EQ(s.entry().state, before);
  EXPECT_TRUE(s.entry().history.undo.empty());

  engine::Engine empty = engine::engine_new(engine::command_catalogue());
  EXPECT_THAT(engine::run_command(empty, "layer.smartFilter.transfer", {{"from", 1}, {"to", 2}}),
              HasErrorText("command `layer.smartFilter.transfer` is not available right now: "
                           "no document open"));
}

TEST(SmartFilterTransfer, FinishingStepRefusesAnotherAnswerTypeAndRestoresTheThreadContext) {
  TransferSetup s;
  const engine::DocState before = s.entry().state;
  const auto outer_colour = std::make_shared<const color::ProfileContext>();
  const auto job_colour = std::make_shared<const color::ProfileContext>();
  engine::SmartTransferJobRecord record{"Move Smart Filters", s.source, s.target,
                                        std::string("/job/doc.psd"), job_colour};
  {
    const engine::DocPathScope outer = engine::doc_path_scope_enter("/outer/one.psd");
    const color::ThreadCmykScope colour(outer_colour);
    EXPECT_THAT(
        engine::finish_smart_filter_transfer_job(record, s.engine, engine::make_job_output(42)),
        HasErrorText("internal error: job result type mismatch"));
    EXPECT_EQ(engine::current_doc_path(), "/outer/one.psd");
    EXPECT_EQ(color::thread_cmyk_transform(), outer_colour);
    EXPECT_THAT(engine::finish_smart_filter_transfer_job(record, s.engine, engine::JobOutput{}),
                HasErrorText("internal error: job result type mismatch"));
    EXPECT_EQ(s.entry().state, before);
    EXPECT_TRUE(s.entry().history.undo.empty());

    doc::Document next = *before;
    engine::SmartFilterTransfer transfer;
    transfer.source = s.source;
    transfer.target = s.target;
    ASSERT_TRUE(engine::transfer_smart_filters(transfer, next));
    record.color_context = nullptr; // none of its own: the thread's stays in force
    auto done = engine::finish_smart_filter_transfer_job(record, s.engine,
                                                         engine::make_job_output(std::move(next)));
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_EQ(engine::current_doc_path(), "/outer/one.psd");
    EXPECT_EQ(color::thread_cmyk_transform(), outer_colour);
    EXPECT_EQ(s.entry().history.current_name, "Move Smart Filters");
  }
  EXPECT_EQ(engine::current_doc_path(), std::nullopt);
  EXPECT_EQ(color::thread_cmyk_transform(), nullptr);
}

TEST(SmartFilterTransfer, WorkFailsWhenALayerIsGoneOrNoLongerSmart) {
  TransferSetup s;
  doc::Document copy = *s.entry().state;
  engine::SmartFilterTransfer to_plain;
  to_plain.source = s.source;
  to_plain.target = s.plain;
  EXPECT_THAT(engine::transfer_smart_filters(to_plain, copy),
              HasErrorText("the layer is not a smart object"));
  engine::SmartFilterTransfer from_gone;
  from_gone.source = 777777;
  from_gone.target = s.target;
  EXPECT_THAT(engine::transfer_smart_filters(from_gone, copy),
              HasErrorText(engine::EngineError::no_such_layer(777777).display()));
}

} // namespace
