// The colour settings check: each slot's profile and colour model, the working RGB space
// connecting both ways, the monitor profile read like a working space, and the intent. A small
// folder of profiles written by our own writer serves as the files.

#include "prefs_cmds/color_settings_check.hpp"

#include "cms/builtin_profiles.hpp"
#include "cms/profile_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

using cms::BuiltinProfile;

class ColourCheckFiles : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("sorvanta-colour-check-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) +
               "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string write_profile_file(const std::string &name, const cms::IccProfile &profile) const {
    const cms::IccBytes bytes = cms::write_profile(profile);
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string builtin_file(const std::string &name, BuiltinProfile entry) const {
    return write_profile_file(name, *cms::builtin_profile(entry));
  }
  // An RGB profile whose colorant matrix has no inverse: colours can come from it, not go to it.
  std::string flat_rgb_file() const {
    cms::IccProfile flat =
        cms::matrix_trc_profile("Flat RGB", {{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}},
                                {0.9505, 1.0, 1.089}, cms::curve::Gamma{2.2});
    flat.colorant_matrix = cms::Matrix3{};
    return write_profile_file("flat.icc", flat);
  }
  std::string missing_file() const { return (folder_ / "absent.icc").string(); }

  std::filesystem::path folder_;
};

TEST_F(ColourCheckFiles, EachSlotAndItsMessage) {
  const std::string flat = flat_rgb_file();
  const std::string press = builtin_file("press.icc", BuiltinProfile::CoatedCmyk);
  const std::string wide = builtin_file("wide.icc", BuiltinProfile::DisplayP3);
  const std::string absent = missing_file();
  using Change = std::function<void(engine::ColorSettings &)>;
  struct Case {
    Change change;
    std::string error; // empty: accepted
  };
  const Case cases[] = {
      {[](engine::ColorSettings &) {}, ""},
      {[&](engine::ColorSettings &s) { s.working_rgb = wide; }, ""},
      {[&](engine::ColorSettings &s) { s.monitor_profile = wide; }, ""},
      {[](engine::ColorSettings &s) { s.monitor_profile = ""; }, ""},
      {[](engine::ColorSettings &s) { s.intent = "Absolute Colorimetric"; }, ""},
      {[](engine::ColorSettings &s) { s.working_rgb = "sgray"; },
       "working space `sgray` is Gray, not RGB"},
      {[](engine::ColorSettings &s) { s.working_gray = "srgb"; },
       "working space `srgb` is RGB, not Gray"},
      {[](engine::ColorSettings &s) { s.working_rgb = "bogus"; },
       "unknown profile `bogus` (built-ins: srgb, display-p3, adobe-rgb-compat, "
       "prophoto-compat, linear-srgb, aces-cg, rec2020, gray-gamma-2.2, sgray, "
       "dot-gain-20-compat, lab-d50, coated-cmyk, or a path to an .icc file)"},
      {[&](engine::ColorSettings &s) { s.working_rgb = flat; },
       "working RGB space `" + flat +
           "` cannot be a destination for relative: invalid ICC profile: singular colorant matrix"},
      {[&](engine::ColorSettings &s) {
         s.working_rgb = flat;
         s.intent = "perceptual";
       },
       "working RGB space `" + flat +
           "` cannot be a destination for perceptual: invalid ICC profile: singular colorant "
           "matrix"},
      {[&](engine::ColorSettings &s) { s.monitor_profile = press; },
       "monitor profile `" + press + "` is CMYK, not RGB"},
      {[](engine::ColorSettings &s) { s.monitor_profile = "sgray"; },
       "monitor profile `sgray` is Gray, not RGB"},
      {[&](engine::ColorSettings &s) { s.monitor_profile = absent; },
       "cannot read profile `" + absent + "`: No such file or directory"},
      {[](engine::ColorSettings &s) { s.intent = "vivid"; },
       "unknown intent `vivid` (perceptual|relative|saturation|absolute)"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    engine::ColorSettings settings;
    cases[i].change(settings);
    const engine::ColorSettings before = settings;
    const auto checked = engine::prefs::validate_color_settings(settings);
    if (cases[i].error.empty())
      EXPECT_TRUE(checked) << "case " << i << ": " << checked.error();
    else
      EXPECT_EQ(checked ? std::string("accepted") : checked.error(), cases[i].error)
          << "case " << i;
    EXPECT_EQ(settings.working_rgb, before.working_rgb);
  }
}

TEST_F(ColourCheckFiles, AFlatWorkingSpaceStillServesAsASource) {
  // The flat profile fails only as a destination: the working CMYK slot never needs that.
  engine::ColorSettings settings;
  settings.monitor_profile = flat_rgb_file();
  EXPECT_TRUE(engine::prefs::validate_color_settings(settings));
}

} // namespace
