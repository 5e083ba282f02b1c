/*
 * Checks the editor's window chrome by calling its rule functions directly with plain values,
 * without opening a window. Title bar and caption results are compared with exact coordinates and
 * palette colours, status readouts with exact texts for small documents built by two helpers. The
 * flick pan tests feed one FlickState through a run of timed steps, because velocity comes from
 * the samples of earlier frames. The font test reads a DejaVu file from the system font folder, so
 * it needs that font installed.
 */
#include "editor_ui/flick_pan.hpp"
#include "editor_ui/fonts.hpp"
#include "editor_ui/language.hpp"
#include "editor_ui/status_readouts.hpp"
#include "editor_ui/title_bar.hpp"

#include <cms/profile.hpp>
#include <doc/document.hpp>
#include <doc/layer.hpp>
#include <gtest/gtest.h>
#include <raster/region.hpp>

#include <cmath>

namespace ui {
namespace {

TEST(TitleBar, CaptionLayoutLabelsAndFills) {
  // The second argument is the left edge of the row: 1000 - 138 = 862. Three buttons of 46 points
  // fill the 138, so they start at 862, 908 and 954, and the last is centred at 954 + 23 = 977.
  const auto slots = layout_caption_buttons(
      {CaptionButton::Minimize, CaptionButton::Maximize, CaptionButton::Close}, 1000 - 138);
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[0].x0, 862);
  EXPECT_EQ(slots[1].x0, 908);
  EXPECT_EQ(slots[2].x1, 1000);
  EXPECT_EQ(slots[2].centre_x, 977);
  EXPECT_EQ(title_bar_height(true), 32);
  EXPECT_EQ(title_bar_height(false), 38);
  EXPECT_EQ(caption_label(CaptionButton::Maximize, true), "Restore");
  EXPECT_EQ(caption_label(CaptionButton::Maximize, false), "Maximize");
  const Palette &p = palette_of(Theme::Pro);
  // The two flags are hovered and pressed, in that order. Close has its own colour for both
  // states, while Minimize uses the shared hover and pressed fills.
  EXPECT_EQ(caption_background(CaptionButton::Close, true, false, p), p.close_hover_bg);
  EXPECT_EQ(caption_background(CaptionButton::Close, true, true, p), (Rgba{157, 34, 22, 204}));
  EXPECT_EQ(caption_background(CaptionButton::Minimize, true, true, p), p.pressed_bg);
  EXPECT_EQ(caption_background(CaptionButton::Minimize, true, false, p), p.hover_bg);
  // Neither hovered nor pressed gives no fill at all, not a transparent colour.
  EXPECT_EQ(caption_background(CaptionButton::Close, false, false, p), std::nullopt);
}

TEST(TitleBar, TitleTextDragAreaAndPlacement) {
  EXPECT_EQ(title_text(std::nullopt, true), "Sorvanta");
  // With the flag off the document's name is left out, but its unsaved state still shows as a dot.
  EXPECT_EQ(title_text(ActiveDocument{"photo.velmar", true}, false), "Sorvanta  •");
  EXPECT_EQ(title_text(ActiveDocument{"photo.velmar", false}, true), "photo.velmar");
  const Rect area{10, 0, 1000, 38};
  // No free span gives an empty rectangle, so nothing can be dragged until a span is known.
  const Rect first = title_drag_rect(std::nullopt, area);
  EXPECT_EQ(first.width(), 0);
  // Rect holds edges, not sizes: the span replaces the left and right edges and the area keeps its
  // top and bottom.
  const Rect later = title_drag_rect(FreeSpan{200, 800}, area);
  EXPECT_EQ(later, (Rect{200, 0, 800, 38}));
  // Centred on the strip, pushed right to keep 16 points from the contents on the left.
  const TitlePlacement centred = place_title(area, {100, 900}, 100, false);
  EXPECT_EQ(centred.kind, TitlePlacement::Kind::Whole);
  // The middle of the area is (10 + 1000) / 2 = 505, less half of the 100 point title. The area is
  // centred on, not the free span.
  EXPECT_EQ(centred.x, 455);
  // Centring would again give 455, which is left of the span's padded start at 500 + 16.
  EXPECT_EQ(place_title(area, {500, 900}, 100, false).x, 516);
  // Too wide for the span: cut at the leading edge, which is the right one right to left.
  const TitlePlacement cut = place_title(area, {100, 300}, 500, false);
  EXPECT_EQ(cut.kind, TitlePlacement::Kind::Cut);
  EXPECT_EQ(cut.x, 116);
  // The span is 200 wide and loses 16 at both ends, which leaves 168.
  EXPECT_EQ(cut.max_width, 168);
  // This is 116 again, because a cut title fills the padded span in either direction.
  EXPECT_EQ(place_title(area, {100, 300}, 500, true).x, 300 - 16 - 168);
  // Only 80 - 32 = 48 points would remain here, too few for even a cut title.
  EXPECT_EQ(place_title(area, {100, 180}, 500, false).kind, TitlePlacement::Kind::None);
}

TEST(TitleBar, ResizeMarkEndsOnTheFirstMoveAfterRelease) {
  std::optional<ResizeMark> begun = ResizeMark{ResizeMark::State::Begun, 4};
  // A resize that has only begun never counts as finished, however far the counter has moved on
  // from 4.
  EXPECT_FALSE(resize_finished(begun, 9, true));
  const std::optional<ResizeMark> released = ResizeMark{ResizeMark::State::Released, 5};
  // Three conditions must hold together: the mark is released, the counter has passed the one
  // stored at release, and the pointer has moved. The next two lines drop one condition at a time.
  EXPECT_FALSE(resize_finished(released, 5, true));
  EXPECT_FALSE(resize_finished(released, 6, false));
  EXPECT_TRUE(resize_finished(released, 6, true));
}

doc::Document rgb_document(std::uint32_t w, std::uint32_t h) {
  return doc::new_document("t", w, h, color::ColorMode::Rgb, color::SampleFormat::U8);
}

void add_pixel_layer(doc::Document &d, std::vector<std::pair<int, int>> pixels) {
  // The last flag adds alpha, so a pixel takes four floats here and four bytes in the memory
  // estimate, against three for the flat image.
  raster::Surface surface =
      raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  const float white[] = {1, 1, 1, 1};
  for (const auto &[x, y] : pixels)
    raster::write_pixel_f32(surface, x, y, white);
  // The surface is moved into the layer, so the document owns its tiles from here on.
  d.layers.push_back(doc::new_layer("p", doc::RasterContent{std::move(surface)}));
}

TEST(StatusReadouts, MemoryEstimateCountsStoredTilesInsideTheCanvas) {
  doc::Document d = rgb_document(300, 300);
  EXPECT_EQ(document_memory_sizes(d).flat, 300u * 300 * 3);
  EXPECT_EQ(document_memory_sizes(d).layered, 300u * 300 * 3); // no raster layer
  // These pixels touch three tiles of 256 x 256: one fully inside the canvas, one at negative
  // coordinates that is left out, and one starting at x = 256, of which 300 - 256 = 44 columns
  // count.
  add_pixel_layer(d, {{10, 10}, {-5, -5}, {290, 10}});
  const MemorySizes s = document_memory_sizes(d);
  EXPECT_EQ(s.layered, (256u * 256 + 44u * 256) * 4);
  doc::Document outside = rgb_document(300, 300);
  add_pixel_layer(outside, {{-5, -5}});
  // With no stored tile inside the canvas the estimate falls back to the flat size, just as for a
  // document without raster layers.
  EXPECT_EQ(document_memory_sizes(outside).layered, 300u * 300 * 3);
}

TEST(StatusReadouts, TextsByKey) {
  // Readout texts depend on the current language, so it is pinned for as long as this object
  // lives.
  const LanguageScope english_only(english());
  doc::Document d = rgb_document(2550, 3300);
  d.resolution_dpi = 300;
  add_pixel_layer(d, {{0, 0}});
  EXPECT_EQ(readout_text("dimensions", d, {}, ""), "2550 px x 3300 px (300 ppi)");
  // An unknown key is answered like "dimensions". At 300 ppi, 2550 / 300 = 8.5 and 3300 / 300 = 11
  // inches.
  EXPECT_EQ(readout_text("unknownKey", d, {"inches"}, ""), "8.5 in x 11 in (300 ppi)");
  // The flag selects points of 72.27 to the inch: 8.5 x 72.27 = 614.3. With 72 to the inch it
  // would be 612.
  EXPECT_EQ(readout_text("dimensions", d, {"points", true}, ""), "614.3 pt x 795 pt (300 ppi)");
  EXPECT_EQ(readout_text("dimensions", d, {"percent"}, ""), "100 % x 100 % (300 ppi)");
  EXPECT_EQ(readout_text("layers", d, {}, ""), "1 Layer");
  EXPECT_EQ(readout_text("profile", d, {}, ""), "Untagged RGB (8bpc)");
  EXPECT_EQ(readout_text("efficiency", d, {}, ""), "Efficiency: 100%");
  EXPECT_EQ(readout_text("tool", d, {}, "Move Tool"), "Move Tool");
  EXPECT_EQ(readout_text("measurementScale", d, {}, ""), "1 pixel = 1.0000 pixels");
  // 1024 x 1024 x 3 bytes is exactly 3 x 1048576, hence 3.0M for both the flat and the layered
  // size.
  EXPECT_EQ(readout_text("sizes", rgb_document(1024, 1024), {}, ""), "Doc: 3.0M/3.0M");
  // The inner scope takes over from the English one until the end of the test.
  const LanguageScope german(*find_language("de"));
  EXPECT_EQ(readout_text("layers", d, {}, ""), "1 Ebene");
}

TEST(StatusReadouts, ProfileTexts) {
  const LanguageScope english_only(english());
  doc::Document d = rgb_document(10, 10);
  // The document shares this object, so the edits below reach profile_text without assigning the
  // profile again.
  auto profile = std::make_shared<cms::IccProfile>();
  profile->color_space.kind = cms::IccColorSpace::Kind::Rgb;
  // Control bytes are dropped and the outer spaces trimmed. The space after \x7f also ends the hex
  // escape, which would otherwise swallow the D that follows.
  profile->description = "\x01  Studio\x7f Display  ";
  d.icc_profile = profile;
  EXPECT_EQ(profile_text(d), "Studio Display");
  profile->description = std::string(200, 'a');
  EXPECT_EQ(profile_text(d), std::string(128, 'a'));
  // Nothing printable is left after the clean-up, so a generic name for the document's mode is
  // used.
  profile->description = "\x02\x03   ";
  EXPECT_EQ(profile_text(d), "Unnamed RGB profile");
  // A profile whose colour space differs from the document's mode is reported as invalid, before
  // its description matters.
  profile->color_space.kind = cms::IccColorSpace::Kind::Cmyk;
  EXPECT_EQ(profile_text(d), "Invalid RGB profile");
  d.mode = color::ColorMode::Grayscale;
  d.icc_profile.reset();
  EXPECT_EQ(profile_text(d), "Untagged Gray");
}

TEST(StatusReadouts, ZoomFieldAndMessageColour) {
  const ZoomRange r = zoom_field_range(1.0f, 1000, 10);
  EXPECT_FLOAT_EQ(r.min_zoom, 0.2f);
  EXPECT_FLOAT_EQ(zoom_from_field(5, r.min_zoom), 0.2f);
  EXPECT_FLOAT_EQ(zoom_from_field(50000, r.min_zoom), 128.0f);
  // NaN passes through ordinary comparisons unclamped, so it needs an answer of its own, here 100
  // percent.
  EXPECT_FLOAT_EQ(zoom_from_field(NAN, r.min_zoom), 1.0f);
  EXPECT_FLOAT_EQ(zoom_field_range(NAN, 0, 0).min_zoom, 0.001f);
  // A current zoom of 200 lies above the usual limit of 128, and the range grows to 20000 percent
  // so that the field can still show it.
  EXPECT_FLOAT_EQ(zoom_field_range(200.0f, 100, 100).max_percent, 20000.0f);
  const Palette &p = palette_of(Theme::Pro);
  // The first message gets the warning colour from its text alone, since its flag is off.
  EXPECT_EQ(status_message_colour("Couldn't save", false, p), p.warning);
  EXPECT_EQ(status_message_colour("Saved", true, p), p.warning);
  EXPECT_EQ(status_message_colour("Saved", false, p), p.text_faint);
}

TEST(FlickPan, ThrowGlidesAndDecays) {
  // The idle step at -0.01 gives the first drag frame a time step of 0.01 s. Moving 10 units in
  // that time makes 1000 per second.
  FlickState s;
  // Dragging at 1000 units per second for a few frames, then release.
  (void)flick_step(s, {-0.01, false, 0, 0});
  double t = 0;
  for (int i = 0; i < 5; ++i, t += 0.01)
    (void)flick_step(s, {t, true, 10, 0});
  // The loop leaves t one step past the last drag, so 0.01 is taken back before adding the frame.
  FlickOutput out = flick_step(s, {t - 0.01 + 1.0 / 60, false, 0, 0}); // 1/60 s after the last drag
  ASSERT_TRUE(out.displacement);
  // Velocity decays with a time constant of 0.18 s, and the distance is its integral over the
  // frame: 180 x (1 - 0.9116), about 15.9 units.
  EXPECT_NEAR(out.displacement->first, 0.18 * 1000 * (1 - std::exp(-(1.0 / 60) / 0.18)), 0.05);
  EXPECT_NEAR(s.velocity.dx, 911.6, 0.5);
  EXPECT_TRUE(out.request_frame);
  int frames = 0;
  // The glide ends once the speed falls under 15, roughly 0.74 s from 911.6. The limit of 1000
  // frames keeps a fling that never stops from hanging the test.
  for (double now = t + 2.0 / 60; s.flinging && frames < 1000; now += 1.0 / 60, ++frames)
    (void)flick_step(s, {now, false, 0, 0});
  EXPECT_FALSE(s.flinging);
  EXPECT_LT(std::hypot(s.velocity.dx, s.velocity.dy), 15.0f);
}

TEST(FlickPan, StillnessSlowThrowsKeysAndThePreference) {
  // Runs a whole throw on a fresh state: five drag frames, an optional hold without movement, then
  // the given release. It returns the state as well as the output, since some rules show only in
  // the state.
  const auto throw_at = [](float per_frame, double hold, FlickInput release) {
    FlickState s;
    (void)flick_step(s, {-0.01, false, 0, 0});
    double t = 0;
    for (int i = 0; i < 5; ++i, t += 0.01)
      (void)flick_step(s, {t, true, per_frame, 0});
    for (double h = 0; h < hold; h += 0.01, t += 0.01)
      (void)flick_step(s, {t, true, 0, 0});
    release.now = t; // 0.01 s after the last drag frame
    const FlickOutput out = flick_step(s, release);
    return std::make_pair(s, out);
  };
  EXPECT_FALSE(throw_at(10, 0.1, {}).first.flinging);  // held still over 0.08 s
  EXPECT_FALSE(throw_at(1.49f, 0, {}).first.flinging); // 149 per second
  // 10000 per second is capped at 6000, then decays for the release frame's 0.01 s.
  EXPECT_NEAR(throw_at(100, 0, {}).first.velocity.dx, 6000 * std::exp(-0.01 / 0.18), 0.5);
  FlickInput key;
  key.key_pressed = true;
  // A key press in the release frame cancels a throw that would otherwise glide at 1000 per
  // second.
  const auto [stopped, out] = throw_at(10, 0, key);
  EXPECT_FALSE(stopped.flinging);
  EXPECT_FALSE(out.displacement);
  FlickInput off;
  off.enabled = false;
  const auto [disabled, none] = throw_at(10, 0, off);
  EXPECT_FALSE(disabled.flinging);
  EXPECT_FALSE(none.request_frame);
  // A long pause counts as 0.1 s at most.
  FlickState s;
  (void)flick_step(s, {0, true, 10, 0});
  (void)flick_step(s, {5.0, true, 10, 0});
  EXPECT_FLOAT_EQ(s.samples.back().dt, 0.1f);
}

TEST(Fonts, SizeStepsAndVerticalMetrics) {
  EXPECT_FLOAT_EQ(font_size_factor(0), 5.0f / 6.0f);
  EXPECT_FLOAT_EQ(font_size_factor(std::nullopt), 1.0f);
  EXPECT_FLOAT_EQ(font_size_factor(3), 4.0f / 3.0f);
  // A step outside the table counts as no choice and gives the neutral factor.
  EXPECT_FLOAT_EQ(font_size_factor(9), 1.0f);
  const auto bytes = read_font_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  // Stops the test when the font is missing, because the lines below dereference the bytes.
  ASSERT_TRUE(bytes);
  const auto m = font_vertical_metrics(*bytes, 0);
  ASSERT_TRUE(m);
  EXPECT_GT(m->ascender, 0.5f);
  EXPECT_LT(m->descender, 0.0f);
  // Truncated data and a missing face answer none instead of reading past the end.
  const std::vector<std::uint8_t> head(bytes->begin(), bytes->begin() + 40);
  EXPECT_FALSE(font_vertical_metrics(head, 0));
  std::vector<std::uint8_t> collection = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16};
  // The buffer is only 16 bytes long and holds no font tables, so both face indexes must be
  // refused.
  EXPECT_FALSE(font_vertical_metrics(collection, 1));
  EXPECT_FALSE(font_vertical_metrics(collection, 0));
  // Opening a directory can succeed on Linux, so it is tested apart from a path that does not
  // exist.
  EXPECT_FALSE(read_font_file("/usr/share/fonts/truetype/dejavu"));
  EXPECT_FALSE(read_font_file("/no/such/font.ttf"));
}

} // namespace
} // namespace ui
