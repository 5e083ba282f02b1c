// links: format tiff
// Saving and opening a 20-layer 6000 x 4000 RGBA8 document as a .velmar bundle beside writing
// and reading the same pixels as an uncompressed TIFF with libtiff (the I/O floor), and the
// bytes a directory bundle rewrites after a one-tile edit (content addressing).

#include "doc/document.hpp"
#include "format/dir_bundle_writer.hpp"
#include "format/open_bundle.hpp"
#include "format/save_bundle.hpp"
#include "raster/surface.hpp"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;
constexpr int kLayers = 20;
const color::PixelFormat kRgba8{color::ColorMode::Rgb, color::SampleFormat::U8, true};

fs::path bench_dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("bench-bundle-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// A photo-like layer: smooth gradients with a little noise, every tile painted.
raster::Surface layer_pixels(int layer) {
  raster::Surface s = raster::new_surface(kRgba8);
  std::mt19937 noise(static_cast<unsigned>(layer));
  for (std::int32_t ty = 0; ty * 256 < static_cast<std::int32_t>(kHeight); ++ty)
    for (std::int32_t tx = 0; tx * 256 < static_cast<std::int32_t>(kWidth); ++tx) {
      auto bytes = raster::tile_at(s, tx, ty);
      for (std::size_t i = 0; i < raster::kTilePixels; ++i) {
        const std::size_t x = tx * 256 + i % 256, y = ty * 256 + i / 256;
        bytes[4 * i] = static_cast<std::uint8_t>((x + layer * 13) / 24 + (noise() & 3));
        bytes[4 * i + 1] = static_cast<std::uint8_t>((y + layer * 7) / 16 + (noise() & 3));
        bytes[4 * i + 2] = static_cast<std::uint8_t>((x + y) / 40 + layer);
        bytes[4 * i + 3] = 255;
      }
    }
  return s;
}

const doc::Document &bench_document() {
  static const doc::Document document = [] {
    doc::Document d = doc::new_document("bench.velmar", kWidth, kHeight, color::ColorMode::Rgb,
                                        color::SampleFormat::U8);
    for (int i = 0; i < kLayers; ++i)
      d.layers.push_back(doc::new_layer("Layer", doc::RasterContent{layer_pixels(i)}));
    return d;
  }();
  return document;
}

void write_file(const fs::path &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void BM_BundleSave(benchmark::State &state) {
  const doc::Document &d = bench_document();
  std::uint64_t size = 0;
  for (auto _ : state) {
    auto bytes = format::save_bundle(d, {});
    if (!bytes) {
      state.SkipWithError(bytes.error().display().c_str());
      return;
    }
    write_file(bench_dir() / "bench.velmar", *bytes);
    size = bytes->size();
  }
  state.counters["file_MB"] = static_cast<double>(size) / 1e6;
}

void BM_BundleOpen(benchmark::State &state) {
  const fs::path path = bench_dir() / "bench.velmar";
  if (!fs::exists(path))
    write_file(path, *format::save_bundle(bench_document(), {}));
  for (auto _ : state) {
    auto opened = format::open_bundle(path);
    if (!opened) {
      state.SkipWithError(opened.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(opened->layers.size());
  }
}

// The same pixels, one uncompressed RGBA page per layer, rows gathered from the tiles.
void BM_TiffWrite(benchmark::State &state) {
  const doc::Document &d = bench_document();
  std::vector<std::uint8_t> row(kWidth * 4);
  for (auto _ : state) {
    TIFF *tif = TIFFOpen((bench_dir() / "bench.tif").c_str(), "w8");
    for (const doc::Layer &layer : d.layers) {
      const auto &s = std::get<doc::RasterContent>(layer.content).surface;
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
      for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t tx = 0; tx * 256 < kWidth; ++tx) {
          const auto *tile = raster::find_tile(
              s, {static_cast<std::int32_t>(tx), static_cast<std::int32_t>(y / 256)});
          const std::size_t n = std::min<std::size_t>(256, kWidth - tx * 256) * 4;
          std::memcpy(row.data() + tx * 256 * 4, tile->bytes().data() + (y % 256) * 1024, n);
        }
        TIFFWriteScanline(tif, row.data(), y, 0);
      }
      TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
  }
}

void BM_TiffRead(benchmark::State &state) {
  std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4);
  for (auto _ : state) {
    TIFF *tif = TIFFOpen((bench_dir() / "bench.tif").c_str(), "r");
    int pages = 0;
    do {
      for (std::uint32_t y = 0; y < kHeight; ++y)
        TIFFReadScanline(tif, pixels.data() + std::size_t{y} * kWidth * 4, y, 0);
      ++pages;
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    benchmark::DoNotOptimize(pages);
  }
}

// Bytes a directory bundle writes again after one tile of one layer changed.
void BM_DirectoryOneTileEdit(benchmark::State &state) {
  const fs::path root = bench_dir() / "dir.velmar";
  format::SaveCache cache;
  doc::Document d = bench_document();
  (void)format::save_directory_bundle(cache, d, root, {});
  std::uint8_t value = 0;
  format::SaveStats stats;
  for (auto _ : state) {
    // As the engine edits: a new state whose changed tile is a copy, the old state still alive.
    doc::Document next = d;
    auto &s = std::get<doc::RasterContent>(next.layers[3].content).surface;
    raster::tile_at(s, 5, 5)[100] = ++value;
    auto saved = format::save_directory_bundle(cache, next, root, {});
    d = std::move(next);
    if (!saved) {
      state.SkipWithError(saved.error().display().c_str());
      return;
    }
    stats = *saved;
  }
  std::uintmax_t tile_bytes = 0;
  const auto newest = fs::last_write_time(root / "manifest.json");
  for (const auto &entry : fs::directory_iterator(root / "tiles"))
    if (entry.last_write_time() + std::chrono::milliseconds(200) >= newest)
      tile_bytes += entry.file_size();
  state.counters["tiles_written"] = static_cast<double>(stats.tiles_written);
  state.counters["manifest_bytes"] = static_cast<double>(stats.manifest_bytes);
  state.counters["tile_bytes_written"] = static_cast<double>(tile_bytes);
  state.counters["stale_deleted"] = static_cast<double>(stats.stale_deleted);
}

BENCHMARK(BM_BundleSave)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_BundleOpen)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_TiffWrite)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_TiffRead)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_DirectoryOneTileEdit)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
