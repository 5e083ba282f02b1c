#pragma once
// The cheap signature checks of every format: each looks at the first bytes (TGA also at its
// footer) and answers whether the data starts like a file of that format. Each checks its own
// length, so any span is safe to pass; the format table decides the order they are tried in.

#include <cstdint>
#include <span>

namespace codecs::detail {

using SniffBytes = std::span<const std::uint8_t>;

bool sniff_png(SniffBytes b);
bool sniff_jpeg(SniffBytes b);
bool sniff_tiff(SniffBytes b);
bool sniff_webp(SniffBytes b);
bool sniff_gif(SniffBytes b);
bool sniff_bmp(SniffBytes b);
bool sniff_tga(SniffBytes b);
bool sniff_ico(SniffBytes b);
bool sniff_pnm(SniffBytes b);
// The same header checks the PCX reader applies.
bool sniff_pcx(SniffBytes b);
bool sniff_xpm(SniffBytes b);
bool sniff_dds(SniffBytes b);
bool sniff_qoi(SniffBytes b);
bool sniff_exr(SniffBytes b);
bool sniff_hdr(SniffBytes b);
bool sniff_avif(SniffBytes b);
bool sniff_heif(SniffBytes b);
bool sniff_fits(SniffBytes b);
bool sniff_dpx(SniffBytes b);
bool sniff_cineon(SniffBytes b);

} // namespace codecs::detail
