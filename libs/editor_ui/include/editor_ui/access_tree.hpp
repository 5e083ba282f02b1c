#pragma once
// The window's accessibility tree: what the kit's interactive widgets said about themselves
// this frame, and the accessibility actions waiting to act on them.
//
// Dear ImGui keeps no such tree, so the kit reports each widget right after submitting it:
// `report_last_item` describes ImGui's last item (its id, its enabled state) with the role and
// the name the caller gives, and the event that happened to it this frame (a click, double or
// triple click, focus gain or value change, in that order of precedence). The tree of the
// current ImGui context is cleared when a frame starts and holds at most `kMaxEntries` entries,
// so a runaway frame cannot grow it without bound; later reports are counted as dropped.
//
// An accessibility action names a widget id and acts as a primary click on that widget in the
// next frame; only widgets that ask with `take_access_click` act on it. An action nobody takes
// in that frame is forgotten. Main thread only, inside the context's frames.

#include "editor_ui/widgets.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum class AccessRole : std::uint8_t { Button, Label, CollapsingHeader };

// `None` is a plain description of the widget: nothing happened to it this frame.
enum class AccessEvent : std::uint8_t {
  None,
  Click,
  DoubleClick,
  TripleClick,
  FocusGained,
  ValueChanged
};

struct AccessEntry {
  std::uint32_t widget_id = 0;
  AccessRole role = AccessRole::Button;
  std::string name;
  bool enabled = true;
  std::optional<bool> selected; // collapsing headers: open
  AccessEvent event = AccessEvent::None;
};

class AccessTree {
public:
  static constexpr std::size_t kMaxEntries = 4096;
  static constexpr std::size_t kMaxActions = 64;

  // Forgets the previous frame's entries and arms the actions queued since then.
  void begin_frame();
  void report(std::uint32_t widget_id, AccessRole role, std::string_view name, bool enabled,
              AccessEvent event, std::optional<bool> selected = std::nullopt);
  [[nodiscard]] std::span<const AccessEntry> entries() const noexcept {
    return {entries_.data(), size_};
  }
  [[nodiscard]] std::size_t dropped() const noexcept { return dropped_; }
  [[nodiscard]] const AccessEntry *find(std::string_view name) const noexcept;

  // Queues a click for the widget in the next frame; false when the queue is full.
  bool request_click(std::uint32_t widget_id);
  // True once for a widget whose click was armed for this frame.
  [[nodiscard]] bool take_click(std::uint32_t widget_id);
  // Notes the widget's keyboard focus this frame; true when it had none in the previous one.
  bool focus_gained(std::uint32_t widget_id, bool focused);

private:
  std::vector<AccessEntry> entries_; // slots are reused, so names keep their storage
  std::size_t size_ = 0;
  std::size_t dropped_ = 0;
  std::vector<std::uint32_t> queued_, armed_;
  std::vector<std::uint32_t> focused_before_, focused_now_;
};

// The tree of the current ImGui context; its first use installs the hook that clears it at
// every frame start.
[[nodiscard]] AccessTree &access_tree();

// Reports ImGui's last item with the role and name; the event comes from the response and from
// ImGui's click count over the item.
void report_last_item(AccessRole role, std::string_view name, const Response &response,
                      std::optional<bool> selected = std::nullopt);
// The response with `clicked` set when an accessibility click is armed for the last item.
[[nodiscard]] Response take_access_click(Response response);

} // namespace ui
