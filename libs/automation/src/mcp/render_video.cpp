/*
 * Renders the timeline frames of the active document to disk, as numbered files or as one GIF.
 * headless_render_video checks access and parameters, opens the export folder and hands it to
 * render_frames, which copies the document, counts the frames and picks the writer. The writers
 * return at the first error or cancellation and leave their files behind; headless_render_video
 * then rolls the folder back, or commits it on success, so a new way to fail need only return an
 * error. render_video_job runs the same path under the session's lock.
 */
#include "mcp/render_video.hpp"

#include "automation/automation_roots.hpp"
#include "automation/control_protocol.hpp"
#include "automation/data_set_naming.hpp"
#include "base/ascii.hpp"
#include "codecs/web_export.hpp"
#include "compose/merged.hpp"
#include "document_encode.hpp"
#include "engine/gif_frame.hpp"
#include "engine/jobs.hpp"
#include "engine/video_frames.hpp"
#include "mcp/export_directory.hpp"
#include "raster/display_readout.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace automation {
namespace {

using Json = nlohmann::json;

constexpr std::uint64_t kMaxFrames = 1'000'000;
// 67,108,864 pixels: 8192 × 8192 is just allowed, 8193 × 8192 isn't.
constexpr std::uint64_t kMaxGifPixels = 0x4000000;
constexpr std::string_view kGifTooLarge =
    "{} × {} is too large to render as an animated GIF (limit {} pixels per frame)";
constexpr std::uint32_t kDefaultGifDelay = 3;

// What a rendering wrote: the frame files, or one animated GIF holding every frame.
struct RenderedFrames {
  std::uint64_t frames = 0;
  // Set only by the GIF writer; the final result then reports `file` instead of `dir`.
  std::optional<std::string> gif;
};
using RenderOutcome = AutomationResult<RenderedFrames>;

AutomationError engine_message(std::string text) {
  return AutomationError::from_engine(engine::EngineError::message(std::move(text)));
}

// The timeline keeps seconds; frames are counted at its rate, at least one.
std::uint64_t frame_count(const doc::Document &document) {
  const auto &timeline = document.timeline;
  if (!timeline || !(timeline->fps > 0) || !std::isfinite(timeline->fps) ||
      !std::isfinite(timeline->duration) || timeline->duration <= 0)
    return 1;
  // 2.5 s at 24 fps gives 60 frames. The cap at 1e18 keeps the cast in range even when the product
  // overflows to infinity; such a count is then refused against kMaxFrames.
  const double frames = std::round(timeline->duration * timeline->fps);
  return frames < 1 ? 1 : static_cast<std::uint64_t>(std::min(frames, 1e18));
}

// 0.5 s at 30 fps is frame 15. A time at or before 0 gives frame 0, and the index isn't capped at
// the frame count here.
std::size_t current_frame(const doc::Document &document) {
  const auto &timeline = document.timeline;
  if (!timeline || !(timeline->fps > 0) || !std::isfinite(timeline->current * timeline->fps) ||
      timeline->current <= 0)
    return 0;
  return static_cast<std::size_t>(std::round(timeline->current * timeline->fps));
}

// Each frame starts from a fresh copy, so frames don't build on one another and `stored` serves
// every call. The timeline's time is set along with the layers so that both describe the same
// moment: frame 12 at 24 fps is 0.5 s.
doc::Document frame_document(const doc::Document &stored, std::size_t index) {
  doc::Document frame = stored;
  if (frame.timeline)
    frame.timeline->current = static_cast<double>(index) / frame.timeline->fps;
  engine::video_load_frame(frame.layers, index);
  return frame;
}

// Hundredths of a second per frame at the timeline's rate, 3 without a usable rate.
std::uint32_t gif_delay(const doc::Document &document) {
  const auto &timeline = document.timeline;
  if (!timeline || !(timeline->fps > 0) || !std::isfinite(timeline->fps))
    return kDefaultGifDelay;
  // 30 fps gives 3.33, rounded to 3, and 24 fps gives 4. The lower bound keeps rates above 200 fps
  // from rounding to 0, and 65535 is the most a GIF's 16-bit delay field can hold.
  const double delay = std::round(100.0 / timeline->fps);
  return static_cast<std::uint32_t>(std::clamp(delay, 1.0, 65535.0));
}

// The document's compositing mode (Bitmap and Duotone as Grayscale, Indexed and Multichannel as
// Rgb) in its sample format, with alpha.
color::PixelFormat gif_pixel_format(const doc::Document &document) {
  color::ColorMode mode = document.mode;
  if (mode == color::ColorMode::Bitmap || mode == color::ColorMode::Duotone)
    mode = color::ColorMode::Grayscale;
  else if (mode == color::ColorMode::Indexed || mode == color::ColorMode::Multichannel)
    mode = color::ColorMode::Rgb;
  return {mode, document.depth, true};
}

RenderOutcome render_gif(const doc::Document &stored, std::uint64_t count,
                         ProgressReporter &reporter, ExportDir &dir) {
  const geom::IntRect canvas = doc::canvas_rect(stored);
  const auto width = static_cast<std::uint64_t>(canvas.width());
  const auto height = static_cast<std::uint64_t>(canvas.height());
  // Checked before the buffer below is allocated, which takes four floats per pixel: 1 GiB at the
  // limit.
  if (width * height > kMaxGifPixels)
    return std::unexpected(engine_message(fmt::format(kGifTooLarge, width, height, kMaxGifPixels)));
  const std::uint32_t delay = gif_delay(stored);
  const color::PixelFormat format = gif_pixel_format(stored);
  if (!reporter.report(0, count))
    return std::unexpected(engine_message("render cancelled"));
  // Every frame is held until the encoder runs, so memory use grows with the frame count.
  std::vector<codecs::IndexedGifFrame> frames;
  std::vector<float> rgba(width * height * 4);
  for (std::uint64_t index = 0; index < count; ++index) {
    const doc::Document frame = frame_document(stored, static_cast<std::size_t>(index));
    const raster::Surface flat = flatten_frame(frame, format);
    // The buffer is reused, so it is cleared first: a pixel the read leaves alone is then
    // transparent black, not a leftover of the frame before.
    std::fill(rgba.begin(), rgba.end(), 0.0f);
    raster::read_rect_display_rgba_f32(flat, canvas, rgba);
    auto built = engine::gif_frame_from_rgba(rgba, static_cast<std::uint32_t>(width), delay);
    if (!built)
      return std::unexpected(AutomationError::from_engine(std::move(built.error())));
    frames.push_back(std::move(*built));
    // Stays below `count` until the file is written: three frames report 1, 2, 2 here and 3 at the
    // end, and a single frame reports 0 here.
    if (!reporter.report(std::min(frames.size(), count - 1), count))
      return std::unexpected(engine_message("render cancelled"));
  }
  auto encoded = codecs::write_animated_gif(static_cast<std::uint32_t>(width),
                                            static_cast<std::uint32_t>(height), frames, true);
  if (!encoded)
    return std::unexpected(engine_message(encoded.error().display()));
  const std::string name = document_stem(stored.name) + ".gif";
  if (auto written = write_export(dir, name, *encoded); !written)
    return std::unexpected(engine_message(written.error().display()));
  // A cancellation seen here still counts: the GIF is already written, and the error makes
  // headless_render_video roll it back.
  if (!reporter.report(count, count))
    return std::unexpected(engine_message("render cancelled"));
  return RenderedFrames{count, name};
}

RenderOutcome render_frame_files(const doc::Document &stored, std::uint64_t count,
                                 std::string_view format, ProgressReporter &reporter,
                                 ExportDir &dir) {
  const std::string base_name = document_stem(stored.name);
  std::uint64_t written = 0;
  if (!reporter.report(0, count))
    return std::unexpected(engine_message("render cancelled"));
  for (std::uint64_t index = 0; index < count; ++index) {
    const doc::Document frame = frame_document(stored, static_cast<std::size_t>(index));
    // Frame 0 with the stem `clip` and format png is `clip_0000.png`. Four digits are a minimum,
    // so frame 10000 gets five.
    const std::string name = fmt::format("{}_{:04}.{}", base_name, index, format);
    auto encoded = encode_document(frame, format, name, {});
    if (!encoded)
      return std::unexpected(
          engine_message(fmt::format("render frame {}: {}", index, encoded.error().display())));
    if (auto stored_file = write_export(dir, name, encoded->bytes); !stored_file)
      return std::unexpected(engine_message(stored_file.error().display()));
    if (!reporter.report(++written, count))
      return std::unexpected(engine_message("render cancelled"));
  }
  return RenderedFrames{written, std::nullopt};
}

RenderOutcome render_frames(const doc::Document &active, std::string_view format,
                            ProgressReporter &reporter, ExportDir &dir) {
  doc::Document stored = active;
  // The current frame is stored once, in the copy, before frame_document loads any frame from it;
  // `active` itself is left as it is.
  engine::video_store_frame(stored.layers, current_frame(active));
  const std::uint64_t count = frame_count(stored);
  if (count > kMaxFrames)
    return std::unexpected(engine_message(fmt::format(
        "the timeline is {} frames; Render Video is limited to {} frames", count, kMaxFrames)));
  // Letter case is ignored for this test only. The format goes on unchanged, so "PNG" also becomes
  // the extension of the files.
  if (base::ascii_lowered(format) == "gif")
    return render_gif(stored, count, reporter, dir);
  return render_frame_files(stored, count, format, reporter, dir);
}

} // namespace

AutomationResult<Json> headless_render_video(HeadlessSession &session, const Json &params,
                                             ProgressReporter &reporter) {
  // Access and parameters are checked before the folder is opened, so these failures have nothing
  // to roll back.
  if (session.access.kind != FileAccess::Kind::Rooted)
    return std::unexpected(AutomationError::message(std::string(kWriteNotGranted)));
  const auto dir = params.is_object() ? params.find("dir") : params.end();
  if (!params.is_object() || dir == params.end() || !dir->is_string())
    return std::unexpected(AutomationError::message("renderVideo needs `dir`"));
  const std::string dir_text = dir->get<std::string>();
  auto folder = open_export_dir(session.access, dir_text);
  if (!folder)
    return std::unexpected(std::move(folder.error()));
  const auto format_value = params.find("format");
  // A missing or non-string `format` means png, not an error.
  const std::string format = format_value != params.end() && format_value->is_string()
                                 ? format_value->get<std::string>()
                                 : std::string("png");
  const auto active = session.engine.active_document;
  // A missing or out-of-range active document becomes a failed outcome instead of an early return,
  // because the folder is already open and has to pass through the rollback below.
  RenderOutcome outcome =
      active && *active < session.engine.documents.size()
          ? render_frames(*session.engine.documents[*active].state, format, reporter, *folder)
          : RenderOutcome(
                std::unexpected(AutomationError::from_engine(engine::EngineError::no_document())));
  if (!outcome) {
    // If the rollback itself fails, its error is returned in place of the rendering's.
    if (auto removed = rollback_export(*folder); !removed)
      return std::unexpected(std::move(removed.error()));
    return std::unexpected(std::move(outcome.error()));
  }
  commit_export(*folder);
  if (outcome->gif)
    return Json{{"file", fmt::format("{}/{}", dir_text, *outcome->gif)},
                {"frames", outcome->frames}};
  return Json{{"dir", dir_text}, {"frames", outcome->frames}};
}

AutomationResult<Json> render_video_job(SharedSession &shared, const Json &params,
                                        ProgressReporter &reporter) {
  // Held until the return, so anything else that takes this lock waits for the whole rendering.
  // headless_render_video takes no lock of its own.
  std::lock_guard lock(shared.lock);
  (void)engine::wait_for_jobs(shared.session.engine);
  (void)engine::wait_for_jobs(shared.session.engine);
  return headless_render_video(shared.session, params, reporter);
}

ProgressReporter unwatched_reporter() { return ProgressReporter(nullptr, nullptr); }

raster::Surface flatten_frame(const doc::Document &document, const color::PixelFormat &format) {
  return compose::flatten_to_surface(document, doc::canvas_rect(document), format);
}

} // namespace automation
