// links: codecs
// Decode and encode of a 6000 x 4000 image as PNG, JPEG (quality 90), 16-bit TIFF and WebP
// (lossy at quality 80 and lossless), and the decode of a photo-like PNG written by ImageMagick,
// each next to the vips command-line tool doing the same job on the same file (vips timings
// include its process start, a few milliseconds). Compare the times of a pair as a ratio. The
// WebP and ImageMagick files are made on first use: writing them takes a while.
#include "codecs/decode.hpp"
#include "codecs/save.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

using namespace codecs;

constexpr std::uint32_t kWidth = 6000, kHeight = 4000;

FlatImage make_image(SampleType type) {
  std::vector<float> v(std::size_t{kWidth} * kHeight * 3);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c)
        v[(std::size_t{y} * kWidth + x) * 3 + c] =
            0.5f + 0.25f * std::sin(0.013f * x * (c + 1)) + 0.25f * std::cos(0.007f * y + c);
  return *flat_image_from_f32(kWidth, kHeight, ChannelLayout::Rgb, type, v);
}

struct Fixture {
  std::string dir;
  FlatImage image8 = make_image(SampleType::U8);
  FlatImage image16 = make_image(SampleType::U16);
  ByteBlock png, jpeg, tiff;

  Fixture() {
    dir = (std::filesystem::temp_directory_path() / "codecs-bench").string();
    std::filesystem::create_directories(dir);
    SaveOptions o;
    o.jpeg_quality = 90;
    png = *save_image(image8, ImageFormat::Png, o);
    jpeg = *save_image(image8, ImageFormat::Jpeg, o);
    tiff = *save_image(image16, ImageFormat::Tiff, o);
    write("in.png", png);
    write("in.jpg", jpeg);
    write("in.tif", tiff);
    // vips' own uncompressed format, the source of its encodes.
    vips("copy " + path("in.png") + " " + path("src8.v"));
    vips("copy " + path("in.tif") + " " + path("src16.v"));
  }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  void write(const std::string &name, const ByteBlock &b) const {
    std::ofstream(path(name), std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  static bool vips(const std::string &args) {
    return std::system(("vips " + args + " > /dev/null 2>&1").c_str()) == 0;
  }

  // Our own WebP encode of the 8-bit image, kept as in-lossless.webp or in-lossy.webp.
  const ByteBlock &webp(bool lossless) {
    ByteBlock &file = lossless ? webp_lossless : webp_lossy;
    if (file.empty()) {
      file = *save_image(image8, ImageFormat::WebP, webp_options(lossless));
      write(lossless ? "in-lossless.webp" : "in-lossy.webp", file);
    }
    return file;
  }
  static SaveOptions webp_options(bool lossless) {
    SaveOptions o;
    o.webp_lossless = lossless;
    o.webp_quality = 80;
    return o;
  }

  // A photo-like PNG written by ImageMagick (not by us: its own filters and deflate blocks),
  // kept as magick.png; made on first use.
  const ByteBlock &magick_png() {
    if (magick.empty()) {
      const std::string file = path("magick.png");
      if (!std::filesystem::exists(file) &&
          std::system(("convert -size 6000x4000 plasma:fractal -depth 8 " + file).c_str()) != 0)
        return magick;
      std::ifstream in(file, std::ios::binary);
      magick.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return magick;
  }

private:
  ByteBlock webp_lossless, webp_lossy, magick;
};

Fixture &fixture() {
  static Fixture f;
  return f;
}

void decode(benchmark::State &state, const ByteBlock Fixture::*file, ImageFormat format) {
  const ByteBlock &bytes = fixture().*file;
  for (auto _ : state) {
    auto image = decode_image(bytes, format, DecodeLimits{});
    benchmark::DoNotOptimize(image);
  }
  state.counters["MPix/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void decode_webp(benchmark::State &state, bool lossless) {
  const ByteBlock &bytes = fixture().webp(lossless);
  for (auto _ : state) {
    auto image = decode_image(bytes, ImageFormat::WebP, DecodeLimits{});
    benchmark::DoNotOptimize(image);
  }
  state.counters["MPix/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void encode(
    benchmark::State &state, bool sixteen, ImageFormat format, SaveOptions o = [] {
      SaveOptions jpeg;
      jpeg.jpeg_quality = 90;
      return jpeg;
    }()) {
  const FlatImage &image = sixteen ? fixture().image16 : fixture().image8;
  for (auto _ : state) {
    auto bytes = save_image(image, format, o);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["MPix/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// Times one vips command per iteration; "avg" decodes the whole file and sums its pixels.
// `before` runs once ahead of the timing (to make the input file).
void vips(benchmark::State &state, const std::string &command,
          const std::function<void()> &before = {}) {
  const std::string args = std::string(command);
  if (before)
    before();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = Fixture::vips(args);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!ok) {
      state.SkipWithError("vips failed");
      break;
    }
  }
}

void register_all() {
  Fixture &f = fixture();
  auto reg = [](const std::string &name, auto fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(2.0);
  };
  auto reg_vips = [](const std::string &name, std::string command,
                     std::function<void()> before = {}) {
    benchmark::RegisterBenchmark(
        name.c_str(), [command, before](benchmark::State &s) { vips(s, command, before); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(2.0);
  };
  reg("decode/png", [](benchmark::State &s) { decode(s, &Fixture::png, ImageFormat::Png); });
  reg_vips("decode/png/vips", "avg " + f.path("in.png"));
  reg("decode/png_imagemagick", [](benchmark::State &s) {
    const ByteBlock &bytes = fixture().magick_png();
    if (bytes.empty())
      s.SkipWithError("ImageMagick did not write magick.png");
    for (auto _ : s) {
      auto image = decode_image(bytes, ImageFormat::Png, DecodeLimits{});
      benchmark::DoNotOptimize(image);
    }
  });
  reg_vips("decode/png_imagemagick/vips", "avg " + f.path("magick.png"),
           [] { fixture().magick_png(); });
  reg("decode/jpeg_q90", [](benchmark::State &s) { decode(s, &Fixture::jpeg, ImageFormat::Jpeg); });
  reg_vips("decode/jpeg_q90/vips", "avg " + f.path("in.jpg"));
  reg("decode/tiff16", [](benchmark::State &s) { decode(s, &Fixture::tiff, ImageFormat::Tiff); });
  reg_vips("decode/tiff16/vips", "avg " + f.path("in.tif"));
  reg("encode/png", [](benchmark::State &s) { encode(s, false, ImageFormat::Png); });
  reg_vips("encode/png/vips", "copy " + f.path("src8.v") + " " + f.path("out.png[compression=6]"));
  reg("encode/jpeg_q90", [](benchmark::State &s) { encode(s, false, ImageFormat::Jpeg); });
  reg_vips("encode/jpeg_q90/vips", "copy " + f.path("src8.v") + " " + f.path("out.jpg[Q=90]"));
  reg("encode/tiff16", [](benchmark::State &s) { encode(s, true, ImageFormat::Tiff); });
  reg_vips("encode/tiff16/vips", "copy " + f.path("src16.v") + " " + f.path("out.tif"));
  for (const bool lossless : {false, true}) {
    const std::string kind = lossless ? "lossless" : "lossy_q80";
    const std::string in = f.path(lossless ? "in-lossless.webp" : "in-lossy.webp");
    reg("decode/webp_" + kind, [lossless](benchmark::State &s) { decode_webp(s, lossless); });
    reg_vips("decode/webp_" + kind + "/vips", "avg " + in,
             [lossless] { fixture().webp(lossless); });
    reg("encode/webp_" + kind, [lossless](benchmark::State &s) {
      encode(s, false, ImageFormat::WebP, Fixture::webp_options(lossless));
    });
    reg_vips("encode/webp_" + kind + "/vips",
             "copy " + f.path("src8.v") + " " +
                 f.path(lossless ? "out.webp[lossless,Q=75,effort=4]" : "out.webp[Q=80,effort=4]"));
  }
}

const bool kRegistered = (register_all(), true);

} // namespace
