/*
 * Checks how a document's embedded colour profile is weighed against the colour settings when it
 * is opened, and how a working space setting turns into a profile. Policy tests build a tiny
 * document with `tagged`, vary the settings, and compare the whole JSON question or parts of the
 * report, along with the profile the document ends up with. Working space tests give a setting as
 * a built-in name or a file path and check which profile comes back. Most profile checks compare
 * pointers, so they rely on `builtin_profile` handing out the same object on each call.
 */
#include "engine/color_policy.hpp"
#include "engine/file_open.hpp"
#include "prefs_cmds/preference_store.hpp"

#include "engine_fixture.hpp"

#include "cms/builtin_profiles.hpp"
#include "cms/profile_identity.hpp"
#include "cms/profile_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using cms::BuiltinProfile;
using nlohmann::json;

// With nullopt the document keeps whatever `small_document` gave it; the untagged cases rely on
// that being no profile. Only the depth field is set here, and the pixels are not touched.
doc::Document tagged(std::optional<BuiltinProfile> profile,
                     color::SampleFormat depth = color::SampleFormat::U8) {
  doc::Document document = engine_test::small_document(2, 2);
  document.depth = depth;
  if (profile)
    document.icc_profile = cms::builtin_profile(*profile);
  return document;
}

// The result is empty when there is nothing to ask, so it is asserted before being dereferenced.
// The JSON is compared as a whole object, so an extra or missing key fails the test too.
TEST(ColorPolicy, TheQuestionAskedOfAnOpenedDocument) {
  engine::ColorSettings asks;
  asks.ask_on_missing = true;
  asks.policy_rgb = engine::ColorPolicy::Convert;
  const auto p3 = engine::apply_open_profile_policy(asks, tagged(BuiltinProfile::DisplayP3));
  ASSERT_TRUE(p3);
  EXPECT_EQ(*p3, (json{{"embedded", "Display P3"},
                       {"working", "sRGB IEC61966-2.1"},
                       {"mismatch", true},
                       {"policy", "convert"},
                       {"action", "convert"},
                       {"ask", true}}));
  // An RGB document tagged with a CMYK profile counts as missing one.
  const auto cmyk = engine::apply_open_profile_policy(asks, tagged(BuiltinProfile::CoatedCmyk));
  ASSERT_TRUE(cmyk);
  // The action is "preserve" although the policy is convert, and the CMYK profile is not reported
  // under "embedded" or as a mismatch.
  EXPECT_EQ(*cmyk, (json{{"working", "sRGB IEC61966-2.1"},
                         {"policy", "convert"},
                         {"missing", true},
                         {"action", "preserve"},
                         {"ask", true}}));

  // Nothing to ask: a matching profile, askOnMismatch off, a 32-bit linear document, Lab.
  engine::ColorSettings defaults;
  EXPECT_FALSE(engine::apply_open_profile_policy(defaults, tagged(BuiltinProfile::Srgb)));
  EXPECT_FALSE(engine::apply_open_profile_policy(defaults, tagged(std::nullopt)));
  // Linear sRGB does differ from the sRGB working space, so the silence comes from the 32-bit rule
  // and not from a match.
  EXPECT_FALSE(engine::apply_open_profile_policy(
      defaults, tagged(BuiltinProfile::LinearSrgb, color::SampleFormat::F32)));
  engine::ColorSettings quiet;
  quiet.ask_on_mismatch = false;
  EXPECT_FALSE(engine::apply_open_profile_policy(quiet, tagged(BuiltinProfile::DisplayP3)));
  doc::Document lab = tagged(std::nullopt);
  lab.mode = color::ColorMode::Lab;
  // `asks` raised a question for both documents above, so here it is the Lab mode that suppresses
  // it.
  EXPECT_FALSE(engine::apply_open_profile_policy(asks, lab));
}

TEST(ColorPolicy, TheAutomaticChoiceAndItsReport) {
  struct Case {
    const char *what;
    std::optional<BuiltinProfile> profile;
    color::SampleFormat depth;
    engine::ColorPolicy policy;
    std::string working;
    const char *action;
    // The profile expected on the document afterwards; nullopt stands for a null pointer.
    std::optional<BuiltinProfile> after;
  };
  const auto u8 = color::SampleFormat::U8;
  // The last three rows differ in one setting at a time: untagged with "srgb" stays untagged,
  // switching to "display-p3" assigns Display P3, and turning the policy off as well leaves the
  // document without a profile again.
  const Case cases[] = {
      {"matching", BuiltinProfile::Srgb, u8, engine::ColorPolicy::Preserve, "srgb", "kept",
       BuiltinProfile::Srgb},
      {"preserved", BuiltinProfile::DisplayP3, u8, engine::ColorPolicy::Preserve, "srgb", "kept",
       BuiltinProfile::DisplayP3},
      {"policy off", BuiltinProfile::DisplayP3, u8, engine::ColorPolicy::Off, "srgb", "discarded",
       std::nullopt},
      {"32-bit linear", BuiltinProfile::LinearSrgb, color::SampleFormat::F32,
       engine::ColorPolicy::Off, "srgb", "kept", BuiltinProfile::LinearSrgb},
      {"untagged, default working space", std::nullopt, u8, engine::ColorPolicy::Preserve, "srgb",
       "untagged", std::nullopt},
      {"untagged, other working space", std::nullopt, u8, engine::ColorPolicy::Preserve,
       "display-p3", "assigned", BuiltinProfile::DisplayP3},
      {"untagged, policy off", std::nullopt, u8, engine::ColorPolicy::Off, "display-p3", "untagged",
       std::nullopt},
  };
  for (const auto &c : cases) {
    engine::ColorSettings settings;
    settings.policy_rgb = c.policy;
    settings.working_rgb = c.working;
    // Built afresh for each row because the call below may replace or clear the document's
    // profile.
    doc::Document document = tagged(c.profile, c.depth);
    // The report is const, and nlohmann's const operator[] requires the key to exist, so each row
    // must produce both "action" and "policy".
    const json report = engine::opened_document_color_handling(settings, document, false);
    EXPECT_EQ(report["action"], c.action) << c.what;
    EXPECT_EQ(report["policy"], engine::color_policy_name(c.policy)) << c.what;
    EXPECT_EQ(report.contains("missing"), !c.profile) << c.what;
    // This is pointer equality: an assigned working space must be the shared built-in object, not
    // an equal copy.
    EXPECT_EQ(document.icc_profile, c.after ? cms::builtin_profile(*c.after) : nullptr) << c.what;
  }
  // The 32-bit rule keeps the profile while the report still names the mismatch.
  doc::Document linear = tagged(BuiltinProfile::LinearSrgb, color::SampleFormat::F32);
  EXPECT_EQ(engine::opened_document_color_handling({}, linear, false)["mismatch"], true);

  doc::Document lab = tagged(std::nullopt);
  lab.mode = color::ColorMode::Lab;
  // A Lab report holds the action alone, with no "policy" or "missing" key even though the
  // document is untagged.
  EXPECT_EQ(engine::opened_document_color_handling({}, lab, false), (json{{"action", "kept"}}));
}

TEST(ColorPolicy, WorkingSpacesFallBackToTheDefaultOfTheirClass) {
  engine::ColorSettings settings;
  settings.working_rgb = "coated-cmyk"; // a profile of another colour space
  settings.working_gray = "no such profile";
  EXPECT_EQ(engine::working_space_profile(settings, color::ColorMode::Rgb),
            cms::builtin_profile(BuiltinProfile::Srgb));
  // Duotone draws on the gray slot, so the unknown gray name shows up here as the gray default.
  EXPECT_EQ(engine::working_space_profile(settings, color::ColorMode::Duotone),
            cms::builtin_profile(BuiltinProfile::DotGain20Compat));
  // The profile's description is accepted as well as the short name "display-p3" used in the table
  // above.
  settings.working_rgb = "Display P3";
  // Indexed documents share the RGB slot.
  EXPECT_EQ(engine::working_space_profile(settings, color::ColorMode::Indexed),
            cms::builtin_profile(BuiltinProfile::DisplayP3));
  EXPECT_EQ(engine::working_space_profile(settings, color::ColorMode::Lab),
            cms::builtin_profile(BuiltinProfile::LabD50));
}

// A folder of profile files written by our own writer, removed with the fixture.
class WorkingSpaceFiles : public ::testing::Test {
protected:
  // GoogleTest constructs a new fixture for each test, and the object's address goes into the
  // folder name together with the seed.
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() /
        ("sorvanta-working-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string write_builtin(const std::string &name, BuiltinProfile profile) const {
    const cms::IccBytes bytes = cms::write_profile(*cms::builtin_profile(profile));
    return write_bytes(name, bytes);
  }
  // The stream is a temporary, destroyed at the end of its statement, so the file is flushed and
  // closed before the path is returned and a reader sees all the bytes. Binary mode keeps newline
  // bytes from being translated.
  std::string write_bytes(const std::string &name, std::span<const std::uint8_t> bytes) const {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Only builds the path and creates nothing, which is how the tests get a file that does not
  // exist.
  std::string path_in_folder(const std::string &name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

TEST_F(WorkingSpaceFiles, AFileOfTheSlotsColourSpaceIsTheWorkingSpace) {
  const std::string p3 = write_builtin("wide.icc", BuiltinProfile::DisplayP3);
  const std::string cmyk = write_builtin("press.ICC", BuiltinProfile::CoatedCmyk);
  const std::string gray = write_builtin("gray.icm", BuiltinProfile::GrayGamma22);
  engine::ColorSettings settings;
  settings.working_rgb = p3;
  settings.working_cmyk = cmyk;
  settings.working_gray = gray;
  // Five modes map onto three slots: Indexed follows RGB, and Duotone follows gray.
  const std::pair<color::ColorMode, BuiltinProfile> expected[] = {
      {color::ColorMode::Rgb, BuiltinProfile::DisplayP3},
      {color::ColorMode::Indexed, BuiltinProfile::DisplayP3},
      {color::ColorMode::Cmyk, BuiltinProfile::CoatedCmyk},
      {color::ColorMode::Grayscale, BuiltinProfile::GrayGamma22},
      {color::ColorMode::Duotone, BuiltinProfile::GrayGamma22},
  };
  for (const auto &[mode, written] : expected) {
    const auto profile = engine::working_space_profile(settings, mode);
    ASSERT_TRUE(profile);
    // A profile parsed from disk is a separate object, so its content is compared here instead of
    // its pointer.
    EXPECT_TRUE(cms::profile_equivalent(*profile, *cms::builtin_profile(written)))
        << static_cast<int>(mode) << " got " << profile->description;
    EXPECT_NE(profile, cms::builtin_profile(written)); // read from the file, not substituted
  }
  EXPECT_EQ(engine::working_space_profile(settings, color::ColorMode::Lab),
            cms::builtin_profile(BuiltinProfile::LabD50));
}

TEST_F(WorkingSpaceFiles, AnUnusableFileFallsBackToTheDefaultOfItsClass) {
  const std::uint8_t junk[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'c', 'c'};
  // None of these can serve as RGB or gray, so the same list exercises both slots.
  const std::string files[] = {
      write_builtin("press.icc", BuiltinProfile::CoatedCmyk), // another colour space
      write_bytes("junk.icc", junk),                          // does not parse
      path_in_folder("absent.icc"),                           // does not exist
      folder_.string() + "/",                                 // a folder
  };
  for (const std::string &file : files) {
    engine::ColorSettings settings;
    settings.working_rgb = file;
    settings.working_gray = file;
    EXPECT_EQ(engine::working_space_profile(settings, color::ColorMode::Rgb),
              cms::builtin_profile(BuiltinProfile::Srgb))
        << file;
    EXPECT_EQ(engine::working_space_profile(settings, color::ColorMode::Grayscale),
              cms::builtin_profile(BuiltinProfile::DotGain20Compat))
        << file;
  }
}

// The operating system's wording is part of the expected text, so these strings assume POSIX-style
// messages.
TEST_F(WorkingSpaceFiles, ReadingAProfileFileReportsWhyItFailed) {
  const std::uint8_t junk[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'c', 'c'};
  const std::string absent = path_in_folder("absent.icc");
  EXPECT_EQ(engine::profile_from_file(absent).error(),
            "cannot read profile `" + absent + "`: No such file or directory");
  EXPECT_EQ(engine::profile_from_file(folder_.string()).error(),
            "cannot read profile `" + folder_.string() + "`: Is a directory");
  // Ten bytes are fewer than the 128-byte ICC header, hence "truncated" and not a complaint about
  // the content.
  EXPECT_EQ(engine::profile_from_file(write_bytes("junk.icc", junk)).error(),
            "colour management: ICC profile is truncated");
  const auto read = engine::profile_from_file(write_builtin("wide.icc", BuiltinProfile::DisplayP3));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ((*read)->description, "Display P3");
}

// `working_space_profile` quietly falls back for such files, whereas this check returns an error
// naming the path.
TEST_F(WorkingSpaceFiles, TheSettingsCheckRefusesAFileThatCannotServeItsSlot) {
  const std::string press = write_builtin("press.icc", BuiltinProfile::CoatedCmyk);
  const std::string absent = path_in_folder("absent.icc");
  engine::ColorSettings settings;
  settings.working_rgb = press;
  EXPECT_EQ(engine::prefs::validate_color_settings(settings).error(),
            "working space `" + press + "` is CMYK, not RGB");
  settings.working_rgb = absent;
  EXPECT_EQ(engine::prefs::validate_color_settings(settings).error(),
            "cannot read profile `" + absent + "`: No such file or directory");
  // The RGB slot has to be valid again first, or its error would still be returned. The file
  // refused for RGB then passes in the CMYK slot.
  settings.working_rgb = "srgb";
  settings.working_cmyk = press;
  EXPECT_TRUE(engine::prefs::validate_color_settings(settings));
}

TEST(ColorPolicy, WhichNamesAreProfileFiles) {
  // Only the spelling counts, as "display.icc" qualifies without being created. Either slash or a
  // whole .icc or .icm extension in any case is enough, so ".iccx" fails, as do a bare name and
  // the empty string.
  const std::pair<std::string_view, bool> cases[] = {
      {"srgb", false},    {"display.icc", true}, {"DISPLAY.ICM", true}, {"folder/profile", true},
      {"C:\\p\\x", true}, {".iccx", false},      {"", false},
  };
  for (const auto &[name, is_file] : cases)
    EXPECT_EQ(engine::names_profile_file(name), is_file) << name;
}

} // namespace
