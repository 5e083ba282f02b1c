// "ui.pointer": the gesture reader's texts and played pressures, the tool names, the pen state's
// clamping, and the replay into an open Color Picker and the pen.
#include "app/control_methods.hpp"
#include "app/control_pointer.hpp"
#include "app/editor_app.hpp"
#include "app/pen_state.hpp"

#include "engine/catalogue.hpp"
#include "engine/run_command.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

using nlohmann::json;

// Follows a pointer gesture through its stages: JSON params become typed events or a single error
// text, pen samples are clamped into a bounded ring, and the events are replayed into an editor.
// The first four tests call the parser, the tool lookup and the recorder directly, without an
// editor. The replay tests send whole "ui.pointer" requests through handle_control_request and
// judge them by the reply's status, the pen record and the colour in an open picker's form.
struct PointerRefusal {
  json params;
  std::string error;
};

TEST(PointerRequest, EveryParameterIsCheckedWithItsOwnText) {
  // Each case ends in one error, the first one met. The event with both a text x and a pressure of
  // 2 pins the order, as x is reported. Null params count as an empty object and so lack `events`,
  // while an array is refused for its type.
  const std::vector<PointerRefusal> cases = {
      {nullptr, "missing `events`"},
      {json::array(), "params must be an object"},
      {{{"events", json::object()}}, "events must be an array"},
      {{{"events", json::array()}, {"foo", 1}},
       "unknown field `foo` (fields: events, tool, modifiers, button, shift, alt, command, ctrl, "
       "space)"},
      {{{"events", json::array()}, {"tool", 5}}, "tool must be a string"},
      {{{"events", json::array()}, {"tool", "Paintbrush"}}, "unknown tool `Paintbrush`"},
      {{{"events", json::array()}, {"button", "up"}},
       "unknown button `up` (left, right, secondary, middle)"},
      {{{"events", json::array()}, {"shift", 1}}, "shift must be a boolean"},
      {{{"events", json::array()}, {"modifiers", {{"space", 2}}}},
       "modifiers.space must be a boolean"},
      {{{"events", json::array()}, {"modifiers", {{"meta", true}}}},
       "unknown modifiers field `meta` (fields: shift, alt, command, ctrl, space)"},
      {{{"events", {nullptr}}}, "events[0] must be an object"},
      {{{"events", {json::object(), {{"z", 1}}}}},
       "unknown events[1] field `z` (fields: kind, x, y, pressure, tiltX, tiltY, rotation)"},
      {{{"events", {{{"x", "a"}, {"pressure", 2}}}}}, "events[0].x must be a finite number"},
      {{{"events", {{{"pressure", 1.5}}}}}, "events[0].pressure must be between 0 and 1 (got 1.5)"},
      {{{"events", {{{"kind", "drag"}}}}}, "unknown events[0].kind `drag` (down, move, up)"},
      {{{"events", {{{"tiltX", 120}}}}}, "events[0].tiltX must be between -90 and 90 (got 120)"},
      {{{"events", {{{"rotation", -30}}}}},
       "events[0].rotation must be between 0 and 360 (got -30)"},
      {{{"events", {{{"kind", 1}}}}}, "events[0].kind must be a string"},
  };
  for (const auto &c : cases) {
    const auto parsed = app::parse_pointer_request(c.params);
    ASSERT_FALSE(parsed) << c.params.dump();
    EXPECT_EQ(parsed.error(), c.error) << c.params.dump();
  }
}

TEST(PointerRequest, ReleasesPlayWithThePressureBeforeThem) {
  // The played pressure follows the event before. The first release has none before it and plays
  // 0; the press plays 0.4; the second release asks for 0.9 but plays 0.4, and its own value stays
  // in requested_pressure.
  const auto parsed =
      app::parse_pointer_request({{"events",
                                   {{{"kind", "up"}, {"pressure", 0.7}},
                                    {{"kind", "down"}, {"x", 3.5}, {"y", -2}, {"pressure", 0.4}},
                                    {{"kind", "up"}, {"pressure", 0.9}},
                                    {{"tiltX", -20}, {"rotation", 360}}}},
                                  {"tool", "Rectangular Marquee Tool"},
                                  {"modifiers", {{"shift", true}}}});
  ASSERT_TRUE(parsed) << parsed.error();
  const auto &events = parsed->events;
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].phase, app::PointerPhase::Up);
  EXPECT_EQ(events[0].pressure, 0.0f) << "nothing was pressed before it";
  EXPECT_EQ(events[1].phase, app::PointerPhase::Down);
  EXPECT_EQ(events[1].x, 3.5);
  EXPECT_EQ(events[1].sample_y, -2.0);
  EXPECT_EQ(events[2].pressure, 0.4f);
  EXPECT_EQ(events[2].requested_pressure, 0.9f);
  // An event without a kind is a move, and one without a pressure plays at 1.
  EXPECT_EQ(events[3].phase, app::PointerPhase::Move);
  EXPECT_EQ(events[3].pressure, 1.0f);
  EXPECT_EQ(events[3].tilt_x, -20.0f);
  // An absent tilt stays absent and does not become 0, so events with and without pen data can be
  // told apart.
  EXPECT_EQ(events[3].tilt_y, std::nullopt);
  // The upper end of the range is accepted and kept as 360, not wrapped to 0.
  EXPECT_EQ(events[3].rotation, 360.0f);
  EXPECT_EQ(parsed->tool, "tools.select.rectMarquee");
  EXPECT_EQ(parsed->button, "left");
  EXPECT_EQ(parsed->modifiers.json(), (json{{"shift", true}}));
  // An empty list is a valid gesture; only a missing one is refused.
  EXPECT_TRUE(app::parse_pointer_request({{"events", json::array()}})->events.empty());
}

TEST(PointerRequest, ToolNamesIgnoreCaseSpacesDashesAndUnderscores) {
  // Both the name in the command id and the tool's label are found, with or without a closing
  // "Tool". That word alone leaves no name and gives nullopt.
  EXPECT_EQ(app::tool_from_name("brush"), "tools.select.brush");
  EXPECT_EQ(app::tool_from_name("Brush Tool"), "tools.select.brush");
  EXPECT_EQ(app::tool_from_name("rect_marquee"), "tools.select.rectMarquee");
  EXPECT_EQ(app::tool_from_name("Elliptical-Marquee"), "tools.select.ellipseMarquee");
  EXPECT_EQ(app::tool_from_name("MOVE"), "tools.select.move");
  EXPECT_EQ(app::tool_from_name(""), std::nullopt);
  EXPECT_EQ(app::tool_from_name("tool"), std::nullopt);
}

TEST(PenStateRecord, SamplesAreClampedAndTheRingKeepsTheNewest) {
  app::PenState pen;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The values are pressure, tilt x, tilt y and rotation. A NaN pressure becomes 1, the tilts 120
  // and -95 stop at 90 and -90, and rotation wraps, so -30 becomes 330.
  app::pen_state_record(pen, {nan, 120, -95, -30, app::PenSource::Pen});
  EXPECT_EQ(pen.current.pressure, 1.0f);
  EXPECT_EQ(pen.current.tilt_x, 90.0f);
  EXPECT_EQ(pen.current.tilt_y, -90.0f);
  EXPECT_EQ(pen.current.rotation, 330.0f);
  EXPECT_EQ(pen.current.source, app::PenSource::Pen);
  // A pressure of 2 stops at 1, a NaN tilt becomes 0, and 725 less two full turns is 5.
  app::pen_state_record(pen, {2, nan, 10, 725, app::PenSource::Pen});
  EXPECT_EQ(pen.current.pressure, 1.0f);
  EXPECT_EQ(pen.current.tilt_x, 0.0f);
  EXPECT_EQ(pen.current.rotation, 5.0f);
  // A sample with source None only ends pen input: its 0.5 is dropped and it takes no place in the
  // ring, which stays at 2.
  app::pen_state_record(pen, {0.5f, 1, 1, 1, app::PenSource::None});
  EXPECT_EQ(pen.current.source, app::PenSource::None);
  EXPECT_EQ(pen.current.pressure, 1.0f) << "ending pen input changes nothing else";
  EXPECT_EQ(pen.recent.size(), 2u);
  // More samples than the ring holds, so the oldest must go. The last one has i = 1099, and 1099
  // less three turns of 360 gives a rotation of 19.
  for (int i = 0; i < 1100; ++i)
    app::pen_state_record(pen, {float(i % 2), 0, 0, float(i % 360), app::PenSource::Pen});
  EXPECT_EQ(pen.recent.size(), app::kPenRingSize);
  EXPECT_EQ(pen.recent.back().rotation, float(1099 % 360));
}

struct PointerEditor {
  std::unique_ptr<app::EditorApp> editor = std::make_unique<app::EditorApp>();

  PointerEditor() { editor->engine = engine::engine_new(engine::command_catalogue()); }

  json play(const json &params) {
    auto outcome = app::handle_control_request(*editor, "ui.pointer", params);
    const auto *reply = std::get_if<app::ControlReply>(&outcome);
    return reply ? reply->reply.json() : json("not answered at once");
  }
};

TEST(PointerReplay, AnEmptyGestureEndsPenInputAndAnswersTheStatus) {
  PointerEditor f;
  f.editor->status_message = "Opened a.png";
  // Leaves the pen active beforehand, so the None below can only come from the empty gesture.
  app::pen_state_record(*f.editor->control_window.pen, {0.5f, 10, 0, 0, app::PenSource::Pen});
  EXPECT_EQ(f.play({{"events", json::array()}}),
            (json{{"ok", true}, {"result", {{"status", "Opened a.png"}}}}));
  EXPECT_EQ(f.editor->control_window.pen->current.source, app::PenSource::None);
  EXPECT_EQ(
      f.play({{"events", {{{"pressure", -1}}}}}),
      (json{{"error", "events[0].pressure must be between 0 and 1 (got -1)"}, {"ok", false}}));
}

TEST(PointerReplay, TiltedEventsAreRecordedAsPenSamples) {
  PointerEditor f;
  // The press has a tilt and the release a rotation, so both are recorded. The move names no pen
  // value and is skipped, but its default pressure of 1 is what the release plays.
  ASSERT_EQ(f.play({{"events",
                     {{{"kind", "down"}, {"pressure", 0.25}, {"tiltY", 40}},
                      {{"kind", "move"}, {"x", 3}},
                      {{"kind", "up"}, {"rotation", 90}}}}})["ok"],
            true);
  const auto &pen = *f.editor->control_window.pen;
  ASSERT_EQ(pen.recent.size(), 2u) << "the move carries no pen data";
  EXPECT_EQ(pen.recent[0].tilt_y, 40.0f);
  EXPECT_EQ(pen.recent[1].pressure, 1.0f) << "the release keeps the move's pressure";
  EXPECT_EQ(pen.recent[1].rotation, 90.0f);
  EXPECT_EQ(pen.current.source, app::PenSource::None);
  f.play({{"events", {{{"tiltX", 5}}}}, {"button", "right"}});
  EXPECT_EQ(pen.recent.size(), 2u) << "a secondary press reaches no painting tool here";
}

TEST(PointerReplay, AnOpenColorPickerSamplesTheCanvasExceptOnRelease) {
  PointerEditor f;
  // One flat colour that differs from the picker's black, so any pixel sampled on the canvas
  // shows.
  ASSERT_TRUE(engine::execute_and_wait(f.editor->engine, "file.new",
                                       {{"width", 4}, {"height", 4}, {"background", "#ff8000"}}));
  const auto picker =
      app::open_dialog(f.editor->pending_dialogs, ui::DialogKind::Form, "Color Picker",
                       {{"__colorPicker", true}, {"color", "#000000"}});
  // Looks the dialog up by id at each call, so it reads the form as it is after the latest
  // gesture.
  const auto colour = [&] {
    return app::find_dialog(f.editor->pending_dialogs, picker)->form.json()["color"];
  };
  // The point lies on the canvas, so only the release can be why nothing is sampled.
  f.play({{"events", {{{"kind", "up"}, {"x", 1}, {"y", 1}}}}});
  EXPECT_EQ(colour(), "#000000");
  f.play({{"events", {{{"kind", "down"}, {"x", 9}, {"y", 1}}}}});
  EXPECT_EQ(colour(), "#000000") << "off the canvas";
  // Fractional positions within the 4x4 canvas are sampled. The tilt is there for the check below,
  // as it would otherwise leave a pen sample.
  f.play({{"events", {{{"kind", "down"}, {"x", 1.5}, {"y", 3.9}, {"tiltX", 3}}}}});
  EXPECT_EQ(colour(), "#ff8000");
  EXPECT_TRUE(f.editor->control_window.pen->recent.empty()) << "the picker took the event";
}

} // namespace
