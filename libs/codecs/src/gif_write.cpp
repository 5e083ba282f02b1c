// Single-frame GIF writing over giflib: colours quantised by median cut to at most 256 entries
// (255 and a transparent entry when some alpha lies below one half).

#include "simple_writers.hpp"
#include "writer_support.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <fmt/format.h>

namespace codecs::detail {
namespace {

constexpr ImageFormat kGif = ImageFormat::Gif;

int on_write(GifFileType *gif, const GifByteType *data, int length) {
  auto *out = static_cast<ByteBlock *>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

CodecError gif_error(int code) {
  const char *text = GifErrorString(code);
  return CodecError::encode(kGif, text ? text : fmt::format("giflib error {}", code));
}

} // namespace

CodecResult<ByteBlock> encode_gif(const FlatImage &source, SampleType type, ChannelLayout layout,
                                  const SaveOptions &) {
  std::optional<FlatImage> converted;
  const FlatImage &image = in_target(source, type, layout, converted);
  const std::size_t n = std::size_t{image.width} * image.height;
  std::vector<GifByteType> r(n), g(n), b(n), indices(n);
  bool transparent = false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t *px = image.samples.data() + 4 * i;
    r[i] = px[0], g[i] = px[1], b[i] = px[2];
    transparent |= px[3] < 128;
  }
  int colours = transparent ? 255 : 256;
  std::vector<GifColorType> map(256);
  if (GifQuantizeBuffer(image.width, image.height, &colours, r.data(), g.data(), b.data(),
                        indices.data(), map.data()) == GIF_ERROR)
    return fail(CodecError::encode(kGif, "colour quantisation failed"));
  const int transparent_index = 255;
  if (transparent)
    for (std::size_t i = 0; i < n; ++i)
      if (image.samples[4 * i + 3] < 128)
        indices[i] = transparent_index;

  ByteBlock out;
  int error = 0;
  GifFileType *gif = EGifOpen(&out, on_write, &error);
  if (!gif)
    return fail(gif_error(error));
  ColorMapObject *colour_map = GifMakeMapObject(256, map.data());
  auto close = [&](std::optional<CodecError> e) -> CodecResult<ByteBlock> {
    GifFreeMapObject(colour_map);
    int close_error = 0;
    const bool closed = EGifCloseFile(gif, &close_error) == GIF_OK;
    if (e)
      return fail(*e);
    if (!closed)
      return fail(gif_error(close_error));
    return std::move(out);
  };
  EGifSetGifVersion(gif, true);
  if (!colour_map ||
      EGifPutScreenDesc(gif, static_cast<int>(image.width), static_cast<int>(image.height), 8, 0,
                        colour_map) == GIF_ERROR)
    return close(gif_error(gif->Error));
  if (transparent) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.TransparentColor = transparent_index;
    GifByteType ext[4];
    const std::size_t len = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) == GIF_ERROR)
      return close(gif_error(gif->Error));
  }
  if (EGifPutImageDesc(gif, 0, 0, static_cast<int>(image.width), static_cast<int>(image.height),
                       false, nullptr) == GIF_ERROR)
    return close(gif_error(gif->Error));
  for (std::uint32_t y = 0; y < image.height; ++y)
    if (EGifPutLine(gif, indices.data() + std::size_t{y} * image.width,
                    static_cast<int>(image.width)) == GIF_ERROR)
      return close(gif_error(gif->Error));
  return close(std::nullopt);
}

} // namespace codecs::detail
