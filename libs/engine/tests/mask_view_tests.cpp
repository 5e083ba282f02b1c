// "view.layerMask" and "layer.toggleMaskOverlay" by id and JSON parameters: the modes and their
// toggles, the layer parameter, errors, availability and the unchanged modified state.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Two pixel layers; the first has a mask, the second is active.
struct MaskViewSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  // Ids of the two layers, kept here because the document itself moves into the engine.
  std::uint64_t masked = 0, plain = 0;
  MaskViewSession() {
    doc::Document document = engine_test::small_document(8, 8, 2);
    // The mask is set before the document is added, so the session starts with a clean revision
    // and an empty undo list.
    document.layers[0].mask = doc::Mask{};
    // The ids must be read before the document is moved from below.
    masked = document.layers[0].id;
    plain = document.layers[1].id;
    engine::add_document(engine, std::move(document));
  }
  // Looks the entry up on each call and dereferences it, so a document has to be open.
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  engine::EngineResult<json> run(std::string_view id, json params = json::object()) {
    return engine::execute_and_wait(engine, id, std::move(params));
  }
  // The expected answer names the masked layer in each case, even when the call gave no `layer`,
  // since a view can only be shown for a layer with a mask.
  json answer(std::string_view mode) { return {{"layer", masked}, {"mode", mode}}; }
};

TEST(MaskView, ModesAndTogglesInSequence) {
  MaskViewSession s;
  // The starting revision must equal the clean one, or the comparison at the end would say nothing
  // about the view commands.
  const std::uint64_t clean = s.entry().clean_revision;
  ASSERT_EQ(s.entry().revision, clean);
  // The steps share one session, so each starts from the mode the step before it left. Without
  // `mode` the command toggles gray: off to gray, then gray to off. A toggle for the other mode
  // switches over instead of turning off, so `toggleGray` takes overlay to gray. The later steps
  // without `layer` rely on the first step having made the masked layer active.
  const std::pair<json, const char *> steps[] = {
      {{{"layer", s.masked}}, "gray"},
      {{{"layer", s.masked}}, "off"},
      {{{"layer", s.masked}, {"mode", "overlay"}}, "overlay"},
      {{{"layer", s.masked}, {"mode", "toggleGray"}}, "gray"},
      {{{"layer", s.masked}, {"mode", "toggleOverlay"}}, "overlay"},
      {{{"layer", s.masked}, {"mode", "gray"}}, "gray"},
      {{{"mode", "gray"}}, "gray"},
      {{{"mode", "off"}}, "off"},
      {{{"mode", "off"}}, "off"},
  };
  for (const auto &[params, mode] : steps)
    EXPECT_THAT(s.run("view.layerMask", params), HasValue(s.answer(mode))) << params;
  // The first step made the masked layer active; "gray" twice changed the entry once.
  EXPECT_EQ(s.entry().active_layer, s.masked);
  // Changing the view is not an edit: the document still counts as unmodified and there is nothing
  // to undo.
  EXPECT_EQ(s.entry().revision, s.entry().clean_revision);
  EXPECT_EQ(s.entry().history.undo.size(), 0u);
}

TEST(MaskView, OverlayToggleAndTheEditTarget) {
  MaskViewSession s;
  // Availability depends on the active layer, which is still the one without a mask. The next call
  // activates the masked layer, and the same command then runs.
  ASSERT_THAT(s.run("layer.toggleMaskOverlay"),
              HasErrorText("command `layer.toggleMaskOverlay` is not available right now: layer "
                           "\"Layer 2\" has no layer mask"));
  ASSERT_THAT(s.run("view.layerMask", {{"layer", s.masked}, {"mode", "gray"}}), HasValue());
  // Null parameters count as none, and the toggle moves from gray to overlay.
  EXPECT_THAT(s.run("layer.toggleMaskOverlay", nullptr), HasValue(s.answer("overlay")));
  EXPECT_THAT(
      s.run("layer.toggleMaskOverlay", json::array()),
      HasErrorText(
          "invalid parameters for `layer.toggleMaskOverlay`: params must be a JSON object"));
  // Overlay turns off here, which also shows that the rejected array call did not touch the mode.
  EXPECT_THAT(s.run("layer.toggleMaskOverlay"), HasValue(s.answer("off")));
  // Selecting another layer ends the view.
  ASSERT_THAT(s.run("view.layerMask", {{"mode", "gray"}}), HasValue(s.answer("gray")));
  ASSERT_THAT(engine::select_layer(s.engine, s.plain), HasValue());
  EXPECT_FALSE(s.entry().layer_mask_view);
}

TEST(MaskView, ErrorsLeaveTheViewAsItWas) {
  MaskViewSession s;
  // The ids -1 and "5" are refused by form, while 999 is well formed but not found. Mode names are
  // case-sensitive, so `Gray` is unknown. Plain `gray` without a layer falls on the active layer,
  // which has no mask. The 999 message lists the layers in the reverse of their array order.
  const std::pair<json, std::string> cases[] = {
      {{{"layer", -1}}, "invalid parameters for `view.layerMask`: `layer` must be a layer id"},
      {{{"layer", "5"}}, "invalid parameters for `view.layerMask`: `layer` must be a layer id"},
      {{{"mode", 3}}, "invalid parameters for `view.layerMask`: `mode` must be a string"},
      {{{"mode", "Gray"}},
       "invalid parameters for `view.layerMask`: unknown mode `Gray` "
       "(off|gray|overlay|toggleGray|toggleOverlay)"},
      {{{"mode", "gray"}},
       "invalid parameters for `view.layerMask`: layer \"Layer 2\" has no layer mask"},
      {{{"layer", 999}},
       fmt::format("no such layer 999; the document's layers are {} \"Layer 2\", {} \"Layer 1\" "
                   "(a `layer` param takes an id or a name)",
                   s.plain, s.masked)},
  };
  // All cases share one session, which works only because a refusal changes nothing.
  for (const auto &[params, text] : cases) {
    EXPECT_THAT(s.run("view.layerMask", params), HasErrorText(text)) << params;
    // A successful call can change the active layer, so a refused one must be shown to leave it
    // alone.
    EXPECT_EQ(s.entry().active_layer, s.plain) << params;
    EXPECT_FALSE(s.entry().layer_mask_view) << params;
  }
}

} // namespace
