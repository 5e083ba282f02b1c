/*
 * Fixed lookups between a document's colour mode and depth and the layouts and sample types of
 * flat images. The mode and layout functions are not inverses: Bitmap, Grayscale and Duotone all
 * become GrayA, which maps back to Grayscale.
 */
#include "io/flat_layout.hpp"

namespace io {

codecs::ChannelLayout flat_channel_layout(color::ColorMode mode) noexcept {
  switch (mode) {
  case color::ColorMode::Bitmap:
  case color::ColorMode::Grayscale:
  case color::ColorMode::Duotone:
    return codecs::ChannelLayout::GrayA;
  case color::ColorMode::Cmyk:
    return codecs::ChannelLayout::CmykA;
  case color::ColorMode::Lab:
    return codecs::ChannelLayout::LabA;
  default:
    return codecs::ChannelLayout::Rgba;
  }
}

codecs::SampleType flat_sample_type(color::SampleFormat depth) noexcept {
  switch (depth) {
  case color::SampleFormat::U16:
    return codecs::SampleType::U16;
  case color::SampleFormat::F32:
    return codecs::SampleType::F32;
  default:
    return codecs::SampleType::U8;
  }
}

// Only the colour family counts, so a layout's alpha has no influence on the mode.
color::ColorMode flat_layout_mode(codecs::ChannelLayout layout) noexcept {
  switch (codecs::color_family(layout)) {
  case codecs::ColorFamily::Gray:
    return color::ColorMode::Grayscale;
  case codecs::ColorFamily::Cmyk:
    return color::ColorMode::Cmyk;
  case codecs::ColorFamily::Lab:
    return color::ColorMode::Lab;
  default:
    return color::ColorMode::Rgb;
  }
}

} // namespace io
