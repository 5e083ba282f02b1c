// links: codecs
// Our deep chunk reader against the OpenEXR library's own deep reader, on one deep scan-line
// file of 512 x 512 pixels with 0 to 4 samples each (RGBA half, Z float), in ZIPS and RLE.

#include "codecs/exr_deep.hpp"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfDeepFrameBuffer.h>
#include <OpenEXR/ImfDeepScanLineInputFile.h>
#include <OpenEXR/ImfDeepScanLineOutputFile.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfPartType.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Builds a deep scan-line file in memory, then times two readers on those same bytes. make_file()
// fills a Frame with sample counts and data and lets the OpenEXR library write it through Out; our
// reader takes the bytes directly, while the library reads them through In into a new Frame. A
// Frame must have its counts sized, then bind(), then point(), because each step uses what the one
// before set up.
constexpr int kSize = 512;
// The index into this array is the channel number used throughout; type_of() relies on Z staying
// at 4.
const char *const kChannels[] = {"A", "B", "G", "R", "Z"};

class Out final : public Imf::OStream {
public:
  Out() : Imf::OStream("memory") {}
  void write(const char c[], int n) override {
    // Grows only when a write passes the end, because the library seeks back to fill in its chunk
    // offsets. With 100 bytes held, 4 bytes written at 90 replace 90 to 93 and the size stays 100.
    if (pos + n > bytes.size())
      bytes.resize(pos + n);
    std::memcpy(bytes.data() + pos, c, static_cast<std::size_t>(n));
    pos += static_cast<std::uint64_t>(n);
  }
  std::uint64_t tellp() override { return pos; }
  void seekp(std::uint64_t p) override { pos = p; }
  std::vector<std::uint8_t> bytes;
  std::uint64_t pos = 0;
};

class In final : public Imf::IStream {
public:
  explicit In(const std::vector<std::uint8_t> &b) : Imf::IStream("memory"), bytes(b) {}
  bool read(char c[], int n) override {
    if (pos + n > bytes.size())
      throw std::runtime_error("short");
    std::memcpy(c, bytes.data() + pos, static_cast<std::size_t>(n));
    pos += static_cast<std::uint64_t>(n);
    // False tells the library that this read took the last byte, which is not an error; a read
    // past the end throws instead.
    return pos < bytes.size();
  }
  std::uint64_t tellg() override { return pos; }
  void seekg(std::uint64_t p) override { pos = p; }
  // A reference, so the vector must outlive the stream.
  const std::vector<std::uint8_t> &bytes;
  std::uint64_t pos = 0;
};

Imf::PixelType type_of(int c) { return c == 4 ? Imf::FLOAT : Imf::HALF; }

// Sample count slice and one pointer per pixel and channel into `store`.
struct Frame {
  std::vector<unsigned int> counts;
  std::vector<std::vector<char>> store;
  std::vector<std::vector<char *>> pointers;
  Imf::DeepFrameBuffer buffer;

  // Hands the library the addresses of counts and of the pointer tables, so neither may be resized
  // afterwards. The store may still change, as it is reached through the pointers.
  void bind() {
    buffer.insertSampleCountSlice(Imf::Slice(Imf::UINT, reinterpret_cast<char *>(counts.data()),
                                             sizeof(unsigned), sizeof(unsigned) * kSize));
    pointers.assign(5, std::vector<char *>(counts.size()));
    for (int c = 0; c < 5; ++c)
      buffer.insert(kChannels[c],
                    Imf::DeepSlice(type_of(c), reinterpret_cast<char *>(pointers[c].data()),
                                   sizeof(char *), sizeof(char *) * kSize,
                                   type_of(c) == Imf::HALF ? 2 : 4));
  }
  // Packs the samples of each channel end to end in pixel order. Counts 0, 2, 4, 1 give a half
  // channel byte offsets 0, 0, 4 and 12; an empty pixel shares its address with the next one.
  void point() {
    store.assign(5, {});
    std::size_t total = 0;
    for (unsigned n : counts)
      total += n;
    for (int c = 0; c < 5; ++c) {
      const std::size_t size = type_of(c) == Imf::HALF ? 2 : 4;
      store[c].resize(total * size);
      std::size_t at = 0;
      for (std::size_t p = 0; p < counts.size(); ++p) {
        pointers[c][p] = store[c].data() + at * size;
        at += counts[p];
      }
    }
  }
};

std::vector<std::uint8_t> make_file(Imf::Compression compression) {
  Imf::Header h(kSize, kSize);
  for (int c = 0; c < 5; ++c)
    h.channels().insert(kChannels[c], Imf::Channel(type_of(c)));
  h.compression() = compression;
  h.setType(Imf::DEEPSCANLINE);
  Frame frame;
  // Counts run 0, 2, 4, 1, 3 along a row, covering every case from empty to 4 samples.
  for (int p = 0; p < kSize * kSize; ++p)
    frame.counts.push_back(static_cast<unsigned>((p * 7 + p / kSize) % 5));
  frame.bind();
  frame.point();
  for (int c = 0; c < 5; ++c)
    for (std::size_t i = 0; i < frame.store[c].size(); ++i)
      frame.store[c][i] = static_cast<char>(i * 13 / 7 + c);
  Out out;
  {
    // The inner scope ends the file before the bytes are returned: its destructor writes the final
    // chunk offsets into Out.
    Imf::DeepScanLineOutputFile file(out, h, 1);
    file.setFrameBuffer(frame.buffer);
    file.writePixels(kSize);
  }
  return out.bytes;
}

void BM_OurDeepReader(benchmark::State &state) {
  const auto file = make_file(state.range(0) ? Imf::ZIPS_COMPRESSION : Imf::RLE_COMPRESSION);
  for (auto _ : state) {
    // Headers are parsed inside the loop because the library's row also opens the file on each
    // iteration.
    auto headers = codecs::read_exr_headers(file, {});
    auto deep = codecs::read_exr_deep(*headers, headers->multipart, file, {});
    if (!deep)
      state.SkipWithError(deep.error().display().c_str());
    benchmark::DoNotOptimize(deep);
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_OurDeepReader)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_LibraryDeepReader(benchmark::State &state) {
  const auto file = make_file(state.range(0) ? Imf::ZIPS_COMPRESSION : Imf::RLE_COMPRESSION);
  for (auto _ : state) {
    In in(file);
    Imf::DeepScanLineInputFile input(in, 1);
    Frame frame;
    frame.counts.resize(kSize * kSize);
    frame.bind();
    input.setFrameBuffer(frame.buffer);
    // Counts come first: point() needs them to size the store and aim the pointers that
    // readPixels() then writes through. Both row bounds are inclusive.
    input.readPixelSampleCounts(0, kSize - 1);
    frame.point();
    input.readPixels(0, kSize - 1);
    benchmark::DoNotOptimize(frame.store);
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_LibraryDeepReader)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
