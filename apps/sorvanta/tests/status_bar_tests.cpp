// The window's status bar: the document views it zooms, the readout settings it takes from the
// preferences and the readouts the pro themes draw in the window.

#include "chrome_window.hpp"

#include "app/doc_views.hpp"
#include "window/status_bar_input.hpp"
#include "window/window_chrome.hpp"

#include "editor_ui/theme.hpp"
#include "engine/run_command.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// A failed ASSERT_TRUE in a helper returns from the helper alone, so the failure is recorded but
// the calling test goes on.
void new_document(app::EditorApp &editor, int width, int height) {
  auto made =
      engine::run_command(editor.engine, "file.new", {{"width", width}, {"height", height}});
  ASSERT_TRUE(made) << made.error().display();
}

TEST(StatusBar, EachDocumentKeepsItsViewWhileOthersOpenAndClose) {
  app_test::ChromeWindow window;
  app::EditorApp &editor = *window.editor;
  new_document(editor, 30, 20);
  new_document(editor, 8, 4);
  // No frame is drawn in this test, so the views are matched to the documents by hand.
  app::sync_doc_views(editor.views, editor.engine);
  ASSERT_EQ(editor.views.size(), 2u);
  EXPECT_EQ(editor.views[1].image_size, (std::array<std::uint32_t, 2>{8, 4}));
  EXPECT_TRUE(editor.views[1].fit) << "a new view is fitted";
  editor.views[1].zoom = 3;
  editor.views[1].fit = false;
  // The 8 x 4 document moves from index 1 to index 0. Views matched by position alone would hand
  // it the 30 x 20 document's view and lose the zoom of 3.
  editor.engine.documents.erase(editor.engine.documents.begin()); // the first one closes
  editor.engine.active_document = 0;
  app::sync_doc_views(editor.views, editor.engine);
  ASSERT_EQ(editor.views.size(), 1u);
  EXPECT_EQ(editor.views[0].image_size, (std::array<std::uint32_t, 2>{8, 4}));
  EXPECT_FLOAT_EQ(editor.views[0].zoom, 3) << "the zoom stays with its document";
  EXPECT_FALSE(editor.views[0].fit);
}

TEST(StatusBar, TheInputCarriesTheActiveViewTheRulersAndTheMessage) {
  app_test::ChromeWindow window;
  app::EditorApp &editor = *window.editor;
  const app::InterfaceSettings settings = app::interface_settings(
      {{"unitsAndRulers", {{"rulers", "inches"}, {"pointSize", "traditional"}}}});
  EXPECT_EQ(settings.ruler_unit, "inches");
  EXPECT_TRUE(settings.traditional_points);
  EXPECT_EQ(app::interface_settings(nlohmann::json::object()).ruler_unit, "pixels");

  editor.status_message = "Couldn't save";
  // With no document open the message must still get through, beside a null active document.
  ui::StatusInput none = app::status_bar_input(editor, settings);
  EXPECT_EQ(none.active_document, nullptr);
  EXPECT_EQ(none.status_text, "Couldn't save");

  new_document(editor, 40, 10);
  app::sync_doc_views(editor.views, editor.engine);
  ui::StatusInput in = app::status_bar_input(editor, settings);
  ASSERT_NE(in.active_document, nullptr);
  EXPECT_EQ(in.rulers.unit, "inches");
  EXPECT_EQ(in.image_width, 40u);
  EXPECT_EQ(in.image_height, 10u);
  ASSERT_NE(in.zoom, nullptr);
  // The bar gets the address of the view's own zoom, not a copy, so `in` must not be kept past a
  // change to editor.views.
  EXPECT_EQ(in.zoom, &editor.views[0].zoom);
  EXPECT_EQ(in.status_readout, &editor.status_readout);
}

TEST(StatusBar, AZoomTypedIntoTheBarReplacesTheFittedCanvasZoom) {
  app::DocView view;
  // The smaller ratio wins: 50 / 200 is 0.25 and 100 / 100 is 1. In the next size 500 / 20 and 500
  // / 10 are both above 1, so the cap applies.
  EXPECT_FLOAT_EQ(app::canvas_scale(&view, 50, 100, 200, 100), 0.25f);
  EXPECT_FLOAT_EQ(view.zoom, 0.25f) << "a fitted view records the zoom the canvas used";
  EXPECT_FLOAT_EQ(app::canvas_scale(&view, 500, 500, 20, 10), 1.0f) << "never enlarged";
  view.zoom = 3;
  // Clearing fit is what makes the 3 last; a view still fitted would have it overwritten with 0.25
  // by the next call.
  view.fit = false;
  EXPECT_FLOAT_EQ(app::canvas_scale(&view, 50, 100, 200, 100), 3.0f);
  // Without a view the fitted scale is still worked out, with nowhere to record it.
  EXPECT_FLOAT_EQ(app::canvas_scale(nullptr, 50, 100, 200, 100), 0.25f);
}

} // namespace
