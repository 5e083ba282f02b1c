#include "tiff_patches.hpp"

namespace codecs::detail {

CodecResult<std::vector<BytePatch>> tiff_page_patches(const TiffView &view,
                                                      const TiffDirectory &page,
                                                      std::optional<std::uint16_t> photometric) {
  const bool be = view.bytes.big_endian;
  if (!view.big_tiff && page.offset >= (1ull << 32))
    return fail(CodecError::malformed(ImageFormat::Tiff, "directory offset out of range"));
  std::vector<BytePatch> patches;
  patches.push_back(
      {view.big_tiff ? 8u : 4u, tiff_uint_bytes(be, page.offset, view.big_tiff ? 8 : 4)});
  patches.push_back({page.next_field_position, ByteBlock(view.big_tiff ? 8 : 4, 0)});
  if (photometric) {
    const TiffEntry *e = find_entry(page.entries, 262);
    if (!e || e->count != 1 || (e->field_type != 3 && e->field_type != 4))
      return fail(CodecError::malformed(ImageFormat::Tiff, "malformed PhotometricInterpretation"));
    patches.push_back(
        {e->value_position, tiff_uint_bytes(be, *photometric, e->field_type == 3 ? 2 : 4)});
  }
  return patches;
}

} // namespace codecs::detail
