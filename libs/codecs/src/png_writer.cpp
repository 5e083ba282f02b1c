#include "png_writer.hpp"

#include "byte_order.hpp"

#include <cstdio>
#include <cstring>
#include <libdeflate.h>

namespace codecs::detail {

void PngWriter::on_error(png_structp png, png_const_charp message) {
  auto *self = static_cast<PngWriter *>(png_get_error_ptr(png));
  std::snprintf(self->error_, sizeof self->error_, "%s", message);
  png_longjmp(png, 1);
}

void PngWriter::on_write(png_structp png, png_bytep data, png_size_t length) {
  auto *self = static_cast<PngWriter *>(png_get_io_ptr(png));
  try {
    self->out_.insert(self->out_.end(), data, data + length);
  } catch (...) {
    png_error(png, "out of memory");
  }
}

PngWriter::PngWriter() {
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, on_error, nullptr);
  if (png_) {
    info_ = png_create_info_struct(png_);
    png_set_write_fn(png_, this, on_write, nullptr);
  }
}

PngWriter::~PngWriter() {
  if (png_)
    png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
}

namespace {
void append_chunk(ByteBlock &out, const char *type,
                  std::span<const std::span<const std::uint8_t>> pieces) {
  std::size_t length = 0;
  for (const auto &p : pieces)
    length += p.size();
  std::uint8_t head[8];
  write_bytes(head, length, 4, true);
  std::memcpy(head + 4, type, 4);
  out.reserve(out.size() + length + 12);
  out.insert(out.end(), head, head + 8);
  std::uint32_t crc = libdeflate_crc32(0, head + 4, 4);
  for (const auto &p : pieces) {
    if (p.empty())
      continue; // libdeflate takes a null buffer as a request for the initial value
    out.insert(out.end(), p.begin(), p.end());
    crc = libdeflate_crc32(crc, p.data(), p.size());
  }
  std::uint8_t tail[4];
  write_bytes(tail, crc, 4, true);
  out.insert(out.end(), tail, tail + 4);
}
} // namespace

ByteBlock PngWriter::finish_with_idat(std::span<const std::span<const std::uint8_t>> zlib_stream) {
  append_chunk(out_, "IDAT", zlib_stream);
  append_chunk(out_, "IEND", {});
  return std::move(out_);
}

} // namespace codecs::detail
