// Rate-distortion check against cwebp: at the same file size our PSNR should be close to its.
// cwebp is run as a black box on a PPM we write; both files are decoded with libwebp.

#include "codecs/vp8_encoder.hpp"
#include "vp8_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace codecs {
namespace {

using namespace vp8_testing;
namespace fs = std::filesystem;

class CwebpRun {
public:
  explicit CwebpRun(const Rgb &img) {
    dir_ = fs::temp_directory_path() / fmt::format("vp8-compare-{}", ::getpid());
    fs::create_directories(dir_);
    std::ofstream ppm(dir_ / "in.ppm", std::ios::binary);
    ppm << fmt::format("P6\n{} {}\n255\n", img.width, img.height);
    ppm.write(reinterpret_cast<const char *>(img.pixels.data()),
              static_cast<std::streamsize>(img.pixels.size()));
  }
  ~CwebpRun() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::vector<std::uint8_t> encode(int quality) const {
    const fs::path out = dir_ / "out.webp";
    const std::string cmd = fmt::format("cwebp -quiet -q {} '{}' -o '{}'", quality,
                                        (dir_ / "in.ppm").string(), out.string());
    if (std::system(cmd.c_str()) != 0)
      return {};
    std::ifstream in(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

private:
  fs::path dir_;
};

bool have_cwebp() { return std::system("cwebp -version > /dev/null 2>&1") == 0; }

struct CompareCase {
  Pattern pattern;
  int quality;
};

void PrintTo(const CompareCase &c, std::ostream *os) {
  *os << fmt::format("pattern {} q{}", static_cast<int>(c.pattern), c.quality);
}

class CwebpComparison : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CwebpComparison, PsnrAtEqualSize) {
  if (!have_cwebp())
    GTEST_SKIP() << "cwebp is not installed";
  const auto c = GetParam();
  const std::uint32_t w = 160, h = 120;
  const Rgb img = make_image(c.pattern, w, h);
  auto frame = encode_vp8_frame(yuv_frame_from_rgb(img.pixels, w, h, 3), c.quality);
  ASSERT_TRUE(frame.has_value());
  const auto ours = wrap_frame(*frame);
  const auto ours_rgb = libwebp_rgb(ours, w, h);
  ASSERT_TRUE(ours_rgb.has_value());

  // The cwebp quality whose file size is nearest ours (sizes grow with quality).
  const CwebpRun run(img);
  int lo = 0, hi = 100;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    const auto bytes = run.encode(mid);
    ASSERT_FALSE(bytes.empty());
    if (bytes.size() <= ours.size())
      lo = mid;
    else
      hi = mid - 1;
  }
  std::vector<std::uint8_t> best = run.encode(lo);
  if (lo < 100) {
    auto above = run.encode(lo + 1);
    const auto gap = [&](const std::vector<std::uint8_t> &b) {
      return std::abs(static_cast<long>(b.size()) - static_cast<long>(ours.size()));
    };
    if (gap(above) < gap(best))
      best = std::move(above);
  }
  const auto theirs_rgb = libwebp_rgb(best, w, h);
  ASSERT_TRUE(theirs_rgb.has_value());
  const double ours_psnr = psnr(img.pixels, *ours_rgb);
  const double theirs_psnr = psnr(img.pixels, *theirs_rgb);
  const auto source_y = yuv_frame_from_rgb(img.pixels, w, h, 3).y;
  const double ours_y = psnr(source_y, libwebp_yuv(ours, w, h).y);
  const double theirs_y = psnr(source_y, libwebp_yuv(best, w, h).y);
  std::printf("[ compare ] pattern %d q%d: ours %zu bytes RGB %.2f dB Y %.2f dB; cwebp %zu bytes "
              "RGB %.2f dB Y %.2f dB\n",
              static_cast<int>(c.pattern), c.quality, ours.size(), ours_psnr, ours_y, best.size(),
              theirs_psnr, theirs_y);
  // Loose bound: a real regression (a broken mode, wrong probabilities) costs far more.
  EXPECT_GT(ours_psnr, theirs_psnr - 3.0);
}

INSTANTIATE_TEST_SUITE_P(
    Images, CwebpComparison,
    ::testing::Values(CompareCase{Pattern::Gradient, 75}, CompareCase{Pattern::Shapes, 75},
                      CompareCase{Pattern::Shapes, 30}, CompareCase{Pattern::Noise, 90},
                      CompareCase{Pattern::Gradient, 95}, CompareCase{Pattern::Photo, 50},
                      CompareCase{Pattern::Photo, 80}));

} // namespace
} // namespace codecs
