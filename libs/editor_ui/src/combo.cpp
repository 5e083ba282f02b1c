/*
 * Draws combo boxes with Dear ImGui that can preview a choice before it is taken. combo_choice and
 * combo_choice_bool turn their items into labels and values and find the current one; run_combo
 * draws the button and list and applies typing, wheel, clicks and arrow keys. Accepted choices go
 * into the caller's value and the outcome's changes, while a hovered item is only reported as a
 * preview. Memory looked up by ID carries type-ahead, wheel remainder and the press guard between
 * frames.
 */
#include "editor_ui/combo.hpp"

#include "editor_ui/press_menu.hpp"
#include "editor_ui/slider.hpp"
#include "editor_ui/translate.hpp"
#include "editor_ui/window_memory.hpp"
#include "widget_draw.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <utility>

namespace ui {

using namespace detail;

namespace {

struct ComboMemory {
  bool scroll_to_current = false;
  TypeAhead type_ahead;
  // Far enough below frame 0 that the first showing counts as a fresh opening.
  int last_shown_frame = -10;
  float wheel_remainder = 0;
};

std::u32string frame_typed_text() {
  std::u32string typed;
  const ImGuiIO &io = ImGui::GetIO();
  for (int i = 0; i < io.InputQueueCharacters.Size; ++i)
    typed += static_cast<char32_t>(io.InputQueueCharacters[i]);
  return typed;
}

} // namespace

// run_combo sets arm in a frame where typing or the wheel acted on the choice, and withholds its
// hover preview while the result is true. The origin of the current left press is passed on, or
// nothing when the button is up.
bool popup_press_guard(unsigned id, bool arm) {
  std::optional<std::pair<float, float>> origin;
  if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    const ImVec2 at = ImGui::GetIO().MouseClickedPos[ImGuiMouseButton_Left];
    origin = std::pair<float, float>{at.x, at.y};
  }
  return window_memory().get<PressGuard>("popup-press-guard", id).check(arm, origin);
}

namespace {

// The combo box's button, drawn as the toolkit draws its own. Its list opens and closes on the
// pointer press, not the release, so one press can open the list, move onto a choice and take it
// on release. The button never holds the pointer, which leaves the list's items hoverable while
// that press lasts.
bool begin_press_combo(ImGuiID id, const char *preview) {
  ImGuiContext &g = *ImGui::GetCurrentContext();
  ImGuiWindow *window = ImGui::GetCurrentWindow();
  const ImGuiStyle &style = g.Style;
  // The list's size constraints are for the list's window only, as the toolkit's combo does.
  const ImGuiNextWindowDataFlags list_constraints = g.NextWindowData.Flags;
  g.NextWindowData.ClearFlags();
  const float height = ImGui::GetFrameHeight();
  const ImVec2 at = window->DC.CursorPos;
  const ImRect bb(at, ImVec2(at.x + ImGui::CalcItemWidth(), at.y + height));
  ImGui::ItemSize(bb, style.FramePadding.y);
  if (!ImGui::ItemAdd(bb, id))
    return false;
  bool hovered = false, held = false;
  const bool pressed =
      ImGui::ButtonBehavior(bb, id, &hovered, &held,
                            ImGuiButtonFlags_PressedOnClick | ImGuiButtonFlags_NoHoldingActiveId);
  // A click gives the button the keyboard, so the arrows and typing reach it once the list
  // closes.
  if (pressed)
    ImGui::SetFocusID(id, window);
  const bool open = press_menu_state(id, pressed);
  const float arrow = height;
  const ImU32 frame = ImGui::GetColorU32(hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg);
  const ImU32 button =
      ImGui::GetColorU32(open || hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button);
  ImGui::RenderNavHighlight(bb, id);
  window->DrawList->AddRectFilled(bb.Min, ImVec2(bb.Max.x - arrow, bb.Max.y), frame,
                                  style.FrameRounding, ImDrawFlags_RoundCornersLeft);
  window->DrawList->AddRectFilled(ImVec2(bb.Max.x - arrow, bb.Min.y), bb.Max, button,
                                  style.FrameRounding, ImDrawFlags_RoundCornersRight);
  ImGui::RenderArrow(
      window->DrawList,
      ImVec2(bb.Max.x - arrow + style.FramePadding.y, bb.Min.y + style.FramePadding.y),
      ImGui::GetColorU32(ImGuiCol_Text), ImGuiDir_Down, 1.0f);
  if (style.FrameBorderSize > 0)
    window->DrawList->AddRect(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_Border),
                              style.FrameRounding, 0, style.FrameBorderSize);
  ImGui::RenderTextClipped(ImVec2(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y),
                           ImVec2(bb.Max.x - arrow, bb.Max.y), preview, nullptr, nullptr);
  if (!open)
    return false;
  // BeginComboPopup takes the limits back here. When it returns true the caller must call
  // EndCombo, otherwise it must not.
  g.NextWindowData.Flags = list_constraints;
  return ImGui::BeginComboPopup(id, bb, ImGuiComboFlags_None);
}

// One combo box over labels already chosen for display; indices stand for the choices.
template <class T>
ComboOutcome<T> run_combo(std::string_view id, std::optional<std::size_t> current,
                          const std::vector<std::string> &labels, float width, bool wheel,
                          const std::vector<T> &values, T &value) {
  ComboOutcome<T> out;
  // The view need not end in a zero, so both ends are passed.
  ImGui::PushID(id.data(), id.data() + id.size());
  ComboMemory &memory = window_memory().get<ComboMemory>("combo", ImGui::GetID("##combo"));
  const bool enabled = !(ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled);
  bool scroll = false;
  if (wheel && enabled)
    scroll = std::exchange(memory.scroll_to_current, false);
  // Moves current as well, so a later input in the same frame starts from the new choice. changes
  // may get several entries in one frame, in the order taken.
  const auto set = [&](std::size_t i) {
    current = i;
    value = values[i];
    out.changes.push_back(value);
  };
  // A value matching no item shows as a dash, and stays untouched until a choice is made.
  const std::string selected = current ? labels[*current] : std::string("\u2014");
  ImGui::SetNextItemWidth(width);
  float widest = 0;
  for (const auto &l : labels)
    widest = std::max(widest, ImGui::CalcTextSize(l.c_str()).x);
  // The list is at least as wide as its widest label plus padding and at most 420 high; beyond
  // that it scrolls.
  ImGui::SetNextWindowSizeConstraints(ImVec2(widest + 2 * ImGui::GetStyle().FramePadding.x, 0),
                                      ImVec2(FLT_MAX, 420));
  bool armed = false;
  bool list_hovered = false;
  const ImGuiID combo_id = ImGui::GetID("##combo");
  if (begin_press_combo(combo_id, selected.c_str())) {
    const int frame = ImGui::GetFrameCount();
    // A gap of more than two frames means the list was closed in between, so earlier typed letters
    // are forgotten: shown at frame 100 and again at 101 keeps them, at 130 drops them.
    if (frame - memory.last_shown_frame > 2)
      memory.type_ahead = {};
    memory.last_shown_frame = frame;
    std::vector<std::u32string> lowered;
    for (const auto &l : labels)
      lowered.push_back(lowercase_label(l));
    if (const auto hit =
            type_ahead(memory.type_ahead, frame_typed_text(), ImGui::GetTime(), lowered, current)) {
      set(*hit);
      armed = scroll = true;
    }
    if (key_pressed(ImGuiKey_Enter))
      ImGui::CloseCurrentPopup();
    list_hovered = ImGui::IsWindowHovered();
    if (wheel && list_hovered) {
      const float n = wheel_notches({WheelEvent{0, ImGui::GetIO().MouseWheel, false, false}},
                                    memory.wheel_remainder, true, 1.0f, 40.0f);
      for (const std::size_t i : wheel_steps(current, n, labels.size()))
        set(i);
      if (n != 0)
        armed = scroll = true;
    }
    std::vector<std::pair<float, float>> rows;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const bool is_current = current && *current == i;
      // Chosen on release over it, also at the end of the press that opened the list.
      (void)ImGui::Selectable((labels[i] + "##" + std::to_string(i)).c_str(), is_current,
                              ImGuiSelectableFlags_DontClosePopups);
      // The Selectable's own result is ignored and it may not close the popup, because taking the
      // choice is left to this check on the item just drawn.
      if (press_menu_close_on_click())
        set(i);
      if (is_current && scroll)
        ImGui::SetScrollHereY();
      if (ImGui::IsItemHovered())
        out.preview = values[i];
      rows.emplace_back(ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().y);
    }
    if (!out.preview && list_hovered)
      if (const auto near = nearest_item(rows, ImGui::GetIO().MousePos.y))
        out.preview = values[*near];
    if (!labels.empty()) {
      // Runs after the rows, so current already includes a choice typed or clicked this frame; the
      // highlight follows in the next one.
      if (const auto step = arrow_step(current, key_pressed(ImGuiKey_DownArrow),
                                       key_pressed(ImGuiKey_UpArrow), labels.size()))
        set(*step);
    }
    ImGui::EndCombo();
  }
  // With the list closed, the wheel steps the choice while the pointer is over the button. An open
  // list handles the wheel itself, so this branch waits until it is closed.
  if (wheel && enabled && !list_hovered && !ImGui::IsPopupOpen(combo_id, ImGuiPopupFlags_None)) {
    const bool hovered = ImGui::IsItemHovered();
    const float n = wheel_notches({WheelEvent{0, ImGui::GetIO().MouseWheel, false, false}},
                                  memory.wheel_remainder, hovered, 1.0f, 40.0f);
    if (hovered)
      ImGui::GetIO().MouseWheel = 0; // the panel around does not scroll
    for (const std::size_t i : wheel_steps(current, n, labels.size()))
      set(i);
    armed = armed || n != 0;
  }
  // Called on frames without a change too, so the guard sees the press and the release. After a
  // wheel or typed change the list may scroll under a resting pointer, and a preview of the row
  // now beneath it would hide the new choice.
  if (popup_press_guard(combo_id, armed))
    out.preview.reset();
  ImGui::PopID();
  return out;
}

} // namespace

// Labels are translated for display but matching uses the untranslated value, so the language does
// not matter. With duplicate values the first match is current.
ComboOutcome<std::string> combo_choice(std::string_view id, std::string &value,
                                       const std::vector<ChoiceItem> &items, float width,
                                       bool wheel) {
  std::vector<std::string> labels, values;
  std::optional<std::size_t> current;
  for (std::size_t i = 0; i < items.size(); ++i) {
    labels.emplace_back(tr(items[i].label));
    values.emplace_back(items[i].value);
    if (!current && items[i].value == value)
      current = i;
  }
  return run_combo<std::string>(id, current, labels, width, wheel, values, value);
}

// Works on 64-bit keys rather than text. Labels can be shown as given, and the wheel is off, so it
// neither steps this choice nor is withheld from the panel around.
ComboOutcome<std::uint64_t> combo_choice_bool(std::string_view id, std::uint64_t &key,
                                              const std::vector<KeyedChoiceItem> &items,
                                              float width, bool translate_labels) {
  std::vector<std::string> labels;
  std::vector<std::uint64_t> keys;
  std::optional<std::size_t> current;
  for (std::size_t i = 0; i < items.size(); ++i) {
    labels.emplace_back(translate_labels ? tr(items[i].label) : items[i].label);
    keys.push_back(items[i].key);
    if (!current && items[i].key == key)
      current = i;
  }
  return run_combo<std::uint64_t>(id, current, labels, width, false, keys, key);
}

} // namespace ui
