#include "codecs/tiff_pages.hpp"

#include "tiff_directories.hpp"
#include "tiff_ifd.hpp"

namespace codecs {

CodecResult<TiffPages> tiff_header_pages(Bytes bytes) {
  auto view = detail::open_tiff_view(bytes);
  if (!view)
    return fail(CodecError::malformed(ImageFormat::Tiff, "not a TIFF or BigTIFF header"));
  auto list = detail::list_tiff_directories(*view);
  if (!list)
    return fail(list.error());
  TiffPages out;
  out.little_endian = !view->bytes.big_endian;
  out.big_tiff = view->big_tiff;
  out.complete = list->complete;
  for (const auto &d : list->directories)
    out.pages.push_back({d.parent, d.offset, d.width, d.height, d.samples_per_pixel,
                         d.bits_per_sample, d.subfile_kind});
  return out;
}

} // namespace codecs
