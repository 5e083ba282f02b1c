#pragma once
// The colour mode data of 32-bit files: the default HDR toning settings ("hdrt" version 3, a
// linear curve, then the "hdra" block), always the same 110 bytes.

#include "psd/psd_file.hpp"

namespace psd {

Bytes hdr_color_mode_data();

} // namespace psd
