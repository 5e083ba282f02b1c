#pragma once
// What a decode had to leave out: a small fixed-size record with a kind, a format (for the kinds
// that name one) and up to four 32-bit values.

#include "codecs/image_format.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace codecs {

struct LoadWarning {
  enum class Kind : std::uint8_t {
    Frames,
    Pages,
    ExrParts,
    DisplayWindow,
    DataEndsEarly,
    DeepFlattened,
    ImageElements,
    DpxTransfer,
  };
  Kind kind = Kind::Frames;
  ImageFormat format = ImageFormat::Png;
  bool has_count = false;
  std::array<std::uint32_t, 4> values{};

  static LoadWarning frames(std::optional<std::uint32_t> count) {
    return counted(Kind::Frames, count);
  }
  static LoadWarning pages(std::optional<std::uint32_t> count) {
    return counted(Kind::Pages, count);
  }
  static LoadWarning data_ends_early(ImageFormat f) {
    LoadWarning w;
    w.kind = Kind::DataEndsEarly;
    w.format = f;
    return w;
  }

  std::string display() const;
  friend bool operator==(const LoadWarning &, const LoadWarning &) = default;

private:
  static LoadWarning counted(Kind k, std::optional<std::uint32_t> count) {
    LoadWarning w;
    w.kind = k;
    w.has_count = count.has_value();
    w.values[0] = count.value_or(0);
    return w;
  }
};

} // namespace codecs
