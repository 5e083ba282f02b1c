#include "codecs/exr_read.hpp"

#include "exr_stream.hpp"
#include "exr_support.hpp"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputPart.h>
#include <OpenEXR/ImfMultiPartInputFile.h>

#include <Iex.h>
#include <fmt/format.h>

#include <cstring>
#include <exception>

namespace codecs {
namespace detail {

bool ExrMemoryStream::read(char c[], int n) {
  if (n < 0 || pos_ > bytes_.size() || bytes_.size() - pos_ < static_cast<std::uint64_t>(n))
    throw Iex::InputExc("unexpected end of file");
  std::memcpy(c, bytes_.data() + pos_, static_cast<std::size_t>(n));
  pos_ += static_cast<std::uint64_t>(n);
  return pos_ < bytes_.size();
}

CodecError exr_exception(const std::exception &e) {
  if (dynamic_cast<const Iex::InputExc *>(&e) != nullptr ||
      dynamic_cast<const Iex::IoExc *>(&e) != nullptr)
    return exr_malformed(e.what());
  if (dynamic_cast<const Iex::ArgExc *>(&e) != nullptr &&
      std::string_view(e.what()).find("support") != std::string_view::npos)
    return exr_malformed(fmt::format("not supported: {}", e.what()));
  return exr_malformed(fmt::format("invalid: {}", e.what()));
}

CodecResult<void> exr_check_header_section(Bytes bytes) {
  const auto bad = [] {
    return fail(exr_malformed("invalid: header attribute runs past the file"));
  };
  if (bytes.size() < 8)
    return bad();
  const std::uint32_t version =
      bytes[4] | bytes[5] << 8 | bytes[6] << 16 | std::uint32_t{bytes[7]} << 24;
  const bool multipart = version & 0x1000;
  std::size_t pos = 8;
  const auto skip_text = [&] {
    while (pos < bytes.size() && bytes[pos] != 0)
      ++pos;
    return pos++ < bytes.size();
  };
  for (int part = 0; part < 100000; ++part) {
    if (pos >= bytes.size())
      return bad();
    if (multipart && bytes[pos] == 0)
      return {}; // the empty header that ends the list
    while (true) {
      if (pos >= bytes.size())
        return bad();
      if (bytes[pos] == 0) {
        ++pos;
        break;
      }
      if (!skip_text() || !skip_text() || bytes.size() - pos < 4)
        return bad();
      const std::int32_t size =
          static_cast<std::int32_t>(bytes[pos] | bytes[pos + 1] << 8 | bytes[pos + 2] << 16 |
                                    std::uint32_t{bytes[pos + 3]} << 24);
      pos += 4;
      if (size < 0 || static_cast<std::size_t>(size) > bytes.size() - pos)
        return bad();
      pos += static_cast<std::size_t>(size);
    }
    if (!multipart)
      return {};
  }
  return bad();
}

} // namespace detail

namespace {

struct Plane {
  Imf::PixelType type;
  std::vector<std::uint8_t> raw;
};

std::vector<float> widen(const Plane &plane, std::size_t count) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t *p = plane.raw.data() + i * (plane.type == Imf::HALF ? 2 : 4);
    if (plane.type == Imf::HALF) {
      std::uint16_t h = 0;
      std::memcpy(&h, p, 2);
      out[i] = half_to_float(h);
    } else if (plane.type == Imf::FLOAT) {
      std::memcpy(&out[i], p, 4);
    } else {
      std::uint32_t u = 0;
      std::memcpy(&u, p, 4);
      out[i] = static_cast<float>(u);
    }
  }
  return out;
}

} // namespace

CodecResult<ExrPartPixels> read_exr_part_pixels(Bytes bytes, std::size_t part) {
  if (auto ok = detail::exr_check_header_section(bytes); !ok)
    return fail(ok.error());
  try {
    detail::ExrMemoryStream stream(bytes);
    Imf::MultiPartInputFile file(stream);
    if (part >= static_cast<std::size_t>(file.parts()))
      return fail(detail::exr_malformed(
          fmt::format("part index {} is out of range ({} parts)", part, file.parts())));
    Imf::InputPart input(file, static_cast<int>(part));
    const Imf::Header &header = input.header();
    const Imath::Box2i window = header.dataWindow();
    ExrPartPixels pixels;
    pixels.width = static_cast<std::uint32_t>(window.max.x - window.min.x + 1);
    pixels.height = static_cast<std::uint32_t>(window.max.y - window.min.y + 1);
    const std::size_t count = std::size_t{pixels.width} * pixels.height;
    Imf::FrameBuffer frame;
    std::vector<Plane> planes;
    std::vector<bool> read;
    for (auto it = header.channels().begin(); it != header.channels().end(); ++it) {
      const Imf::Channel &ch = it.channel();
      const bool subsampled = ch.xSampling != 1 || ch.ySampling != 1;
      pixels.channels.push_back({detail::latin1_to_utf8(it.name()),
                                 ch.type == Imf::HALF ? SampleType::F16 : SampleType::F32,
                                 subsampled});
      read.push_back(!subsampled);
      if (subsampled)
        continue;
      const std::size_t size = ch.type == Imf::HALF ? 2 : 4;
      planes.push_back({ch.type, std::vector<std::uint8_t>(count * size)});
      // The slice's origin is the data window's corner; OpenEXR addresses it by (x, y).
      char *base = reinterpret_cast<char *>(planes.back().raw.data()) -
                   (static_cast<std::ptrdiff_t>(window.min.x) +
                    static_cast<std::ptrdiff_t>(window.min.y) * pixels.width) *
                       static_cast<std::ptrdiff_t>(size);
      frame.insert(it.name(), Imf::Slice(ch.type, base, size, size * pixels.width));
    }
    input.setFrameBuffer(frame);
    input.readPixels(window.min.y, window.max.y);
    std::size_t next = 0;
    for (bool r : read)
      pixels.samples.push_back(r ? widen(planes[next++], count) : std::vector<float>{});
    return pixels;
  } catch (const std::exception &e) {
    return fail(detail::exr_exception(e));
  }
}

} // namespace codecs
