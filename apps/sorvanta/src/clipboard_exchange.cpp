/*
 * Keeps the engine's clipboard and the system clipboard in step around copy and paste. A copy
 * writes the pixels out as RGBA and records their fingerprint in app.clipboard_exchange. A paste
 * reads the system image and replaces the engine's content unless the recorded fingerprint
 * matches. prepare_paste runs ahead of a paste command and answers in its place when there is
 * nothing to paste.
 */
#include "app/clipboard_exchange.hpp"

#include "app/editor_app.hpp"

#include "editor_ui/translate.hpp"
#include "engine/clipboard.hpp"
#include "engine/preferences.hpp"
#include "raster/display_readout.hpp"
#include "raster/region.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>

namespace app {

namespace {

constexpr std::string_view kUnavailableTitle = "Pasting from other apps is unavailable";

// Export is on by default: a missing section, a missing key or a value that isn't a boolean all
// count as on, and only an explicit false turns it off.
bool export_clipboard_on(const engine::Engine &engine) {
  const nlohmann::json preferences = engine::preferences_json(engine);
  const auto general = preferences.find("general");
  if (general == preferences.end() || !general->is_object())
    return true;
  const auto value = general->find("exportClipboard");
  return value == general->end() || !value->is_boolean() || value->get<bool>();
}

// A 2 by 3 image must carry exactly 24 bytes. Widening before the multiplication matters: in 32
// bits, 65536 by 65536 would wrap to 0.
bool valid_image(const ClipboardImage &image) {
  return image.width > 0 && image.height > 0 &&
         image.rgba.size() == std::uint64_t(image.width) * image.height * 4;
}

// The image must have passed valid_image, since the bytes are written over the full bounds. The
// content starts at 0,0 because a system image brings no document position.
std::shared_ptr<const engine::ClipboardContent> imported_content(const ClipboardImage &image) {
  engine::ClipboardContent content;
  content.pixels = raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  content.bounds = {0, 0, static_cast<std::int32_t>(image.width),
                    static_cast<std::int32_t>(image.height)};
  raster::write_rect_interleaved(content.pixels, content.bounds, image.rgba);
  raster::prune_default_tiles(content.pixels);
  return std::make_shared<const engine::ClipboardContent>(std::move(content));
}

} // namespace

// Width fills the upper half of the start value and height the lower, so the same bytes in another
// shape start differently. After that only each 997th byte is mixed in, which keeps large images
// cheap. As 997 is one more than a multiple of 4, the samples at 0, 997, 1994 and 2991 fall on
// channels 0, 1, 2 and 3 in turn. A match speaks for the sampled bytes, not for the rest.
std::uint64_t clipboard_fingerprint(std::uint32_t width, std::uint32_t height,
                                    std::span<const std::uint8_t> bytes) noexcept {
  std::uint64_t h = (std::uint64_t{width} << 32) | height;
  for (std::size_t i = 0; i < bytes.size(); i += 997)
    h = std::rotl(h, 5) ^ bytes[i];
  return h;
}

void copy_to_system_clipboard(EditorApp &app) {
  const auto &content = app.engine.clipboard;
  if (!content || !app.services.clipboard_set_image || !export_clipboard_on(app.engine))
    return;
  const geom::IntRect &rect = content->bounds;
  // Empty bounds leave the system clipboard and the last record as they were.
  if (rect.empty())
    return;
  const auto width = static_cast<std::uint32_t>(rect.width());
  const auto height = static_cast<std::uint32_t>(rect.height());
  std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4, 0);
  raster::read_rect_display_rgba8(content->pixels, rect, bytes);
  // A writer that fails (the clipboard in use) is not reported: the next paste compares the
  // system clipboard against the exchange before this one.
  if (app.services.clipboard_set_image(width, height, bytes))
    return;
  // The fingerprint is taken from the very bytes handed over. A paste that reads them back
  // unchanged keeps the engine's own content instead of an 8-bit copy of it.
  app.clipboard_exchange = {true, clipboard_fingerprint(width, height, bytes)};
}

void paste_clipboard_image(EditorApp &app) {
  if (!app.services.clipboard_get_image)
    return;
  std::optional<ClipboardImage> image = app.services.clipboard_get_image();
  // An image whose size and byte count don't agree is treated like no image at all.
  if (image && !valid_image(*image))
    image.reset();
  // Without a record, the engine's content isn't tied to the system clipboard, for example because
  // export is switched off, so it is kept.
  if (!image) {
    // The system clipboard no longer holds what was exchanged last, so the engine's clipboard
    // is no longer what the user copied last either.
    if (!app.clipboard_exchange.recorded)
      return;
    app.clipboard_exchange.recorded = false;
    app.engine.clipboard.reset();
    app.clipboard_from_system = false;
    return;
  }
  const std::uint64_t fingerprint = clipboard_fingerprint(image->width, image->height, image->rgba);
  // A matching fingerprint is not enough on its own: if the engine's clipboard has been emptied
  // since, the image is imported again.
  if (app.clipboard_exchange.recorded && app.engine.clipboard &&
      app.clipboard_exchange.fingerprint == fingerprint)
    return;
  // The old content is let go before the new one is built, so if nothing else shares it, both
  // needn't be in memory at once.
  app.engine.clipboard.reset();
  app.engine.clipboard = imported_content(*image);
  app.clipboard_exchange = {true, fingerprint};
  app.clipboard_from_system = true;
}

void notify_clipboard_unavailable(EditorApp &app) {
  app.status_message =
      std::string(ui::tr("Nothing to paste: Sorvanta can't read the system clipboard here"));
  app.status_is_error = false;
  // The title serves as the key, so repeated attempts refresh the status message but don't stack
  // up notices.
  if (std::ranges::any_of(app.notices,
                          [](const Notice &notice) { return notice.title == kUnavailableTitle; }))
    return;
  // No XWayland command is known to this program, so the notice has its first line only.
  push_app_notice(app, std::string(kUnavailableTitle),
                  {"Sorvanta can't reach the system clipboard in this session. On Wayland, a "
                   "Flatpak sandbox hides the protocol that images from other apps are read "
                   "through."},
                  false);
}

bool is_clipboard_copy(std::string_view id) noexcept {
  return id == "edit.copy" || id == "edit.copyMerged" || id == "edit.cut";
}

bool is_clipboard_paste(std::string_view id) noexcept {
  return id == "edit.paste" || id == "edit.pasteSpecial.pasteInPlace" ||
         id == "file.newFromClipboard";
}

// An empty result lets the command run; a value takes the place of its result. `import_done` says
// the system image has already been fetched for this paste, so it isn't read twice.
std::optional<CommandResult> prepare_paste(EditorApp &app, bool import_done) {
  if (!import_done)
    paste_clipboard_image(app);
  // Without a reader the command still runs on an empty clipboard, and the engine decides what to
  // answer.
  if (app.engine.clipboard || !app.services.clipboard_get_image)
    return std::nullopt;
  if (app.services.clipboard_unavailable && app.services.clipboard_unavailable()) {
    notify_clipboard_unavailable(app);
  } else {
    app.status_message = std::string(ui::tr("Nothing to paste: the clipboard holds no image"));
    app.status_is_error = false;
  }
  // Nothing to paste counts as a success with "pasted" false, not as a failed command.
  return CommandResult(nlohmann::json{{"pasted", false}});
}

} // namespace app
