/*
 * Decodes the pixels of one flat OpenEXR part into a float plane per channel. read_exr_part_pixels
 * first has exr_check_header_section walk the raw header bytes, because the library allocates
 * attributes by the sizes the file states. It then opens the file through ExrMemoryStream, points
 * a frame buffer at one byte buffer per channel, reads the data window and widens the samples with
 * widen. The library reports failures by throwing, and exr_exception turns those into error values
 * at this boundary.
 */
#include "codecs/exr_read.hpp"

#include "exr_stream.hpp"
#include "exr_support.hpp"

#include "base/parallel.hpp"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputPart.h>
#include <OpenEXR/ImfMultiPartInputFile.h>
#include <OpenEXR/ImfThreading.h>

#include <Iex.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

namespace codecs {
namespace detail {

bool ExrMemoryStream::read(char c[], int n) {
  // The position may already lie past the end, since seekg accepts any value. That case is tested
  // before the subtraction, which would otherwise wrap to a huge remainder.
  if (n < 0 || pos_ > bytes_.size() || bytes_.size() - pos_ < static_cast<std::uint64_t>(n))
    throw Iex::InputExc("unexpected end of file");
  std::memcpy(c, bytes_.data() + pos_, static_cast<std::size_t>(n));
  pos_ += static_cast<std::uint64_t>(n);
  // False means that this read consumed the last byte; a read that comes up short throws instead.
  return pos_ < bytes_.size();
}

int exr_worker_threads() {
  // A static local is initialised once, even with concurrent callers, so the global pool is sized
  // a single time, to between 1 and 16 threads. Later calls return that same number.
  static const int threads = [] {
    const int n = static_cast<int>(std::clamp<std::size_t>(base::pool_concurrency(), 1, 16));
    Imf::setGlobalThreadCount(n);
    return n;
  }();
  return threads;
}

CodecError exr_exception(const std::exception &e) {
  // Input and I/O errors keep their own text. An argument error that mentions support is worded as
  // unsupported, and the rest as invalid, to match the wording of core_error.
  if (dynamic_cast<const Iex::InputExc *>(&e) != nullptr ||
      dynamic_cast<const Iex::IoExc *>(&e) != nullptr)
    return exr_malformed(e.what());
  if (dynamic_cast<const Iex::ArgExc *>(&e) != nullptr &&
      std::string_view(e.what()).find("support") != std::string_view::npos)
    return exr_malformed(fmt::format("not supported: {}", e.what()));
  return exr_malformed(fmt::format("invalid: {}", e.what()));
}

namespace {

// Attribute types whose value the full reader reads at a fixed size, whatever size the file
// states for them.
std::optional<std::size_t> fixed_attribute_size(std::string_view type) {
  static constexpr std::pair<std::string_view, std::size_t> kSizes[] = {{"box2i", 16},
                                                                        {"box2f", 16},
                                                                        {"v2i", 8},
                                                                        {"v2f", 8},
                                                                        {"v2d", 16},
                                                                        {"v3i", 12},
                                                                        {"v3f", 12},
                                                                        {"v3d", 24},
                                                                        {"int", 4},
                                                                        {"float", 4},
                                                                        {"double", 8},
                                                                        {"compression", 1},
                                                                        {"lineOrder", 1},
                                                                        {"envmap", 1},
                                                                        {"deepImageState", 1},
                                                                        {"chromaticities", 32},
                                                                        {"tiledesc", 9},
                                                                        {"rational", 8},
                                                                        {"timecode", 8},
                                                                        {"keycode", 28},
                                                                        {"m33f", 36},
                                                                        {"m44f", 64},
                                                                        {"m33d", 72},
                                                                        {"m44d", 128}};
  for (const auto &[name, size] : kSizes)
    if (name == type)
      return size;
  return std::nullopt;
}

// A NUL-terminated name of at most 255 characters starting at pos; pos moves past it.
std::optional<std::string_view> read_name(Bytes bytes, std::size_t &pos) {
  const std::size_t start = pos;
  while (pos < bytes.size() && pos - start < 256) {
    // The byte count includes the NUL, so the view is one shorter than the distance moved. It
    // points into bytes and is valid only as long as they are.
    if (bytes[pos++] == 0)
      return std::string_view(reinterpret_cast<const char *>(bytes.data() + start),
                              pos - start - 1);
  }
  return std::nullopt;
}

// The value as the full reader consumes it must span exactly the stated size.
bool value_consistent(Bytes value, std::string_view type) {
  if (auto fixed = fixed_attribute_size(type))
    return value.size() == *fixed;
  // A channel list is a run of names, each followed by 16 bytes of settings, closed by an empty
  // name. That closing NUL must be the last byte: a list with the one channel "R" takes 2 + 16 + 1
  // = 19 bytes.
  if (type == "chlist") {
    std::size_t pos = 0;
    while (true) {
      auto name = read_name(value, pos);
      if (!name)
        return false;
      if (name->empty())
        return pos == value.size();
      if (value.size() - pos < 16)
        return false;
      pos += 16;
    }
  }
  // A preview holds two little-endian 32-bit dimensions and then four bytes per pixel, so 2 by 3
  // pixels need 8 + 24 = 32 bytes. The top byte is widened before its shift so that it can't land
  // in the sign bit of an int.
  if (type == "preview") {
    if (value.size() < 8)
      return false;
    const std::uint64_t w =
        value[0] | value[1] << 8 | value[2] << 16 | std::uint64_t{value[3]} << 24;
    const std::uint64_t h =
        value[4] | value[5] << 8 | value[6] << 16 | std::uint64_t{value[7]} << 24;
    return w * h * 4 == value.size() - 8;
  }
  return true; // strings, vectors and unknown types are read by their stated size
}

} // namespace

CodecResult<std::size_t> exr_check_header_section(Bytes bytes) {
  const auto bad = [] {
    return fail(exr_malformed("invalid: a header attribute does not match its stated size"));
  };
  if (bytes.size() < 8)
    return bad();
  const std::uint32_t version =
      bytes[4] | bytes[5] << 8 | bytes[6] << 16 | std::uint32_t{bytes[7]} << 24;
  const bool multipart = version & 0x1000;
  std::size_t pos = 8;
  for (int part = 0; part < 100000; ++part) {
    if (pos >= bytes.size())
      return bad();
    if (multipart && part > 0 && bytes[pos] == 0)
      return pos + 1; // the empty header that ends the list
    while (true) {
      const auto name = read_name(bytes, pos);
      if (!name)
        return bad();
      if (name->empty())
        break;
      const auto type = read_name(bytes, pos);
      if (!type || bytes.size() - pos < 4)
        return bad();
      const std::int32_t size =
          static_cast<std::int32_t>(bytes[pos] | bytes[pos + 1] << 8 | bytes[pos + 2] << 16 |
                                    std::uint32_t{bytes[pos + 3]} << 24);
      pos += 4;
      // The order matters: a negative size is refused before it is cast to unsigned, and the size
      // is known to fit before subspan cuts the value out.
      if (size < 0 || static_cast<std::size_t>(size) > bytes.size() - pos ||
          !value_consistent(bytes.subspan(pos, static_cast<std::size_t>(size)), *type))
        return bad();
      pos += static_cast<std::size_t>(size);
    }
    if (!multipart)
      return pos;
  }
  return bad();
}

} // namespace detail

namespace {

// The samples of one channel as the library writes them, in the stored type and without row
// padding.
struct Plane {
  Imf::PixelType type;
  std::vector<std::uint8_t> raw;
};

std::vector<float> widen(const Plane &plane, std::size_t count) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Samples are 2 bytes for half and 4 for the other types. They are copied out with memcpy
    // because the buffer is plain bytes.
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
      // A float holds integers exactly only up to 16777216, so larger values are rounded: 16777217
      // becomes 16777216.
      out[i] = static_cast<float>(u);
    }
  }
  return out;
}

} // namespace

CodecResult<ExrPartPixels> read_exr_part_pixels(Bytes bytes, std::size_t part) {
  // Only success matters here; the position it answers is not used.
  if (auto ok = detail::exr_check_header_section(bytes); !ok)
    return fail(ok.error());
  try {
    detail::ExrMemoryStream stream(bytes);
    Imf::MultiPartInputFile file(stream, detail::exr_worker_threads());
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
    // One flag per channel, in list order, telling whether it has an entry in planes. The last
    // loop uses it to line the two lists up again.
    std::vector<bool> read;
    for (auto it = header.channels().begin(); it != header.channels().end(); ++it) {
      const Imf::Channel &ch = it.channel();
      const bool subsampled = ch.xSampling != 1 || ch.ySampling != 1;
      pixels.channels.push_back({detail::latin1_to_utf8(it.name()),
                                 ch.type == Imf::HALF ? SampleType::F16 : SampleType::F32,
                                 subsampled});
      // A subsampled channel is still listed but not read. It gets an empty sample vector later,
      // so indexes into channels and samples keep matching.
      read.push_back(!subsampled);
      if (subsampled)
        continue;
      const std::size_t size = ch.type == Imf::HALF ? 2 : 4;
      // When planes grows, its elements are moved and their heap buffers stay where they are, so
      // base pointers already given to the frame remain valid.
      planes.push_back({ch.type, std::vector<std::uint8_t>(count * size)});
      // The slice's origin is the data window's corner; OpenEXR addresses it by (x, y).
      char *base = reinterpret_cast<char *>(planes.back().raw.data()) -
                   (static_cast<std::ptrdiff_t>(window.min.x) +
                    static_cast<std::ptrdiff_t>(window.min.y) * pixels.width) *
                       static_cast<std::ptrdiff_t>(size);
      frame.insert(it.name(), Imf::Slice(ch.type, base, size, size * pixels.width));
    }
    input.setFrameBuffer(frame);
    // Rows are given in data window coordinates with both ends included, and the frame buffer has
    // to be set before this call.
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
