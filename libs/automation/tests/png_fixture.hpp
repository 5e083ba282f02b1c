#pragma once
// A small PNG of one grey level written for a test to open, so fixtures need no stored files.

#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace automation_test {

// False when the image cannot be made, encoded or written.
[[nodiscard]] inline bool write_solid_png(const std::string &path, std::uint32_t width,
                                          std::uint32_t height, codecs::ChannelLayout layout,
                                          std::uint8_t value) {
  const std::size_t channels = layout == codecs::ChannelLayout::Rgba ? 4 : 3;
  auto image = codecs::new_flat_image(
      width, height, layout,
      {codecs::SampleType::U8,
       std::vector<std::uint8_t>(std::size_t{width} * height * channels, value)});
  if (!image)
    return false;
  auto bytes = codecs::save_image(*image, codecs::ImageFormat::Png, {});
  if (!bytes)
    return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes->data()),
            static_cast<std::streamsize>(bytes->size()));
  return static_cast<bool>(out);
}

} // namespace automation_test
