/*
 * Checks the button row of the dialogs, from the plan to drawn frames. A dialog's kind, its JSON
 * form and some facts of the moment, such as a held Alt key, give a plan; clicks and the Enter key
 * are then answered from that plan. The later tests draw real dialog bodies through ImGui, for
 * rules that span frames: an Enter that must not close the box it opened, dragging by the title,
 * and the close button. The last one feeds badly typed forms to the bodies.
 */
#include "editor_ui/dialog_bodies.hpp"
#include "editor_ui/dialog_buttons.hpp"
#include "editor_ui/dialog_host.hpp"
#include "editor_ui/language.hpp"

#include "frame_harness.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ui {
namespace {

using nlohmann::json;

// "label/role/enabled" for each button, in plan order.
std::vector<std::string> button_summary(const DialogButtonPlan &plan) {
  // Roles appear as their enum numbers: 0 is the primary button, 1 an extra action, 2 cancel and 3
  // apply. Only a disabled button gets a suffix.
  std::vector<std::string> out;
  for (const DialogButton &b : plan.buttons)
    out.push_back(b.label + "/" + std::to_string(static_cast<int>(b.role)) +
                  (b.enabled ? "" : "/off"));
  return out;
}

TEST(DialogButtons, LabelsRolesAndEnabledByKindAndForm) {
  struct Case {
    DialogKind kind;
    json form;
    DialogButtonFacts facts;
    std::vector<std::string> buttons;
  };
  // Reset replaces Cancel only when Alt is held and the filter can be reset. The facts with Alt
  // alone show that the key by itself changes nothing.
  DialogButtonFacts alt_resettable;
  alt_resettable.alt_held = true;
  alt_resettable.filter_can_reset = true;
  DialogButtonFacts alt_only;
  alt_only.alt_held = true;
  DialogButtonFacts refused;
  refused.primary_allowed = false;
  DialogButtonFacts can_apply;
  can_apply.prefs_can_apply = true;
  // The dialog kind decides first; for a Form, marker keys in the JSON pick the labels. Some
  // markers look further: "__maskTrash" offers Delete only for a pixel mask, "__rasterize" changes
  // its labels only when a filter is named, and "__prefsui" adds Apply only for "prefs".
  const Case cases[] = {
      {DialogKind::About, json::object(), {}, {"OK/0"}},
      {DialogKind::Message, {{"message", "x"}}, {}, {"OK/0"}},
      {DialogKind::Form, json::object(), {}, {"OK/0", "Cancel/2"}},
      {DialogKind::NewDocument, json::object(), {}, {"Create/0", "Close/2"}},
      {DialogKind::NewDocument, json::object(), alt_only, {"Create/0", "Close/2"}},
      {DialogKind::Form, json::object(), alt_only, {"OK/0", "Cancel/2"}},
      {DialogKind::Form, {{"__filter", true}}, alt_resettable, {"OK/0", "Reset/2"}},
      // The marker keys decide in their order: "__deleteLayer" before "__export".
      {DialogKind::Form,
       {{"__export", true}, {"__deleteLayer", true}},
       {},
       {"Delete/0", "Cancel/2"}},
      {DialogKind::Form, {{"__diskChanged", true}}, {}, {"Replace/0", "Cancel/2"}},
      {DialogKind::Form, {{"__export", true}}, {}, {"Export/0", "Cancel/2"}},
      {DialogKind::Form, {{"__web", true}}, {}, {"Save…/0", "Cancel/2"}},
      {DialogKind::Form, {{"__print", true}}, {}, {"Print/0", "Cancel/2"}},
      {DialogKind::Form, {{"__cropPresetNew", true}}, refused, {"OK/0/off", "Cancel/2"}},
      {DialogKind::Form, {{"__prefsui", "prefs"}}, {}, {"OK/0", "Cancel/2", "Apply/3/off"}},
      {DialogKind::Form, {{"__prefsui", "prefs"}}, can_apply, {"OK/0", "Cancel/2", "Apply/3"}},
      {DialogKind::Form, {{"__prefsui", "shortcuts"}}, can_apply, {"OK/0", "Cancel/2"}},
      {DialogKind::Form,
       {{"__maskTrash", true}, {"kind", "pixel"}, {"canApply", false}},
       {},
       {"Apply/0/off", "Cancel/2", "Delete/1"}},
      {DialogKind::Form,
       {{"__maskTrash", true}, {"kind", "pixel"}, {"canApply", true}},
       {},
       {"Apply/0", "Cancel/2", "Delete/1"}},
      {DialogKind::Form, {{"__maskTrash", true}, {"kind", "vector"}}, {}, {"OK/0", "Cancel/2"}},
      {DialogKind::Form,
       {{"__rasterize", "type"}, {"filter", "filter.blur.gaussianBlur"}, {"smartObject", true}},
       {},
       {"Rasterize/0", "Cancel/2", "Convert to Smart Object/1"}},
      {DialogKind::Form,
       {{"__rasterize", "type"}, {"filter", "x"}, {"smartObject", false}},
       {},
       {"Rasterize/0", "Cancel/2"}},
      {DialogKind::Form, {{"__rasterize", "type"}}, {}, {"OK/0", "Cancel/2"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(button_summary(dialog_button_plan(c.kind, c.form, c.facts)), c.buttons)
        << c.form.dump();
  const json convert = {{"__rasterize", "type"}, {"filter", "x"}, {"smartObject", true}};
  // The long conversion label asks for a wider button than the short ones.
  EXPECT_EQ(dialog_button_plan(DialogKind::Form, convert, {}).buttons[2].min_width, 160);
}

TEST(DialogButtons, DrawOrderFollowsRolesAndThePlatform) {
  const json mask = {{"__maskTrash", true}, {"kind", "pixel"}, {"canApply", true}};
  const DialogButtonPlan plan = dialog_button_plan(DialogKind::Form, mask, {});
  const auto labels = [&](bool mac) {
    std::vector<std::string> out;
    // The order is a list of indexes into the plan, which itself stays Apply, Cancel, Delete.
    // Clicks can therefore keep using plan positions whatever the platform.
    for (const std::size_t i : button_draw_order(plan.buttons, mac))
      out.push_back(plan.buttons[i].label);
    return out;
  };
  // Elsewhere the primary button comes first and cancel last; on the Mac the primary button moves
  // to the right end.
  EXPECT_EQ(labels(false), (std::vector<std::string>{"Apply", "Delete", "Cancel"}));
  EXPECT_EQ(labels(true), (std::vector<std::string>{"Delete", "Cancel", "Apply"}));
}

TEST(DialogButtons, ClicksWriteTheChoiceAndAnswer) {
  json mask = {{"__maskTrash", true}, {"kind", "pixel"}, {"canApply", true}, {"choice", "apply"}};
  const DialogButtonPlan plan = dialog_button_plan(DialogKind::Form, mask, {});
  // Apply and Delete both confirm the dialog, so the result alone cannot tell them apart. The
  // click writes the difference to "choice" in the form, which is why the form is passed as
  // mutable.
  EXPECT_EQ(answer_click(plan, plan.buttons[2], mask).result, DialogResult::Confirmed);
  EXPECT_EQ(mask["choice"], "delete");
  EXPECT_EQ(answer_click(plan, plan.buttons[0], mask).result, DialogResult::Confirmed);
  EXPECT_EQ(mask["choice"], "apply");
  // A copy, so that the comparison below can prove that Cancel leaves the form as it was.
  json cancelled = mask;
  EXPECT_EQ(answer_click(plan, plan.buttons[1], cancelled).result, DialogResult::Dismissed);
  EXPECT_EQ(cancelled, mask);

  json filter = {{"__filter", true}};
  DialogButtonFacts alt;
  alt.alt_held = alt.filter_can_reset = true;
  const DialogButtonPlan reset = dialog_button_plan(DialogKind::Form, filter, alt);
  // Reset has the cancel role, yet it must not dismiss the dialog. The answer carries a separate
  // flag for it.
  const ButtonRowAnswer reset_answer = answer_click(reset, reset.buttons[1], filter);
  EXPECT_TRUE(reset_answer.reset);
  EXPECT_EQ(reset_answer.result, DialogResult::Undecided); // the dialog stays open

  json prefs = {{"__prefsui", "prefs"}};
  const DialogButtonPlan p = dialog_button_plan(DialogKind::Form, prefs, {});
  const ButtonRowAnswer applied = answer_click(p, p.buttons[2], prefs);
  // Apply likewise reports through its own flag and leaves the dialog undecided, so the user can
  // go on editing.
  EXPECT_TRUE(applied.apply);
  EXPECT_EQ(applied.result, DialogResult::Undecided);

  json about = json::object();
  const DialogButtonPlan ok = dialog_button_plan(DialogKind::About, about, {});
  // About has nothing to confirm, so its OK only dismisses.
  EXPECT_EQ(answer_click(ok, ok.buttons[0], about).result, DialogResult::Dismissed);
}

TEST(DialogButtons, EnterRule) {
  const DialogButtonPlan form = dialog_button_plan(DialogKind::Form, json::object(), {});
  const DialogButtonPlan about = dialog_button_plan(DialogKind::About, json::object(), {});
  DialogButtonFacts refused;
  refused.primary_allowed = false;
  const DialogButtonPlan blocked = dialog_button_plan(DialogKind::Form, json::object(), refused);
  // The mask prompt's Apply may be off; Enter still confirms with the stored choice.
  const DialogButtonPlan mask = dialog_button_plan(
      DialogKind::Form, {{"__maskTrash", true}, {"kind", "pixel"}, {"canApply", false}}, {});
  // The base case: Enter pressed in a dialog that may receive it. The states below change one
  // aspect each, so a failing case points to a single condition.
  EnterState pressed;
  pressed.enter_pressed = pressed.enter_allowed = true;
  EnterState not_top = pressed;
  not_top.enter_allowed = false;
  EnterState editing = pressed;
  editing.has_editable_fields = editing.field_being_edited = true;
  // A focused widget keeps Enter for itself only in a dialog with editable fields. Without fields
  // the key still goes to the primary button.
  EnterState focused = pressed;
  focused.has_editable_fields = focused.widget_has_keyboard = true;
  EnterState focused_no_fields = pressed;
  focused_no_fields.widget_has_keyboard = true;
  EnterState shown = pressed;
  shown.shown_before = true;
  struct Case {
    const DialogButtonPlan *plan;
    EnterState enter;
    DialogResult expected;
  };
  // The first row to differ from a plain confirm has no key press at all. A blocked primary button
  // refuses Enter, while the mask prompt accepts it although its Apply is off. About answers Enter
  // only after it has been shown before.
  const Case cases[] = {
      {&form, pressed, DialogResult::Confirmed},
      {&form, EnterState{}, DialogResult::Undecided},
      {&form, not_top, DialogResult::Undecided},
      {&form, editing, DialogResult::Undecided},
      {&form, focused, DialogResult::Undecided},
      {&form, focused_no_fields, DialogResult::Confirmed},
      {&blocked, pressed, DialogResult::Undecided},
      {&mask, pressed, DialogResult::Confirmed},
      {&about, pressed, DialogResult::Undecided}, // the Enter that opened it
      {&about, shown, DialogResult::Dismissed},
  };
  // Counts by index, because neither the plan nor the state has a text form to print on failure.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(answer_enter(*cases[i].plan, cases[i].enter), cases[i].expected) << "case " << i;
}

// One frame of a dialog body in a plain window; returns the context after the frame.
DialogBodyContext dialog_frame(DialogKind kind, const json &form, json &work, bool enter) {
  ImGui::SetNextWindowPos(ImVec2(10, 10));
  ImGui::Begin("##button-row-dialog", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize);
  // The context takes pointers to the caller's forms and receives the answers. It is returned by
  // value, so the results outlive the frame, but both forms must outlive the context.
  DialogBodyContext ctx;
  ctx.kind = kind;
  ctx.form = &form;
  ctx.work_form = &work;
  // The same id on each call marks successive frames as one dialog.
  ctx.dialog_id = 7;
  ctx.enter_allowed = enter;
  (void)dialog_body(ctx);
  ImGui::End();
  return ctx;
}

TEST(DialogButtons, MessageBoxIgnoresTheEnterThatOpenedIt) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness h;
  const json form = {{"message", "Done"}};
  json work = form;
  DialogResult result = DialogResult::Undecided;
  // The key is queued before the dialog's first frame, which imitates the Enter that triggered the
  // message.
  h.key(ImGuiKey_Enter);
  h.frame([&] { result = dialog_frame(DialogKind::Message, form, work, true).result; });
  EXPECT_EQ(result, DialogResult::Undecided);
  h.frame([&] { result = dialog_frame(DialogKind::Message, form, work, true).result; });
  EXPECT_EQ(result, DialogResult::Undecided); // Enter is no longer pressed
  // A fresh press, now that the dialog has been on screen, is the first one that counts.
  h.key(ImGuiKey_Enter);
  h.frame([&] { result = dialog_frame(DialogKind::Message, form, work, true).result; });
  EXPECT_EQ(result, DialogResult::Dismissed);
}

TEST(DialogTitleRow, CloseButtonAndDragArea) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness h;
  const json form = {{"message", "Done"}};
  json work = form;
  DialogBodyContext out;
  // Filled while drawing, because an auto-sized window knows its position and size only inside the
  // frame.
  ImVec2 pos, size;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::Begin("##title-row", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize);
    DialogBodyContext ctx;
    ctx.kind = DialogKind::Message;
    ctx.form = &form;
    ctx.work_form = &work;
    ctx.title = "Notice";
    (void)dialog_body(ctx);
    // Copies the whole context, so each check sees the output of the latest frame only.
    out = ctx;
    pos = ImGui::GetWindowPos();
    size = ImGui::GetWindowSize();
    ImGui::End();
  };
  h.frame(draw);
  // An auto-sized window measures its content in the first frame and takes that size in the next,
  // so two are needed before the size can be used.
  h.frame(draw);
  const float right = pos.x + size.x - ImGui::GetStyle().WindowPadding.x;
  const float title_y = pos.y + ImGui::GetStyle().WindowPadding.y + 9;
  // Dragging the title reports the pointer's movement of the frame.
  h.move_to(pos.x + 40, title_y);
  h.frame(draw);
  // The pointer rests on the title for one frame before the press, because ImGui activates an item
  // only when it is already hovered.
  h.press(true);
  h.frame(draw);
  h.move_to(pos.x + 55, title_y + 4);
  h.frame(draw);
  // The pointer went from x + 40 to x + 55 and down by 4. The value is the step of this frame, not
  // the total since the press.
  EXPECT_FLOAT_EQ(out.drag_delta_out[0], 15);
  EXPECT_FLOAT_EQ(out.drag_delta_out[1], 4);
  EXPECT_FALSE(out.close_out);
  h.press(false);
  h.frame(draw);
  // After the release there is nothing left to report, so a caller can add the delta on every
  // frame without asking for the button state.
  EXPECT_FLOAT_EQ(out.drag_delta_out[0], 0);
  // The close button sits in the last 20 points, past the end of the drag area: pressing it
  // moves nothing, and its click sets close_out.
  h.move_to(right - 10, title_y);
  h.frame(draw);
  h.press(true);
  h.frame(draw);
  EXPECT_FLOAT_EQ(out.drag_delta_out[0], 0);
  h.press(false);
  h.frame(draw);
  // The click counts on release, not on press, like other ImGui buttons.
  EXPECT_TRUE(out.close_out);
}

TEST(DialogButtons, PromptBodiesShowTheirTexts) {
  const LanguageScope english_only(english());
  EXPECT_EQ(mask_trash_message({{"kind", "vector"}}), "Delete the vector mask?");
  EXPECT_EQ(mask_trash_message({{"kind", "pixel"}}), "Apply mask to layer before removing?");
  // A message in the form takes precedence over the text built from the kind.
  EXPECT_EQ(mask_trash_message({{"kind", "vector"}, {"message", "Gone?"}}), "Gone?");
  EXPECT_EQ(delete_layer_message(json::object()), "Delete layer?");
  // A message that is not a string is ignored, and the default text stands in.
  EXPECT_EQ(delete_layer_message({{"message", 3}}), "Delete layer?");
}

} // namespace
} // namespace ui

namespace ui {
namespace {

// Forms also come from the control protocol: every body takes wrongly typed values.
TEST(DialogBodies, WronglyTypedFormValuesNeverThrow) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness h;
  // Each marker selects a body or a button plan, and each is tried with all seven odd values,
  // which makes 133 frames in one harness.
  const char *markers[] = {
      "__guideLayout", "__newBrushPreset", "__fill",          "__patternFill", "__stroke",
      "__deleteLayer", "__diskChanged",    "__insertStop",    "__newLayer",    "__maskTrash",
      "__rasterize",   "__duplicateLayer", "__resetAllTools", "__colorPicker", "__export",
      "__newGuide",    "__filter",         "__prefsui",       "__adjust"};
  const char *keys[] = {
      "message",       "allowContinue", "name",        "mode",         "opacity",
      "fillNeutral",   "color",         "contents",    "pattern",      "angle",
      "scale",         "link",          "width",       "location",     "destination",
      "documentName",  "kind",          "canApply",    "choice",       "filter",
      "smartObject",   "__mode",        "__hsv",       "__lab",        "__orig",
      "__webOnly",     "brush",         "orientation", "position",     "__error",
      "__command",     "skip",          "captureSize", "toolSettings", "colorAdaptation",
      "clipToPrevious"};
  // One value for each JSON type, with both an integer and a negative fraction, so that a reader
  // expecting one type meets all the others.
  const nlohmann::json odd[] = {
      nullptr, 7, -1.5, "text", nlohmann::json::array({1, "x"}), nlohmann::json::object({{"a", 1}}),
      true};
  for (const char *marker : markers)
    for (const nlohmann::json &value : odd) {
      // The marker itself gets the odd value too, so its mere presence and its content are both
      // tested. The loop then gives every known key that same value.
      nlohmann::json form = {{marker, value}};
      for (const char *key : keys)
        form[key] = value;
      // The body edits this copy, while the original form stays as it was opened.
      nlohmann::json work = form;
      // Reading a json value as the wrong type throws, and an exception in the middle of a frame
      // would skip ImGui::End. The bodies therefore have to check types before they read.
      EXPECT_NO_THROW(h.frame([&] {
        ImGui::Begin("##odd", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        DialogBodyContext ctx;
        ctx.form = &form;
        ctx.work_form = &work;
        ctx.enter_allowed = true;
        (void)dialog_body(ctx);
        ImGui::End();
      })) << marker
          << " = " << value.dump();
    }
}

} // namespace
} // namespace ui
