#include "codecs/save.hpp"

#include <algorithm>

namespace codecs {
namespace {

using CL = ChannelLayout;
using ST = SampleType;

template <class T> bool listed(std::span<const T> list, T v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

CL mapped_layout(CL l) {
  switch (l) {
  case CL::Gray:
    return CL::Rgb;
  case CL::GrayA:
    return CL::Rgba;
  case CL::Cmyk:
  case CL::Lab:
    return CL::Rgb;
  case CL::CmykA:
  case CL::LabA:
    return CL::Rgba;
  default:
    return l;
  }
}

CL choose_layout(CL layout, const FormatCapabilities &caps) {
  if (!caps.keeps_alpha)
    layout = without_alpha(layout);
  if (listed(caps.layouts, layout))
    return layout;
  for (CL candidate : {mapped_layout(layout), CL::Rgba, CL::Rgb})
    if (listed(caps.layouts, candidate))
      return candidate;
  return caps.layouts.front();
}

ST choose_type(ST type, const FormatCapabilities &caps) {
  if (listed(caps.sample_types, type))
    return type;
  static constexpr ST fallback[4][3] = {{ST::U16, ST::F32, ST::F16},
                                        {ST::F32, ST::U8, ST::F16},
                                        {ST::F32, ST::U16, ST::U8},
                                        {ST::F16, ST::U16, ST::U8}};
  for (ST candidate : fallback[static_cast<int>(type)])
    if (listed(caps.sample_types, candidate))
      return candidate;
  return caps.sample_types.front();
}

} // namespace

std::pair<SampleType, ChannelLayout> encode_target(SampleType type, ChannelLayout layout,
                                                   ImageFormat format, std::uint8_t dpx_bits) {
  const bool is_float = type == ST::F16 || type == ST::F32;
  if (format == ImageFormat::Tiff && color_family(layout) == ColorFamily::Lab && is_float)
    return {ST::U16, layout};
  if (format == ImageFormat::Pnm && is_float)
    return {ST::F32, color_family(layout) == ColorFamily::Gray ? CL::Gray : CL::Rgb};
  if (format == ImageFormat::Dpx) {
    const CL l = color_family(layout) == ColorFamily::Gray ? CL::Gray
                 : has_alpha(layout)                       ? CL::Rgba
                                                           : CL::Rgb;
    const bool eight = dpx_bits == 0 || (dpx_bits == 255 && type == ST::U8);
    return {eight ? ST::U8 : ST::U16, l};
  }
  const FormatCapabilities &caps = format_capabilities(format);
  return {choose_type(type, caps), choose_layout(layout, caps)};
}

} // namespace codecs
