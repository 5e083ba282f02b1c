#pragma once
// ImageMagick as a black-box comparison peer: tests generate their inputs with it in a
// temporary directory and compare our decode with its decode (as raw 16-bit RGBA).

#include "codecs/flat_image.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace codecs::testing {

inline bool have_magick() {
  static const bool found = std::system("convert -version > /dev/null 2>&1") == 0;
  return found;
}

class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "codecs-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

inline bool run(const std::string &command) {
  return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

inline std::vector<std::uint8_t> read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// ImageMagick's decode of a file as 16-bit little-endian RGBA samples.
// `options` go after the input (such as "-set colorspace sRGB" to read linear data as stored).
inline std::vector<std::uint16_t> magick_rgba16(const TempDir &dir, const std::string &path,
                                                const std::string &options = "") {
  const std::string raw = dir.file("reference.rgba");
  if (!run("convert '" + path + "' " + options + " -depth 16 -endian LSB rgba:'" + raw + "'"))
    return {};
  const auto bytes = read_bytes(raw);
  std::vector<std::uint16_t> out(bytes.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return out;
}

inline std::vector<std::uint16_t> as_rgba16(const FlatImage &image) {
  const FlatImage rgba = convert_flat_image(image, ChannelLayout::Rgba, SampleType::U16);
  std::vector<std::uint16_t> out(rgba.samples.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint16_t>(rgba.samples[2 * i] | (rgba.samples[2 * i + 1] << 8));
  return out;
}

// The largest difference between two sample lists (65536 when their sizes differ).
inline int max_difference(const std::vector<std::uint16_t> &a,
                          const std::vector<std::uint16_t> &b) {
  if (a.size() != b.size())
    return 65536;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

} // namespace codecs::testing
