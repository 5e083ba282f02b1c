#include "codecs/load_warning.hpp"

#include <fmt/format.h>

namespace codecs {
namespace {

std::string_view dpx_code_name(std::uint32_t code) {
  switch (code) {
  case 255:
    return "undefined";
  case 0:
    return "user-defined";
  case 1:
    return "printing density";
  case 2:
    return "linear";
  case 3:
    return "logarithmic";
  case 4:
    return "unspecified video";
  case 5:
    return "SMPTE 274M";
  case 6:
    return "ITU-R BT.709";
  case 7:
    return "ITU-R BT.601 625-line";
  case 8:
    return "ITU-R BT.601 525-line";
  case 9:
    return "NTSC composite video";
  case 10:
    return "PAL composite video";
  case 11:
    return "Z linear";
  case 12:
    return "Z homogeneous";
  default:
    return "unknown";
  }
}

} // namespace

std::string LoadWarning::display() const {
  const auto &v = values;
  switch (kind) {
  case Kind::Frames:
    return has_count ? fmt::format("only the first of {} frames was imported", v[0])
                     : "only the first frame of the animation was imported";
  case Kind::Pages:
    return has_count ? fmt::format("only the first of {} pages was imported", v[0])
                     : "only the first page of the file was imported";
  case Kind::ExrParts:
    return has_count ? fmt::format("only one of {} EXR parts was imported", v[0])
                     : "only one EXR part of the file was imported";
  case Kind::DisplayWindow:
    return fmt::format("opened on the full display window stage ({}x{}); the data sits at ({}, {})",
                       v[0], v[1], static_cast<std::int32_t>(v[2]),
                       static_cast<std::int32_t>(v[3]));
  case Kind::DataEndsEarly:
    return fmt::format("{} data ends early (the file is truncated or damaged); part of the image "
                       "is missing",
                       format_display_name(format));
  case Kind::DeepFlattened:
    return fmt::format("{} deep data was composited into a flat image (up to {} samples per "
                       "pixel); per-pixel depth is not kept",
                       format_display_name(format), v[0]);
  case Kind::ImageElements:
    return fmt::format("only the first of {} image elements was imported", v[0]);
  case Kind::DpxTransfer:
    return fmt::format("DPX transfer characteristic: {} ({}), colorimetric: {} ({}); the code "
                       "values were imported as stored, without a colour transform",
                       dpx_code_name(v[0]), v[0], dpx_code_name(v[1]), v[1]);
  }
  return {};
}

} // namespace codecs
