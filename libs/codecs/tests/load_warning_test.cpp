#include "codecs/decode.hpp"
#include "codecs/load_warning.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace codecs {
namespace {

TEST(LoadWarning, Texts) {
  using K = LoadWarning::Kind;
  auto make = [](K kind, ImageFormat f, bool counted, std::array<std::uint32_t, 4> v) {
    LoadWarning w;
    w.kind = kind;
    w.format = f;
    w.has_count = counted;
    w.values = v;
    return w;
  };
  const std::pair<LoadWarning, std::string> cases[] = {
      {LoadWarning::frames(std::nullopt), "only the first frame of the animation was imported"},
      {LoadWarning::frames(12), "only the first of 12 frames was imported"},
      {LoadWarning::pages(3), "only the first of 3 pages was imported"},
      {make(K::ExrParts, ImageFormat::OpenExr, false, {}),
       "only one EXR part of the file was imported"},
      {make(K::DisplayWindow, ImageFormat::OpenExr, false,
            {64, 32, static_cast<std::uint32_t>(-4), 2}),
       "opened on the full display window stage (64x32); the data sits at (-4, 2)"},
      {LoadWarning::data_ends_early(ImageFormat::Hdr),
       "Radiance HDR data ends early (the file is truncated or damaged); part of the image is "
       "missing"},
      {make(K::DeepFlattened, ImageFormat::OpenExr, false, {7}),
       "OpenEXR deep data was composited into a flat image (up to 7 samples per pixel); per-pixel "
       "depth is not kept"},
      {make(K::DpxTransfer, ImageFormat::Dpx, false, {2, 99}),
       "DPX transfer characteristic: linear (2), colorimetric: unknown (99); the code values were "
       "imported as stored, without a colour transform"},
  };
  for (const auto &[w, text] : cases)
    EXPECT_EQ(w.display(), text);
}

TEST(CheckedSampleCount, Overflow) {
  EXPECT_THAT(checked_sample_count(10, 10, 3), testing_support::HasValue(300u));
  EXPECT_THAT(checked_sample_count(0xFFFFFFFF, 0xFFFFFFFF, 5),
              testing_support::HasErrorText(
                  "limit exceeded: 4294967295x4294967295x5 samples do not fit in memory"));
}

} // namespace
} // namespace codecs
