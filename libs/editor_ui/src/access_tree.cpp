/*
 * Keeps, for each ImGui context, a list of the widgets reported during a frame and carries click
 * requests back to them. A hook before ImGui's new frame runs begin_frame, so a finished frame's
 * entries stay readable until the next one starts. A click queued by request_click can be taken
 * only after the next begin_frame, and is lost if no widget takes it before the one after that.
 */
#include "editor_ui/access_tree.hpp"

#include "editor_ui/window_memory.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace ui {
namespace {

struct AccessTreeSlot {
  AccessTree tree;
  bool hooked = false;
};

void clear_at_frame_start(ImGuiContext *, ImGuiContextHook *) { access_tree().begin_frame(); }

bool contains(const std::vector<std::uint32_t> &ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

void AccessTree::begin_frame() {
  size_ = 0;
  dropped_ = 0;
  // Queued clicks become the armed ones; the swapped-out leftovers of the last frame are cleared.
  // Swapping also lets both vectors keep their storage.
  armed_.swap(queued_);
  queued_.clear();
  focused_before_.swap(focused_now_);
  focused_now_.clear();
}

void AccessTree::report(std::uint32_t widget_id, AccessRole role, std::string_view name,
                        bool enabled, AccessEvent event, std::optional<bool> selected) {
  if (size_ == kMaxEntries) {
    ++dropped_;
    return;
  }
  // begin_frame resets size_ but leaves the old entries in place, so slots are reused and storage
  // grows only when a frame reports more widgets than before.
  if (size_ == entries_.size())
    entries_.emplace_back();
  AccessEntry &e = entries_[size_++];
  e.widget_id = widget_id;
  e.role = role;
  e.name.assign(name);
  e.enabled = enabled;
  e.selected = selected;
  e.event = event;
}

// With duplicate names the first one reported wins. The pointer leads into reused storage, so
// don't keep it past the frame.
const AccessEntry *AccessTree::find(std::string_view name) const noexcept {
  for (const AccessEntry &e : entries())
    if (e.name == name)
      return &e;
  return nullptr;
}

bool AccessTree::request_click(std::uint32_t widget_id) {
  if (queued_.size() == kMaxActions)
    return false;
  queued_.push_back(widget_id);
  return true;
}

bool AccessTree::take_click(std::uint32_t widget_id) {
  const auto hit = std::find(armed_.begin(), armed_.end(), widget_id);
  if (hit == armed_.end())
    return false;
  // Removes one occurrence, so a widget requested twice has two clicks to take.
  armed_.erase(hit);
  return true;
}

// True while a focused widget was not recorded in the previous frame: focused through frames 1 to
// 3, it answers true in frame 1 and false in 2 and 3.
bool AccessTree::focus_gained(std::uint32_t widget_id, bool focused) {
  if (!focused)
    return false;
  if (focused_now_.size() < kMaxActions && !contains(focused_now_, widget_id))
    focused_now_.push_back(widget_id);
  return !contains(focused_before_, widget_id);
}

AccessTree &access_tree() {
  AccessTreeSlot &slot = window_memory().get<AccessTreeSlot>("access-tree", 0);
  if (!slot.hooked) {
    slot.hooked = true;
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_NewFramePre;
    hook.Owner = ImHashStr("Sorvanta accessibility tree");
    hook.Callback = clear_at_frame_start;
    ImGui::AddContextHook(ImGui::GetCurrentContext(), &hook);
  }
  return slot.tree;
}

// Call directly after the widget is drawn, since id, hover and disabled state come from ImGui's
// last item.
void report_last_item(AccessRole role, std::string_view name, const Response &response,
                      std::optional<bool> selected) {
  const ImGuiLastItemData &item = ImGui::GetCurrentContext()->LastItemData;
  AccessTree &tree = access_tree();
  const bool hovered = ImGui::IsItemHovered();
  const int clicks = hovered ? ImGui::GetMouseClickedCount(ImGuiMouseButton_Left) : 0;
  // Runs even when a click will win below; otherwise the focus would go unrecorded and be
  // announced as new in the next frame.
  const bool gained = tree.focus_gained(item.ID, response.focused);
  AccessEvent event = AccessEvent::None;
  if (response.clicked)
    event = AccessEvent::Click;
  else if (response.double_clicked || clicks == 2)
    event = AccessEvent::DoubleClick;
  else if (clicks == 3)
    event = AccessEvent::TripleClick;
  else if (gained)
    event = AccessEvent::FocusGained;
  else if (response.changed)
    event = AccessEvent::ValueChanged;
  // A section header folds whatever the state of the panel around it.
  const bool enabled =
      role == AccessRole::CollapsingHeader || (item.InFlags & ImGuiItemFlags_Disabled) == 0;
  tree.report(item.ID, role, name, enabled, event, selected);
}

// Also reads the last item. Use it before report_last_item, so that a requested click is reported
// as a Click event.
Response take_access_click(Response response) {
  if (access_tree().take_click(ImGui::GetCurrentContext()->LastItemData.ID))
    response.clicked = true;
  return response;
}

} // namespace ui
