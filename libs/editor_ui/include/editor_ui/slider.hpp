#pragma once
// Slider tracks, labelled slider rows and the angle dial. The maths (pointer to value, value
// to knob, wheel notches, double-click reset, dial angles) are plain functions; the widgets
// draw through ImGui with the kit's looks.

#include "editor_ui/palette.hpp"
#include "editor_ui/widgets.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace ui {

struct SliderOptions {
  std::optional<float> reset; // a double click sets this value
  bool wheel = false;
  float wheel_step = 1.0f;
  std::optional<float> power; // a positive finite exponent maps position to value
};

struct SliderRange {
  float min = 0, max = 1;
};

// t in 0..1 along the track (clamped), through the power curve when there is one.
[[nodiscard]] float slider_value_at(float t, SliderRange range,
                                    const SliderOptions &options) noexcept;
// Where the knob stands (0..1) for a value: the inverse of slider_value_at; 0 when undefined.
[[nodiscard]] float slider_display_fraction(float value, SliderRange range,
                                            const SliderOptions &options) noexcept;

// One mouse-wheel event of a frame. `in_points` deltas are divided by the line distance.
struct WheelEvent {
  float dx = 0, dy = 0;
  bool in_points = false;
  bool shift = false;
};
// Whole notches of this frame; `remainder` carries the fraction to the next frame.
[[nodiscard]] float wheel_notches(const std::vector<WheelEvent> &events, float &remainder,
                                  bool hovered, float fast_factor, float line_distance);

// A second primary click on the same place within 0.5 s.
struct LastClick {
  double time = 0;
  float x = 0, y = 0;
};
[[nodiscard]] bool is_double_click(const std::optional<LastClick> &last, double now, float x,
                                   float y, float max_distance) noexcept;

// Dial: the angle in whole degrees pointing from the centre to the pointer (0 right,
// counter-clockwise), none within 1 point of the centre.
[[nodiscard]] std::optional<float> dial_angle(float cx, float cy, float px, float py) noexcept;
// Arrow keys: the stepped angle, wrapped into -180..180 when the range lies within it, clamped.
[[nodiscard]] float dial_step(float angle, int steps, SliderRange range) noexcept;

Response slider_track(float &value, SliderRange range, const std::vector<Rgba> *gradient,
                      const SliderOptions &options);
// Makes the last item (a label) a scrub handle: the resize cursor while it is hovered or dragged,
// and a horizontal drag on it moves the value by a two-hundredth of the range per point.
Response scrub_handle(float &value, SliderRange range);
Response slider_row(std::string_view label, float &value, SliderRange range,
                    std::string_view suffix, const std::vector<Rgba> *gradient,
                    const SliderOptions &options);
Response angle_row(std::string_view label, float &angle, SliderRange range);

} // namespace ui
