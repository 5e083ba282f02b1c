// The window's exchange between the engine's clipboard and the system clipboard, over stand-in
// clipboard services: the fingerprint, the copy gated by "exportClipboard", imports that replace
// the engine's clipboard or keep our own copy, and the paste preparation's answers.

#include "app/clipboard_exchange.hpp"
#include "app/editor_app.hpp"
#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "engine/catalogue.hpp"
#include "engine/clipboard.hpp"
#include "engine/document_entry.hpp"
#include "engine/preferences.hpp"
#include "raster/display_readout.hpp"
#include "raster/region.hpp"
#include "window/edit_shortcuts.hpp"

#include <gtest/gtest.h>

namespace {

// An editor whose clipboard services work on the rig's own fields. The services capture this, so a
// rig has to stay where it was built.
struct ExchangeRig {
  std::unique_ptr<app::EditorApp> editor = std::make_unique<app::EditorApp>();
  std::vector<app::ClipboardImage> written;
  // When set, the write service returns this text as its failure and stores nothing.
  std::optional<std::string> write_failure;
  // What the read service hands out; empty stands for a clipboard that holds no image.
  std::optional<app::ClipboardImage> system_image;
  bool unavailable = false;

  ExchangeRig() {
    editor->engine = engine::engine_new(engine::command_catalogue());
    editor->services.clipboard_set_image = [this](std::uint32_t width, std::uint32_t height,
                                                  std::span<const std::uint8_t> rgba) {
      if (write_failure)
        return write_failure;
      written.push_back({width, height, {rgba.begin(), rgba.end()}});
      // A successful write also becomes the readable image, so a paste after a copy meets the
      // editor's own pixels again.
      system_image = written.back();
      return std::optional<std::string>();
    };
    editor->services.clipboard_get_image = [this] { return system_image; };
    editor->services.clipboard_unavailable = [this] { return unavailable; };
  }
};

// A copy as the engine's copy commands leave it: 2 x 2 RGBA pixels taken at (10, 20).
const std::vector<std::uint8_t> kCopiedPixels = {255, 0, 0,   255, 0,  255, 0,  128,
                                                 0,   0, 255, 255, 10, 20,  30, 0};

// The bounds exclude their right and bottom edges, so 10..12 by 20..22 covers 2 x 2 pixels. The
// resolution and the offset from the origin are what set this copy apart from an imported image.
std::shared_ptr<const engine::ClipboardContent> engine_copy() {
  engine::ClipboardContent content;
  content.resolution = 72.0f;
  content.bounds = {10, 20, 12, 22};
  content.pixels = raster::surface_from_interleaved(
      {color::ColorMode::Rgb, color::SampleFormat::U8, true}, content.bounds, kCopiedPixels);
  return std::make_shared<const engine::ClipboardContent>(std::move(content));
}

// A 3 x 1 opaque image, different in size and bytes from the engine's copy, so the two cannot
// share a fingerprint by having equal input.
app::ClipboardImage foreign_image() { return {3, 1, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}}; }

TEST(ClipboardExchange, FingerprintSamplesEvery997thByte) {
  const std::vector<std::uint8_t> small = {1, 2, 3, 4, 5, 6, 7, 8};
  // Eight bytes are too few for a second sample, so only byte 0, with the value 1, is mixed in.
  // Width and height form the start value 2 << 32 | 1, which is rotated by 5 before the exclusive
  // or.
  EXPECT_EQ(app::clipboard_fingerprint(2, 1, small), std::rotl((2ull << 32) | 1, 5) ^ 1);
  // 50 x 20 pixels of 4 bytes make 4000 bytes, sampled at 0, 997, 1994, 2991 and 3988.
  std::vector<std::uint8_t> large(4000, 7);
  const auto base = app::clipboard_fingerprint(50, 20, large);
  large[1] = 9;
  EXPECT_EQ(app::clipboard_fingerprint(50, 20, large), base) << "byte 1 is not sampled";
  large[997] = 9;
  EXPECT_NE(app::clipboard_fingerprint(50, 20, large), base);
  // The same bytes under swapped dimensions must differ, because the size is part of the start
  // value.
  EXPECT_NE(app::clipboard_fingerprint(20, 50, large), app::clipboard_fingerprint(50, 20, large));
}

TEST(ClipboardExchange, OurOwnCopyComesBackWithItsPosition) {
  ExchangeRig rig;
  auto &editor = *rig.editor;
  editor.engine.clipboard = engine_copy();
  app::copy_to_system_clipboard(editor);
  ASSERT_EQ(rig.written.size(), 1u);
  EXPECT_EQ(rig.written[0].width, 2u);
  EXPECT_EQ(rig.written[0].height, 2u);
  // The fully transparent pixel keeps its colour 10, 20, 30, so the export must not clear or
  // premultiply hidden colour.
  EXPECT_EQ(rig.written[0].rgba, kCopiedPixels);
  EXPECT_TRUE(editor.clipboard_exchange.recorded);
  // Comparing addresses shows that the very same content object is still in place, which comparing
  // pixels could not tell from an equal import.
  const auto *copied = editor.engine.clipboard.get();
  app::paste_clipboard_image(editor);
  EXPECT_EQ(editor.engine.clipboard.get(), copied) << "nothing imported";
  EXPECT_EQ(editor.engine.clipboard->bounds, (geom::IntRect{10, 20, 12, 22}));
  EXPECT_FALSE(editor.clipboard_from_system);
}

TEST(ClipboardExchange, AnotherProgramsImageReplacesTheEngineClipboard) {
  ExchangeRig rig;
  auto &editor = *rig.editor;
  // With the export off, the copy never reaches the system clipboard and no exchange is recorded,
  // so the image set below can only count as another program's.
  ASSERT_TRUE(engine::set_preference_values(editor.engine, {{"general.exportClipboard", false}}));
  editor.engine.clipboard = engine_copy();
  app::copy_to_system_clipboard(editor);
  EXPECT_TRUE(rig.written.empty()) << "exportClipboard is off";
  EXPECT_FALSE(editor.clipboard_exchange.recorded);
  rig.system_image = foreign_image();
  app::paste_clipboard_image(editor);
  const auto &imported = *editor.engine.clipboard;
  // A foreign image brings neither a resolution nor a position, so its bounds start at the origin.
  EXPECT_FALSE(imported.resolution);
  EXPECT_EQ(imported.bounds, (geom::IntRect{0, 0, 3, 1}));
  std::vector<std::uint8_t> pixels(12);
  raster::read_rect_display_rgba8(imported.pixels, imported.bounds, pixels);
  EXPECT_EQ(pixels, foreign_image().rgba);
  EXPECT_TRUE(editor.clipboard_from_system);
  // The import is remembered by its fingerprint just as an export is.
  EXPECT_EQ(editor.clipboard_exchange.fingerprint,
            app::clipboard_fingerprint(3, 1, foreign_image().rgba));
}

TEST(ClipboardExchange, MalformedImagesAreNeverImported) {
  // The cases are zero width, zero height, and 15 bytes where 2 x 2 pixels need 16.
  for (const app::ClipboardImage &bad :
       {app::ClipboardImage{0, 1, {}}, app::ClipboardImage{2, 0, {}},
        app::ClipboardImage{2, 2, std::vector<std::uint8_t>(15)}}) {
    // A fresh rig for each case keeps one image's outcome from hiding another's.
    ExchangeRig rig;
    rig.system_image = bad;
    app::paste_clipboard_image(*rig.editor);
    EXPECT_FALSE(rig.editor->engine.clipboard);
  }
}

TEST(ClipboardExchange, AFailedWriteKeepsTheEarlierExchange) {
  ExchangeRig rig;
  auto &editor = *rig.editor;
  editor.engine.clipboard = engine_copy();
  // Set before the copy, so no write ever succeeds in this test and the exchange must stay
  // unrecorded. The failure is not shown to the user either.
  rig.write_failure = "clipboard is busy";
  app::copy_to_system_clipboard(editor);
  EXPECT_FALSE(editor.clipboard_exchange.recorded);
  EXPECT_TRUE(editor.status_message.empty()) << "not reported";
}

TEST(ClipboardExchange, PasteAfterTheSystemClipboardLostOurCopy) {
  ExchangeRig rig;
  auto &editor = *rig.editor;
  editor.engine.clipboard = engine_copy();
  app::copy_to_system_clipboard(editor);
  rig.system_image.reset(); // another program copied text
  // A marker value: running the paste would overwrite it, so finding it unchanged at the end
  // proves that the command was stopped beforehand.
  editor.last_command = "before";
  const auto outcome = app::run_command(editor, "edit.paste", nlohmann::json::object());
  ASSERT_TRUE(outcome);
  // Having nothing to paste counts as a successful answer that says so, not as an error.
  EXPECT_EQ(*outcome, (nlohmann::json{{"pasted", false}}));
  EXPECT_FALSE(editor.engine.clipboard) << "the engine's clipboard is emptied";
  EXPECT_FALSE(editor.clipboard_exchange.recorded);
  EXPECT_EQ(editor.status_message, "Nothing to paste: the clipboard holds no image");
  EXPECT_FALSE(editor.status_is_error);
  EXPECT_EQ(editor.last_command, "before") << "the command did not run";
}

TEST(ClipboardExchange, AnUnreadableClipboardIsNoticedOnce) {
  ExchangeRig rig;
  auto &editor = *rig.editor;
  rig.unavailable = true;
  // The second round checks that the status message comes back on each attempt while the notice is
  // added just once.
  for (int paste = 0; paste < 2; ++paste) {
    // Without this, the message of the first round would satisfy the check in the second.
    editor.status_message.clear();
    EXPECT_EQ(*app::run_command(editor, "file.newFromClipboard", nlohmann::json::object()),
              (nlohmann::json{{"pasted", false}}));
    EXPECT_EQ(editor.status_message,
              "Nothing to paste: Sorvanta can't read the system clipboard here");
  }
  ASSERT_EQ(editor.notices.size(), 1u);
  EXPECT_EQ(editor.notices[0].title, "Pasting from other apps is unavailable");
  EXPECT_EQ(editor.notices[0].lines,
            (std::vector<std::string>{"Sorvanta can't reach the system clipboard in this session. "
                                      "On Wayland, a Flatpak sandbox hides the protocol that "
                                      "images from other apps are read through."}));
  EXPECT_FALSE(editor.notices[0].error);
}

TEST(ClipboardExchange, WithoutAReaderTheEngineAnswersItself) {
  ExchangeRig rig;
  auto &editor = *rig.editor;
  // An empty function means that the editor has no way to read the system clipboard. The paste
  // then goes to the engine, whose own error comes back in place of the "pasted": false answer.
  editor.services.clipboard_get_image = nullptr;
  const auto outcome = app::run_command(editor, "edit.paste", nlohmann::json::object());
  ASSERT_FALSE(outcome);
  EXPECT_NE(outcome.error().find("the clipboard is empty"), std::string::npos) << outcome.error();
}

TEST(ClipboardExchange, AnImportDoneForTheCommandIsNotRepeated) {
  ExchangeRig rig;
  auto &editor = *rig.editor;
  // An importable image is on offer, so an engine clipboard that is still empty afterwards shows
  // that no second import took place.
  rig.system_image = foreign_image();
  // Set as if the import had already been made for this command; the run must use the flag up, or
  // the next paste would skip its import as well.
  editor.clipboard_import_done = true;
  (void)app::run_command(editor, "edit.pasteSpecial.pasteInPlace", nlohmann::json::object());
  EXPECT_FALSE(editor.engine.clipboard) << "the dispatcher's import stands";
  EXPECT_FALSE(editor.clipboard_import_done) << "one-shot";
}

// 3 x 2 pixels at (5, 4) of a 16 x 16 document: red, half-covered green and blue.
void add_painted_document(engine::Engine &engine) {
  doc::Document document =
      doc::new_document("Copied", 16, 16, color::ColorMode::Rgb, color::SampleFormat::U8);
  raster::Surface pixels =
      raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  // The later fills replace parts of the red: (6, 5) becomes green at half alpha and (7, 4) opaque
  // blue. The mix of colours and alpha would expose swapped channels, rows or lost coverage.
  raster::fill_rect(pixels, {5, 4, 8, 6}, std::vector<float>{1, 0, 0, 1});
  raster::fill_rect(pixels, {6, 5, 7, 6}, std::vector<float>{0, 1, 0, 0.5f});
  raster::fill_rect(pixels, {7, 4, 8, 5}, std::vector<float>{0, 0, 1, 1});
  document.layers.push_back(doc::new_layer("Layer 1", doc::RasterContent{std::move(pixels)}));
  engine::add_document(engine, std::move(document));
}

// The last layer in the list is the top one, so after a paste this reads the pasted layer rather
// than the painted one. The rectangle is in document coordinates.
std::vector<std::uint8_t> top_layer_rgba(const engine::Engine &engine, const geom::IntRect &rect) {
  const auto &layer = engine::active_entry(engine)->state->layers.back();
  std::vector<std::uint8_t> out(std::size_t(rect.width()) * rect.height() * 4);
  raster::read_rect_display_rgba8(std::get<doc::RasterContent>(layer.content).surface, rect, out);
  return out;
}

TEST(ClipboardExchange, EngineCopyRoundTripsThroughTheSystemClipboard) {
  ExchangeRig source;
  add_painted_document(source.editor->engine);
  ASSERT_TRUE(app::run_command(*source.editor, "edit.copy", nlohmann::json::object()));
  ASSERT_EQ(source.written.size(), 1u);
  const app::ClipboardImage exported = source.written[0];
  EXPECT_EQ(exported.width, 3u);
  EXPECT_EQ(exported.height, 2u);
  // Taken before the paste adds a layer, so it holds the source pixels that all later results are
  // compared with.
  const std::vector<std::uint8_t> copied = top_layer_rgba(source.editor->engine, {5, 4, 8, 6});
  EXPECT_EQ(exported.rgba, copied);

  // Our own copy pastes back where it was taken.
  ASSERT_TRUE(app::run_command(*source.editor, "edit.paste", nlohmann::json::object()));
  EXPECT_EQ(top_layer_rgba(source.editor->engine, {5, 4, 8, 6}), copied);

  // Another instance of the program reads the same image as a new document.
  ExchangeRig other;
  other.system_image = exported;
  const auto made =
      app::run_command(*other.editor, "file.newFromClipboard", nlohmann::json::object());
  ASSERT_TRUE(made);
  // The new document takes its size from the image, 3 x 2, not from the 16 x 16 document it was
  // copied from.
  EXPECT_EQ(*made, (nlohmann::json{{"document", 0}, {"width", 3}, {"height", 2}}));
  // The pixels now start at the origin, since the image alone does not carry the position (5, 4).
  EXPECT_EQ(top_layer_rgba(other.editor->engine, {0, 0, 3, 2}), copied);
}

TEST(ClipboardExchange, ShortcutsAreTheCatalogueRowsOfTheClipboardCommands) {
  ExchangeRig rig;
  // Modifiers are given in differing order, as in Cmd+Shift+C and Shift+Cmd+V, and both must be
  // found. Chords that belong to other commands, or to a bare key, must yield no id.
  const std::pair<const char *, std::optional<std::string_view>> cases[] = {
      {"Cmd+C", "edit.copy"},
      {"Cmd+Shift+C", "edit.copyMerged"},
      {"Cmd+X", "edit.cut"},
      {"Cmd+V", "edit.paste"},
      {"Shift+Cmd+V", "edit.pasteSpecial.pasteInPlace"},
      {"Cmd+Alt+Shift+V", std::nullopt}, // Paste Into is not one the exchange runs around
      {"Cmd+Z", std::nullopt},
      {"C", std::nullopt}};
  for (const auto &[chord, id] : cases)
    EXPECT_EQ(app::clipboard_command_for(*rig.editor, chord), id) << chord;
}

} // namespace
