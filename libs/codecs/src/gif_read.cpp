// GIF reading through giflib, record by record so that no frame buffer is sized by a header
// before the limits have been checked: frames are composed onto an RGBA logical screen with
// their transparency and disposal.

#include "codecs/gif.hpp"

#include "image_reader.hpp"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <gif_lib.h>
#include <memory>

namespace codecs {
namespace {

using detail::ReaderError;
using detail::ReaderResult;

struct MemorySource {
  Bytes bytes;
  std::size_t pos = 0;
};

int read_memory(GifFileType *gif, GifByteType *buf, int n) {
  auto *src = static_cast<MemorySource *>(gif->UserData);
  const std::size_t left = src->bytes.size() - src->pos;
  const std::size_t take = std::min<std::size_t>(left, n < 0 ? 0 : static_cast<std::size_t>(n));
  if (take > 0)
    std::memcpy(buf, src->bytes.data() + src->pos, take);
  src->pos += take;
  return static_cast<int>(take);
}

struct GifCloser {
  void operator()(GifFileType *gif) const {
    int err = 0;
    DGifCloseFile(gif, &err);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

ReaderError gif_error(int code) {
  const char *text = GifErrorString(code);
  return ReaderError::other(text != nullptr ? text : "GIF decoding failed");
}

ReaderResult<GifHandle> open_gif(MemorySource &src) {
  int err = 0;
  GifFileType *gif = DGifOpen(&src, read_memory, &err);
  if (gif == nullptr)
    return detail::reader_fail(gif_error(err));
  return GifHandle(gif);
}

// Walks the records, composing each frame onto the screen.
class GifComposer {
public:
  GifComposer(GifFileType *gif, std::vector<std::uint8_t> &screen)
      : gif_(gif), screen_(screen), width_(gif->SWidth), height_(gif->SHeight) {}

  // Decodes the next frame onto the screen; false at the trailer.
  ReaderResult<bool> next(std::uint32_t &delay_ms) {
    dispose();
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_, &type) == GIF_ERROR)
        return detail::reader_fail(gif_error(gif_->Error));
      if (type == TERMINATE_RECORD_TYPE)
        return false;
      if (type == EXTENSION_RECORD_TYPE) {
        if (auto ok = read_extension(gcb); !ok)
          return detail::reader_fail(ok.error());
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE)
        return detail::reader_fail(ReaderError::other("unexpected GIF record"));
      if (auto ok = read_frame(gcb); !ok)
        return detail::reader_fail(ok.error());
      delay_ms = static_cast<std::uint32_t>(gcb.DelayTime) * 10;
      return true;
    }
  }

private:
  ReaderResult<void> read_extension(GraphicsControlBlock &gcb) {
    int code = 0;
    GifByteType *block = nullptr;
    if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR)
      return detail::reader_fail(gif_error(gif_->Error));
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
      DGifExtensionToGCB(block[0], block + 1, &gcb);
    while (block != nullptr)
      if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR)
        return detail::reader_fail(gif_error(gif_->Error));
    return {};
  }

  ReaderResult<void> read_frame(const GraphicsControlBlock &gcb) {
    if (DGifGetImageDesc(gif_) == GIF_ERROR)
      return detail::reader_fail(gif_error(gif_->Error));
    const GifImageDesc &d = gif_->Image;
    const ColorMapObject *map = d.ColorMap != nullptr ? d.ColorMap : gif_->SColorMap;
    if (map == nullptr)
      return detail::reader_fail(ReaderError::other("GIF frame has no colour table"));
    if (d.Width <= 0 || d.Height <= 0)
      return detail::reader_fail(ReaderError::other("GIF frame is empty"));
    frame_ = {d.Left, d.Top, d.Width, d.Height};
    disposal_ = gcb.DisposalMode;
    if (disposal_ == DISPOSE_PREVIOUS)
      previous_ = screen_;
    std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
    constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass)
      for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height;
           y += d.Interlace ? kStep[pass] : 1) {
        if (DGifGetLine(gif_, line.data(), d.Width) == GIF_ERROR)
          return detail::reader_fail(gif_error(gif_->Error));
        put_line(line, y, *map, gcb.TransparentColor);
      }
    return {};
  }

  void put_line(const std::vector<GifPixelType> &line, int y, const ColorMapObject &map,
                int transparent) {
    const long sy = long{frame_.top} + y;
    if (sy < 0 || sy >= long{height_})
      return;
    for (int x = 0; x < frame_.width; ++x) {
      const long sx = long{frame_.left} + x;
      const int index = line[static_cast<std::size_t>(x)];
      if (sx < 0 || sx >= long{width_} || index == transparent || index >= map.ColorCount)
        continue;
      std::uint8_t *p = screen_.data() + (std::size_t(sy) * width_ + std::size_t(sx)) * 4;
      const GifColorType &c = map.Colors[index];
      p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
    }
  }

  // Applies the previous frame's disposal before the next frame is drawn.
  void dispose() {
    if (disposal_ == DISPOSE_BACKGROUND) {
      for (long y = std::max(0, frame_.top);
           y < std::min<long>(height_, long{frame_.top} + frame_.height); ++y)
        for (long x = std::max(0, frame_.left);
             x < std::min<long>(width_, long{frame_.left} + frame_.width); ++x)
          std::memset(screen_.data() + (std::size_t(y) * width_ + std::size_t(x)) * 4, 0, 4);
    } else if (disposal_ == DISPOSE_PREVIOUS && previous_.size() == screen_.size()) {
      screen_ = previous_;
    }
    disposal_ = DISPOSAL_UNSPECIFIED;
  }

  struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
  };
  GifFileType *gif_;
  std::vector<std::uint8_t> &screen_;
  std::uint32_t width_, height_;
  Rect frame_;
  int disposal_ = DISPOSAL_UNSPECIFIED;
  std::vector<std::uint8_t> previous_;
};

} // namespace

GifFrameCount count_gif_frames(Bytes bytes) {
  GifFrameCount result;
  const std::size_t n = bytes.size();
  if (n < 11)
    return result;
  std::size_t p = 13;
  if (bytes[10] & 0x80)
    p += 3u << ((bytes[10] & 7) + 1);
  if (p >= n)
    return result;
  // Skips data sub-blocks from q; false when the file ends first.
  auto skip_blocks = [&](std::size_t q, std::size_t &next) {
    while (q < n) {
      const std::size_t len = bytes[q];
      q += len + 1;
      if (len == 0) {
        next = q;
        return true;
      }
    }
    return false;
  };
  while (p < n) {
    const std::uint8_t b = bytes[p];
    if (b == 0x21) {
      if (!skip_blocks(p + 2, p))
        return result;
    } else if (b == 0x2C) {
      if (result.count < 0xFFFFFFFFu)
        ++result.count;
      if (p + 9 >= n)
        return result;
      const std::uint8_t f = bytes[p + 9];
      std::size_t q = p + 11;
      if (f & 0x80)
        q += 3u << ((f & 7) + 1);
      if (!skip_blocks(q, p))
        return result;
    } else {
      result.trailer = b == 0x3B;
      return result;
    }
  }
  return result;
}

namespace detail {

ReaderResult<ReaderHeader> gif_header(Bytes bytes) {
  MemorySource src{bytes};
  auto gif = open_gif(src);
  if (!gif)
    return reader_fail(gif.error());
  ReaderHeader h;
  h.width = static_cast<std::uint32_t>(std::max(0, (*gif)->SWidth));
  h.height = static_cast<std::uint32_t>(std::max(0, (*gif)->SHeight));
  h.color = ReaderColor::Rgba8;
  return h;
}

ReaderResult<ByteBlock> gif_pixels(Bytes bytes, const ReaderHeader &header) {
  MemorySource src{bytes};
  auto gif = open_gif(src);
  if (!gif)
    return reader_fail(gif.error());
  auto screen = reader_buffer(std::uint64_t{header.width} * header.height * 4);
  if (!screen)
    return screen;
  GifComposer composer(gif->get(), *screen);
  std::uint32_t delay = 0;
  auto first = composer.next(delay);
  if (!first)
    return reader_fail(first.error());
  if (!*first)
    return reader_fail(ReaderError::other("GIF file holds no image"));
  return screen;
}

} // namespace detail

CodecResult<std::vector<GifFrame>> decode_gif_frames(Bytes bytes, const DecodeLimits &limits) {
  constexpr ImageFormat kGif = ImageFormat::Gif;
  MemorySource src{bytes};
  auto gif = open_gif(src);
  if (!gif)
    return fail(detail::image_error_to_codec_error(kGif, gif.error()));
  const auto w = static_cast<std::uint32_t>(std::max(0, (*gif)->SWidth));
  const auto h = static_cast<std::uint32_t>(std::max(0, (*gif)->SHeight));
  if (w > limits.max_width || h > limits.max_height)
    return fail(CodecError::limit("Image size exceeds limit"));
  if (auto ok = check_decode_limits(limits, w, h, 4); !ok)
    return fail(ok.error());
  std::vector<GifFrame> frames;
  std::vector<std::uint8_t> screen(std::size_t{w} * h * 4);
  GifComposer composer(gif->get(), screen);
  constexpr std::size_t kMaxFrames = 100000;
  for (;;) {
    std::uint32_t delay = 0;
    auto more = composer.next(delay);
    if (!more) {
      if (frames.empty())
        return fail(detail::image_error_to_codec_error(kGif, more.error()));
      frames.front().image.warnings.push_back(LoadWarning::data_ends_early(kGif));
      return frames;
    }
    if (!*more)
      return frames;
    if (frames.size() >= kMaxFrames)
      return fail(CodecError::limit(fmt::format("more than {} frames", kMaxFrames)));
    const std::uint64_t n = frames.size() + 1;
    if (n * w * h * 4 > limits.max_alloc)
      return fail(CodecError::limit(
          fmt::format("{} frames of {}x{} exceed max_alloc {}", n, w, h, limits.max_alloc)));
    auto image = new_flat_image(w, h, ChannelLayout::Rgba, FlatSamples{SampleType::U8, screen});
    if (!image)
      return fail(image.error());
    frames.push_back({std::move(*image), delay});
  }
}

} // namespace codecs
