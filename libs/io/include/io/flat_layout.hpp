#pragma once
// The flat-image layout a document's composite is encoded with when it is saved as one image:
// every flat save asks these two functions, so a
// document mode maps to the same channels wherever it is written.

#include "codecs/image_format.hpp"
#include "pixel/pixel_format.hpp"

namespace io {

// With alpha, by the mode's compositing mode: Bitmap, Grayscale and Duotone as GrayA, CMYK as
// CmykA, Lab as LabA, and RGB, Indexed and Multichannel as Rgba.
codecs::ChannelLayout flat_channel_layout(color::ColorMode mode) noexcept;

codecs::SampleType flat_sample_type(color::SampleFormat depth) noexcept;

// The colour mode whose pixels a layout holds: grey, CMYK, Lab, or RGB for the rest.
color::ColorMode flat_layout_mode(codecs::ChannelLayout layout) noexcept;

} // namespace io
