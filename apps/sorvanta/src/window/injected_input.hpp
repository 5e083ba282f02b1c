#pragma once
// The raw-input hook of simulated input: between the platform back end's new frame and ImGui's,
// the events the control methods queued are moved into ImGui's input. ImGui 1.86 reads the
// mouse buttons and keys as held states once per frame, so a press and its release cannot share
// a frame: each frame takes the queued events up to and including the next press or release,
// and a press that follows a pointer move waits for the next frame, so that what lies under the
// pointer is known when it lands.
// The simulated pointer position and held buttons stay in force until real pointer input.

#include "app/control_window_state.hpp"

namespace app {

// Main thread, with ImGui's context current, before ImGui::NewFrame.
void deliver_injected_input(ControlWindowState &state);
// Real pointer input takes the pointer back from the simulated one.
void forget_injected_pointer(ControlWindowState &state);

} // namespace app
