#include "tiff_memio.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace codecs::detail {
namespace {

TiffMemory *mem(thandle_t h) { return static_cast<TiffMemory *>(h); }

tmsize_t read_proc(thandle_t h, void *buf, tmsize_t size) {
  TiffMemory *m = mem(h);
  if (!m->input || size <= 0)
    return 0;
  m->input->seek(m->pos);
  const std::size_t n =
      m->input->read({static_cast<std::uint8_t *>(buf), static_cast<std::size_t>(size)});
  m->pos = m->input->position();
  return static_cast<tmsize_t>(n);
}

tmsize_t write_proc(thandle_t h, void *buf, tmsize_t size) {
  TiffMemory *m = mem(h);
  if (size <= 0)
    return 0;
  const std::uint64_t end = m->pos + static_cast<std::uint64_t>(size);
  const auto *bytes = static_cast<const std::uint8_t *>(buf);
  auto &out = m->output;
  // Bytes over the present end are appended rather than zero-filled and then copied over:
  // uncompressed strips make up nearly the whole file.
  const auto inside = static_cast<std::size_t>(
      m->pos < out.size()
          ? std::min<std::uint64_t>(static_cast<std::uint64_t>(size), out.size() - m->pos)
          : 0);
  try {
    if (m->pos > out.size())
      out.resize(m->pos);
    out.insert(out.end(), bytes + inside, bytes + size);
  } catch (...) {
    return 0;
  }
  std::memcpy(out.data() + m->pos, bytes, inside);
  m->pos = end;
  return size;
}

toff_t seek_proc(thandle_t h, toff_t off, int whence) {
  TiffMemory *m = mem(h);
  const std::uint64_t size = m->input ? m->input->size() : m->output.size();
  std::uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? size : 0;
  std::uint64_t target = 0;
  if (__builtin_add_overflow(base, off, &target))
    return static_cast<toff_t>(-1);
  m->pos = target;
  return target;
}

int close_proc(thandle_t) { return 0; }

toff_t size_proc(thandle_t h) {
  TiffMemory *m = mem(h);
  return m->input ? m->input->size() : m->output.size();
}

// No memory map: a map would show libtiff the raw bytes instead of the patched view.
int map_proc(thandle_t, void **, toff_t *) { return 0; }
void unmap_proc(thandle_t, void *, toff_t) {}

int on_error(TIFF *, void *user, const char *, const char *fmt, va_list ap) {
  auto *m = static_cast<TiffMemory *>(user);
  std::vsnprintf(m->error, sizeof m->error, fmt, ap);
  return 1;
}
int on_warning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

struct OptionsDeleter {
  void operator()(TIFFOpenOptions *o) const { TIFFOpenOptionsFree(o); }
};

std::expected<TiffHandle, std::string> open(const char *mode, std::optional<PatchedReader> input,
                                            std::uint64_t max_alloc) {
  TiffHandle h;
  h.memory->input = std::move(input);
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options)
    return std::unexpected("Out of memory");
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, h.memory.get());
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, nullptr);
  if (max_alloc != 0)
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(),
                                        static_cast<tmsize_t>(std::min<std::uint64_t>(
                                            max_alloc, std::numeric_limits<tmsize_t>::max())));
  h.tif.reset(TIFFClientOpenExt("memory", mode, h.memory.get(), read_proc, write_proc, seek_proc,
                                close_proc, size_proc, map_proc, unmap_proc, options.get()));
  if (!h.tif)
    return std::unexpected(h.memory->error[0] ? std::string(h.memory->error)
                                              : std::string("cannot open the file"));
  return h;
}

} // namespace

std::expected<TiffHandle, std::string> open_tiff_reader(PatchedReader view,
                                                        std::uint64_t max_alloc) {
  // "m": no memory map; "c": no strip chopping, so the chunks are the file's own.
  return open("rmc", std::move(view), max_alloc);
}

std::optional<TiffHandle> open_tiff_writer(bool big_tiff) {
  auto h = open(big_tiff ? "w8l" : "wl", std::nullopt, 0);
  return h ? std::optional<TiffHandle>(std::move(*h)) : std::nullopt;
}

} // namespace codecs::detail
