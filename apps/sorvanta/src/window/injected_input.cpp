/*
 * Feeds queued simulated input into ImGui's held-state fields, a frame's worth at a time.
 * deliver_injected_input visits events with one Deliver object until its waits() says stop, leaves
 * the rest queued, and then lays the simulated pointer and buttons over the real ones.
 */
#include "injected_input.hpp"

#include <imgui.h>

#include <cstddef>

namespace app {

namespace {

void set_modifiers(ImGuiIO &io, const InputModifiers &modifiers) {
  io.KeyCtrl = modifiers.ctrl;
  io.KeyShift = modifiers.shift;
  io.KeyAlt = modifiers.alt;
  io.KeySuper = modifiers.mac_cmd;
}

struct Deliver {
  ControlWindowState &state;
  ImGuiIO &io;
  bool ends_frame = false;
  bool key_seen = false;
  bool moved = false;

  // ImGui finds what lies under the pointer before it reads a press, so a press waits for the
  // frame after the pointer moved.
  [[nodiscard]] bool waits(const InjectedEvent &next) const {
    const auto *button = std::get_if<PointerButtonEvent>(&next);
    return ends_frame || (moved && button && button->pressed);
  }

  void operator()(const PointerMoved &move) {
    // A move to the position already held does not delay a press; the first move does, since no
    // position is set yet.
    moved = moved || state.pointer != std::array{move.x, move.y};
    state.pointer = {move.x, move.y};
  }
  void operator()(const PointerButtonEvent &button) {
    state.pointer = {button.x, button.y};
    const auto index = static_cast<std::size_t>(button.button);
    state.buttons_down[index] = button.pressed;
    io.MouseDown[index] = button.pressed; // a release lets go whatever else held it down
    ends_frame = true;
  }
  // Modifiers come from the event itself, so they apply even when the scancode is outside the key
  // array.
  void operator()(const KeyEvent &key) {
    if (key.scancode >= 0 && key.scancode < int(IM_ARRAYSIZE(io.KeysDown)))
      io.KeysDown[key.scancode] = key.pressed;
    set_modifiers(io, key.modifiers);
    state.modifiers_set = true;
    key_seen = true;
    ends_frame = true;
  }
  void operator()(const TextEvent &text) { io.AddInputCharactersUTF8(text.text.c_str()); }
};

} // namespace

void deliver_injected_input(ControlWindowState &state) {
  ImGuiIO &io = ImGui::GetIO();
  Deliver deliver{state, io};
  std::size_t taken = 0;
  // With a move, a press and a release queued, the first frame takes the move, the second the
  // press and the third the release.
  while (taken < state.injected_input.size() && !deliver.waits(state.injected_input[taken]))
    std::visit(deliver, state.injected_input[taken++]);
  state.injected_input.erase(state.injected_input.begin(),
                             state.injected_input.begin() + std::ptrdiff_t(taken));
  state.automation_input_frame = state.automation_input_frame || taken > 0;
  // Simulated modifiers last until the frame after their key's release.
  if (!deliver.key_seen && state.modifiers_set) {
    set_modifiers(io, {});
    state.modifiers_set = false;
  }
  if (!state.pointer)
    return;
  // Buttons are merged with "or", so a real button held down stays down.
  io.MousePos = ImVec2((*state.pointer)[0], (*state.pointer)[1]);
  for (std::size_t b = 0; b < state.buttons_down.size(); ++b)
    io.MouseDown[b] = io.MouseDown[b] || state.buttons_down[b];
}

void forget_injected_pointer(ControlWindowState &state) {
  // Buttons are cleared too, or the next simulated move would bring an old press back.
  state.pointer.reset();
  state.buttons_down = {};
}

} // namespace app
