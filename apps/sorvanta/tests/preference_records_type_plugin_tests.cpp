// The typed type, plug-in, camera raw, integration and history-log records and their readers.

#include "preference_records_support.hpp"

#include "preferences/type_plugin_fields.hpp"
#include "preferences/type_plugin_readers.hpp"

#include "settings/preferences.hpp"

namespace {

using namespace app;
using prefs_testing::read_text;

// Checks the type, plug-in, raw default, integration and history log records against their
// settings tables, then their readers against short JSON texts. Object form sets fields by key and
// array form by position, and whatever is missing keeps its default. Readers check the kind of a
// value and the spelling of a choice, and the cases here show unusual numbers passing through
// unchanged.
TEST(TypePluginRecords, MatchTheirTables) {
  using settings::section_type;
  prefs_testing::expect_matches_table<TypePrefs>(*section_type("type"));
  prefs_testing::expect_matches_table<PlugIns>(*section_type("plugIns"));
  prefs_testing::expect_matches_table<RawDefaults>(*section_type("rawDefaults"));
  prefs_testing::expect_matches_table<Integrations>(*section_type("integrations"));
  prefs_testing::expect_matches_table<HistoryLog>(*section_type("historyLog"));

  using prefs_testing::expect_choice_names;
  // Kept in a local because three choices of this one table are checked.
  const settings::Type &raw = *section_type("rawDefaults");
  expect_choice_names<TextEngineKind>(*section_type("type"), "textEngine");
  expect_choice_names<FontPreviewSize>(*section_type("type"), "fontPreview");
  expect_choice_names<RawColorSpace>(raw, "colorSpace");
  expect_choice_names<RawBitDepth>(raw, "bitDepth");
  expect_choice_names<RawSharpenFor>(raw, "sharpenFor");
  expect_choice_names<HistoryLogDestination>(*section_type("historyLog"), "destination");
  expect_choice_names<HistoryLogDetail>(*section_type("historyLog"), "detail");
}

TEST(TypePluginRecords, ReadersGiveTypedValues) {
  // The count is the largest 32-bit unsigned number and must not wrap. The font preview uses the
  // object form, whose payload has to be null.
  const auto type =
      read_text(read_type_prefs, R"({"recentFonts": 4294967295, "fontPreview": {"huge": null}})");
  ASSERT_TRUE(type);
  EXPECT_EQ(type->recent_fonts, 4294967295u);
  EXPECT_EQ(type->font_preview, FontPreviewSize::Huge);
  EXPECT_EQ(type->text_engine, TextEngineKind::WorldReady);

  // The two elements are the folder switch and the folder path. The remaining fields show their
  // defaults, one true and one false.
  const auto plugins = read_text(read_plug_ins, R"([true, "plug-ins"])");
  ASSERT_TRUE(plugins);
  EXPECT_TRUE(plugins->use_additional_plugins_folder);
  EXPECT_EQ(plugins->additional_plugins_folder, "plug-ins");
  EXPECT_TRUE(plugins->show_extension_panels);
  EXPECT_FALSE(plugins->generator_enabled);

  // "bitDepth" is the string "8" and not a number. The whole value under "unknown" is skipped,
  // nested arrays and objects included.
  const auto raw = read_text(read_raw_defaults,
                             R"({"bitDepth": "8", "resolution": -5, "colorSpace": "displayP3",
                                 "unknown": {"a": [1, {"b": []}]}})");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->bit_depth, RawBitDepth::Bits8);
  // The integer -5 is converted to floating point, and the reader does not reject it for being
  // negative.
  EXPECT_EQ(raw->resolution, -5.0);
  EXPECT_EQ(raw->color_space, RawColorSpace::DisplayP3);
  EXPECT_EQ(raw->sharpen_for, RawSharpenFor::None);
  EXPECT_TRUE(raw->open_in_camera_raw);

  // 70000 needs more than 16 bits, so the member has to be wider than that, and the reader keeps
  // the number as given.
  const auto integrations = read_text(read_integrations, "[false, 70000]");
  ASSERT_TRUE(integrations);
  EXPECT_FALSE(integrations->allow_agent_control);
  EXPECT_EQ(integrations->control_port, 70000u);

  // Two of the four checked fields are given; the path stays empty and the detail stays concise.
  const auto log = read_text(read_history_log, R"([true, "both"])");
  ASSERT_TRUE(log);
  EXPECT_TRUE(log->enabled);
  EXPECT_EQ(log->destination, HistoryLogDestination::Both);
  EXPECT_EQ(log->file_path, "");
  EXPECT_EQ(log->detail, HistoryLogDetail::Concise);
}

TEST(TypePluginRecords, ChoiceReaders) {
  EXPECT_EQ(read_text(read_text_engine_kind, R"("eastAsian")").value(), TextEngineKind::EastAsian);
  EXPECT_EQ(read_text(read_font_preview_size, R"("extraLarge")").value(),
            FontPreviewSize::ExtraLarge);
  EXPECT_EQ(read_text(read_raw_color_space, R"("srgb")").value(), RawColorSpace::Srgb);
  // In object form the digits are a key, which JSON always writes as a string.
  EXPECT_EQ(read_text(read_raw_bit_depth, R"({"16": null})").value(), RawBitDepth::Bits16);
  EXPECT_EQ(read_text(read_raw_sharpen_for, R"("matte")").value(), RawSharpenFor::Matte);
  EXPECT_EQ(read_text(read_history_log_destination, R"("textFile")").value(),
            HistoryLogDestination::TextFile);
  EXPECT_EQ(read_text(read_history_log_detail, R"("sessionsOnly")").value(),
            HistoryLogDetail::SessionsOnly);

  // The bit depths are names that look like numbers; the numbers themselves are no choice.
  const auto number = read_text(read_raw_bit_depth, "8");
  ASSERT_FALSE(number);
  EXPECT_TRUE(number.error().text.starts_with("expected value")) << number.error().text;
  // With two choices the message joins them with "or"; a longer choice such as SavePolicy gets
  // "expected one of" and a comma list. The position comes after this text, hence starts_with.
  const auto unknown = read_text(read_raw_bit_depth, R"("32")");
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().text.starts_with("unknown variant `32`, expected `8` or `16`"))
      << unknown.error().text;
  // The accepted spelling is "srgb"; the usual mixed-case spelling is an unknown name.
  EXPECT_FALSE(read_text(read_raw_color_space, R"("sRGB")"));
  // The name is known, but a payload other than null makes the choice invalid.
  EXPECT_FALSE(read_text(read_font_preview_size, R"({"huge": 1})"));
}

} // namespace
