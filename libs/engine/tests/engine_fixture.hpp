/*
 * Builds small in-memory documents and a table of simple commands, so that tests can drive the
 * engine without the real catalogue. EngineWithDocument joins the parts: it creates the gate,
 * hands it to the command table and adds one document. Painting commands copy the current document
 * state, fill a rectangle in the copy and commit it. The slow command does the same in a
 * background job, which shares the gate with the test and runs until the test releases or cancels
 * it. The remaining helpers read pixels and turn results into JSON for comparison.
 */
#pragma once
// Small documents and test-only commands for the engine's tests.
//
// Commands: "test.noop" (changes nothing, always available), "test.paint" (fills a rectangle of
// the active pixel layer with one colour and commits "Paint"), "test.needsLayer" (available only
// with an active layer), "test.fault" (throws), "test.missing" (no handler), "test.slow" (a
// background job that polls its cancel check until "release" lets it finish, then commits a
// painted copy), "test.failLayer" (fails with NoSuchLayer 424242), plus catalogue-like ids the
// engine treats specially ("layer.hideLayers", "paint.pencil", "view.zoomIn", "filter.blur",
// "image.adjustments.curves").

#include "engine/commit.hpp"
#include "engine/engine.hpp"
#include "engine/jobs.hpp"
#include "engine/run_command.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"
#include "raster/region.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <vector>

namespace engine_test {

inline constexpr color::PixelFormat rgba8{color::ColorMode::Rgb, color::SampleFormat::U8, true};

// One channel and no alpha, so a fill on such a surface takes one float, not four.
inline constexpr color::PixelFormat rgba8_grey() {
  return {color::ColorMode::Grayscale, color::SampleFormat::U8, false};
}

// The new surface has nothing painted on it, so a test sees only what its own commands fill in.
inline doc::Layer pixel_layer(std::string name) {
  return doc::new_layer(std::move(name), doc::RasterContent{raster::new_surface(rgba8)});
}

// A document of the given size with `layers` empty pixel layers named "Layer 1" ...
inline doc::Document small_document(std::uint32_t width = 64, std::uint32_t height = 64,
                                    int layers = 1) {
  doc::Document document =
      doc::new_document("Untitled", width, height, color::ColorMode::Rgb, color::SampleFormat::U8);
  // Names count from 1. With `layers` at 0 the document has no layer at all, which suits tests of
  // commands that need one.
  for (int i = 1; i <= layers; ++i)
    document.layers.push_back(pixel_layer("Layer " + std::to_string(i)));
  return document;
}

// Only for pixel layers: std::get throws std::bad_variant_access when the layer holds other
// content.
inline raster::Surface &surface_of(doc::Layer &layer) {
  return std::get<doc::RasterContent>(layer.content).surface;
}
inline const raster::Surface &surface_of(const doc::Layer &layer) {
  return std::get<doc::RasterContent>(layer.content).surface;
}

// Reads from the active layer alone, not from a blend of the layers. The engine must have an
// active document with an active layer, since both are dereferenced directly. The four floats
// match the red, green, blue and alpha of `rgba8`.
inline std::vector<float> pixel_at(const engine::Engine &engine, std::int32_t x, std::int32_t y) {
  const auto *entry = engine::active_entry(engine);
  const doc::Layer *layer = doc::find_layer_by_id(entry->state->layers, *entry->active_layer);
  std::vector<float> out(4);
  raster::read_pixel_f32(surface_of(*layer), x, y, out);
  return out;
}

// Parameters of "test.paint": the rectangle in the given red.
inline nlohmann::json paint(int x0, int y0, int x1, int y1, float r = 1) {
  // Only the red value varies, so successive paints in one test can be told apart by it.
  return {{"rect", {x0, y0, x1, y1}}, {"color", {r, 0, 0, 1}}};
}

// Reads {"rect": [x0, y0, x1, y1], "color": [r, g, b, a]} (defaults: 0,0,8,8 and opaque red).
inline void paint_into(doc::Document &document, std::uint64_t layer_id,
                       const nlohmann::json &params) {
  // The right and bottom edges are excluded, so the default fills 8 × 8 = 64 pixels.
  geom::IntRect rect{0, 0, 8, 8};
  std::vector<float> color{1, 0, 0, 1};
  // Parameters that are no object, such as null, leave the defaults in place. A "rect" or "color"
  // holding the wrong types makes the JSON library throw.
  if (params.is_object() && params.contains("rect")) {
    const auto &r = params["rect"];
    rect = {r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>()};
  }
  if (params.is_object() && params.contains("color"))
    color = params["color"].get<std::vector<float>>();
  doc::Layer *layer = doc::layer_by_index_path(document, layer_id);
  raster::fill_rect(surface_of(*layer), rect, color);
}

// Shared by the test's thread and the job's, hence the atomics. The job sets `started` and counts
// `polls`; the test sets `release` to let it finish.
struct SlowGate {
  std::atomic<bool> release{false};
  std::atomic<bool> started{false};
  std::atomic<int> polls{0};
};

// An empty result means the command is available; otherwise the error from active_layer is passed
// on as the reason.
inline engine::CheckResult needs_layer(const engine::Engine &engine) {
  auto layer = engine::active_layer(engine);
  if (!layer)
    return std::unexpected(layer.error());
  return {};
}

inline engine::EngineResult<nlohmann::json> paint_handler(engine::Engine &engine,
                                                          const nlohmann::json &params) {
  engine::DocumentEntry *entry = engine::active_entry(engine);
  if (!entry)
    return std::unexpected(engine::EngineError::no_document());
  if (!entry->active_layer)
    return std::unexpected(engine::EngineError::message("no active layer"));
  // Painting goes into a copy, so the current state is untouched until the commit. If bad
  // parameters make paint_into throw, the document stays as it was.
  doc::Document next = *entry->state;
  paint_into(next, *entry->active_layer, params);
  engine::commit_document_state(engine, std::move(next), "Paint");
  return nlohmann::json(true);
}

// Builds the table's entries. The slow handler and its job each hold the gate by shared_ptr, so it
// lives as long as either of them.
inline std::vector<engine::CommandSpec> test_commands(std::shared_ptr<SlowGate> gate) {
  using engine::CommandSpec;
  using engine::Engine;
  using engine::EngineResult;
  using nlohmann::json;
  std::vector<CommandSpec> specs;
  const auto always_true = [](Engine &, const json &) -> EngineResult<json> { return json(true); };
  // The entries are filled by position, so a change to the order of CommandSpec's fields has to be
  // followed in each of them.
  specs.push_back({"test.noop", "No-op", {}, "{}", {}, always_true, {}, false});
  specs.push_back({"test.paint",
                   "Paint",
                   {"Edit"},
                   "{\"rect\":[x0,y0,x1,y1]?,\"color\":[r,g,b,a]?}",
                   needs_layer,
                   paint_handler,
                   {},
                   true});
  specs.push_back({"test.needsLayer", "Needs Layer", {}, "{}", needs_layer, always_true, {}, true});
  // Raises an exception, whereas "test.failLayer" returns an error value; together they cover both
  // ways a handler can fail.
  specs.push_back({"test.fault",
                   "Fault",
                   {},
                   "{}",
                   {},
                   [](Engine &, const json &) -> EngineResult<json> {
                     throw std::runtime_error("broken assumption");
                   },
                   {},
                   true});
  // The second pair of empty braces leaves the handler itself empty, while the id can still be
  // looked up.
  specs.push_back({"test.missing", "Missing", {}, "{}", {}, {}, {}, true});
  specs.push_back({"test.failLayer",
                   "Fail Layer",
                   {},
                   "{}",
                   {},
                   [](Engine &, const json &) -> EngineResult<json> {
                     return std::unexpected(engine::EngineError::no_such_layer(424242));
                   },
                   {},
                   true});
  specs.push_back({"test.slow",
                   "Slow",
                   {},
                   "{}",
                   needs_layer,
                   [gate](Engine &engine, const json &params) -> EngineResult<json> {
                     engine::DocumentEntry *entry = engine::active_entry(engine);
                     // The state and the layer id are taken here and captured by value, so the job
                     // does not depend on the entry pointer, which could go stale while it runs.
                     const engine::DocState base = entry->state;
                     const std::uint64_t layer = *entry->active_layer;
                     return engine::start_typed_job<doc::Document>(
                         engine, {"Slow", "Slow work", true},
                         [gate, base, layer, params](
                             const engine::JobControl &control) -> EngineResult<doc::Document> {
                           // Set before the first poll, so a test can wait for it and know that
                           // the job is really running.
                           gate->started = true;
                           while (!gate->release) {
                             ++gate->polls;
                             // Checked on each pass, about once a millisecond, so a cancelled job
                             // ends soon and returns an error instead of a document to commit.
                             if (control.cancelled())
                               return std::unexpected(engine::EngineError::cancelled());
                             control.progress(0.5f, "Working");
                             std::this_thread::sleep_for(std::chrono::milliseconds(1));
                           }
                           // Built on the state captured at the start, not on whatever is current
                           // when the job ends.
                           doc::Document next = *base;
                           paint_into(next, layer, params);
                           return next;
                         },
                         [](Engine &e, doc::Document next) -> EngineResult<json> {
                           // The engine is passed only to this second function; the work above
                           // handles just its own copy and leaves the commit to this step.
                           engine::commit_document_state(e, std::move(next), "Slow Paint");
                           return json("slow done");
                         });
                   },
                   {},
                   true});
  // Ids the engine's own rules know about.
  specs.push_back(
      {"layer.hideLayers", "Hide Layers", {}, "{\"layer\":id}", {}, always_true, {}, true});
  // Uses the same handler as "test.paint": it reads "rect" and "color", paints the active layer
  // and commits under the name "Paint". "filter.blur" below does so too.
  specs.push_back({"paint.pencil",
                   "Pencil",
                   {},
                   "{\"layer\":id?,\"target\":str?}",
                   needs_layer,
                   paint_handler,
                   {},
                   true});
  specs.push_back({"view.zoomIn", "Zoom In", {"View"}, "{}", {}, always_true, {}, true});
  specs.push_back(
      {"filter.blur", "Blur", {"Filter"}, "{\"layer\":id?}", needs_layer, paint_handler, {}, true});
  specs.push_back({"filter.lastFilter",
                   "Last Filter",
                   {"Filter"},
                   "{}",
                   {},
                   [](Engine &, const json &) -> EngineResult<json> { return json("no filter"); },
                   {},
                   true});
  // Hands its parameters back, so a test can see exactly what reached the handler.
  specs.push_back({"image.adjustments.curves",
                   "Curves…",
                   {"Image", "Adjustments"},
                   "{}",
                   needs_layer,
                   [](Engine &, const json &params) -> EngineResult<json> { return params; },
                   {},
                   true});
  // Returns the id of the layer that is active while the handler runs, so a test can compare it
  // with the one active before or after the call.
  specs.push_back({"layer.probe",
                   "Probe",
                   {},
                   "{\"layer\":id?}",
                   needs_layer,
                   [](Engine &engine, const json &) -> EngineResult<json> {
                     return json(*engine::active_entry(engine)->active_layer);
                   },
                   {},
                   false});
  return specs;
}

// The JSON value of a command outcome, or a description of the error.
inline nlohmann::json value_of(const engine::EngineResult<engine::CommandOutcome> &outcome) {
  // A failure becomes {"error": text}, so a test can compare success and failure with one JSON
  // equality and sees the message when it does not match.
  if (!outcome)
    return {{"error", outcome.error().display()}};
  return outcome->value.json();
}

inline nlohmann::json value_of(const engine::EngineResult<nlohmann::json> &result) {
  if (!result)
    return {{"error", result.error().display()}};
  return *result;
}

// The engine's initializer passes `gate` to the commands, and members are initialized in the order
// they are declared, so `gate` must stay above `engine`.
struct EngineWithDocument {
  std::shared_ptr<SlowGate> gate = std::make_shared<SlowGate>();
  engine::Engine engine = engine::engine_new(engine::make_command_table(test_commands(gate)));

  explicit EngineWithDocument(int layers = 1, std::uint32_t width = 64, std::uint32_t height = 64) {
    engine::add_document(engine, small_document(width, height, layers));
  }
  // Looks up the active entry on each call rather than keeping a reference. It needs an active
  // document, which the constructor provides.
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
};

} // namespace engine_test
