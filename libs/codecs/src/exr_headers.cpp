/*
 * Reads the headers of an OpenEXR file held in memory, leaving its pixel data undecoded, and
 * checks the sizes they state against the decode limits. Control runs from read_exr_headers
 * through parse_headers into exr_core_visit, which opens a core library context, builds one
 * ExrPartInfo per part and hands it to a callback. The stream and error callbacks share a single
 * CoreRead through the context's user data, so it has to outlive the context. The limits are
 * applied last, once the parts are known, first to each part and then to their sum. The error and
 * text helpers also serve the other readers.
 */
#include "codecs/exr_read.hpp"

#include "exr_support.hpp"

#include <OpenEXR/openexr.h>

#include <algorithm>
#include <fmt/format.h>
#include <functional>
#include <limits>

namespace codecs {
namespace {

// The user data behind the three callbacks below: the file's bytes to read from, and the last
// error text the library reported. It lives on the stack of exr_core_visit for as long as the
// context is open.
struct CoreRead {
  Bytes bytes;
  std::string message;
};

int64_t read_memory(exr_const_context_t, void *user, void *buffer, uint64_t size, uint64_t offset,
                    exr_stream_error_func_ptr_t) {
  const auto *read = static_cast<const CoreRead *>(user);
  // Testing the offset first keeps the subtraction below from wrapping around. A read that runs
  // past the end is cut short: 16 bytes asked for at offset 92 of a 100-byte file give 8.
  if (offset >= read->bytes.size())
    return 0;
  const std::uint64_t n = std::min<std::uint64_t>(size, read->bytes.size() - offset);
  std::copy_n(read->bytes.data() + offset, n, static_cast<std::uint8_t *>(buffer));
  return static_cast<int64_t>(n);
}

int64_t memory_size(exr_const_context_t, void *user) {
  return static_cast<int64_t>(static_cast<const CoreRead *>(user)->bytes.size());
}

// Each report overwrites the one before, so core_error sees the latest. The user data is fetched
// from the context because the library passes no user pointer here.
void keep_message(exr_const_context_t ctxt, exr_result_t, const char *msg) {
  void *user = nullptr;
  if (exr_get_user_data(ctxt, &user) == EXR_ERR_SUCCESS && user != nullptr && msg != nullptr)
    static_cast<CoreRead *>(user)->message = msg;
}

// Prefers the specific text caught by keep_message and falls back to the library's generic text
// for the code. The three branches differ in wording only; the error kind is the same for all of
// them.
CodecError core_error(exr_result_t code, const CoreRead &read) {
  const std::string text =
      read.message.empty() ? std::string(exr_get_default_error_message(code)) : read.message;
  if (code == EXR_ERR_FEATURE_NOT_IMPLEMENTED)
    return detail::exr_malformed(fmt::format("not supported: {}", text));
  if (code == EXR_ERR_READ_IO)
    return detail::exr_malformed(text);
  return detail::exr_malformed(fmt::format("invalid: {}", text));
}

// An inverted window gives a negative extent, which becomes 0. The full 32-bit coordinate range
// gives 4294967296, one more than the result type holds, and becomes 4294967295.
std::uint32_t clamp_size(std::int64_t extent) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(extent, 0, 0xFFFFFFFF));
}

// An absent attribute and one of another type both come back as nullopt, so a badly typed name or
// view does not fail the part.
std::optional<std::string> string_attribute(exr_const_context_t ctxt, int part, const char *name) {
  const exr_attribute_t *attr = nullptr;
  if (exr_get_attribute_by_name(ctxt, part, name, &attr) != EXR_ERR_SUCCESS || attr == nullptr ||
      attr->type != EXR_ATTR_STRING || attr->string == nullptr)
    return std::nullopt;
  return detail::latin1_to_utf8(
      {attr->string->str, static_cast<std::size_t>(attr->string->length)});
}

CodecResult<ExrPartInfo> part_info(exr_const_context_t ctxt, int part, const CoreRead &read) {
  ExrPartInfo info;
  info.index = static_cast<std::uint32_t>(part);
  exr_storage_t storage{};
  exr_attr_box2i_t window{};
  const exr_attr_chlist_t *channels = nullptr;
  // Storage, data window and channels are required: if one can't be read, the whole part fails.
  // The name and view further down are optional.
  if (auto rv = exr_get_storage(ctxt, part, &storage); rv != EXR_ERR_SUCCESS)
    return fail(core_error(rv, read));
  if (auto rv = exr_get_data_window(ctxt, part, &window); rv != EXR_ERR_SUCCESS)
    return fail(core_error(rv, read));
  if (auto rv = exr_get_channels(ctxt, part, &channels); rv != EXR_ERR_SUCCESS)
    return fail(core_error(rv, read));
  // The two flags are independent, and a deep tiled part sets both.
  info.deep = storage == EXR_STORAGE_DEEP_SCANLINE || storage == EXR_STORAGE_DEEP_TILED;
  info.tiled = storage == EXR_STORAGE_TILED || storage == EXR_STORAGE_DEEP_TILED;
  // Window corners are inclusive, hence the + 1: x from -5 to 4 is 10 pixels wide. Widening to 64
  // bits before subtracting keeps extreme corners from overflowing int.
  info.width = clamp_size(std::int64_t{window.max.x} - window.min.x + 1);
  info.height = clamp_size(std::int64_t{window.max.y} - window.min.y + 1);
  for (int c = 0; channels != nullptr && c < channels->num_channels; ++c) {
    const exr_attr_chlist_entry_t &e = channels->entries[c];
    // Integer channels are listed as F32 because the pixel reader widens them to float;
    // part_layout keeps the stored type apart.
    info.channels.push_back(
        {detail::latin1_to_utf8({e.name.str, static_cast<std::size_t>(e.name.length)}),
         e.pixel_type == EXR_PIXEL_HALF ? SampleType::F16 : SampleType::F32,
         e.x_sampling != 1 || e.y_sampling != 1});
  }
  info.name = string_attribute(ctxt, part, "name");
  info.view = string_attribute(ctxt, part, "view");
  return info;
}

} // namespace

namespace detail {

CodecResult<void>
exr_core_visit(Bytes bytes, const DecodeLimits &limits,
               const std::function<CodecResult<void>(const ExrCoreHeader &)> &fn) {
  CoreRead read{bytes, {}};
  exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
  init.user_data = &read;
  init.read_fn = read_memory;
  init.size_fn = memory_size;
  init.error_handler_fn = keep_message;
  // The context holds these limits as int, so larger 64-bit limits are capped at INT32_MAX before
  // the cast.
  init.max_image_width = static_cast<int>(std::min<std::uint64_t>(limits.max_width, INT32_MAX));
  init.max_image_height = static_cast<int>(std::min<std::uint64_t>(limits.max_height, INT32_MAX));
  init.flags = EXR_CONTEXT_FLAG_SILENT_HEADER_PARSE;
  exr_context_t ctxt = nullptr;
  if (auto rv = exr_start_read(&ctxt, "memory", &init); rv != EXR_ERR_SUCCESS) {
    // The context is released on this path too. The message is held in read, not in the context,
    // so it can still be used afterwards.
    exr_finish(&ctxt);
    return fail(core_error(rv, read));
  }
  int count = 0;
  exr_result_t rv = exr_get_count(ctxt, &count);
  CodecResult<void> result;
  if (rv != EXR_ERR_SUCCESS)
    result = fail(core_error(rv, read));
  // The loop stops as soon as result holds an error, whether it came from the library or from fn.
  // The header given to fn refers to this iteration's local info, so a visitor that wants to keep
  // it must copy it.
  for (int part = 0; result && part < count; ++part) {
    auto info = part_info(ctxt, part, read);
    if (!info)
      result = fail(info.error());
    else
      result = fn(ExrCoreHeader{ctxt, part, *info});
  }
  exr_finish(&ctxt);
  return result;
}

} // namespace detail

namespace {

// Collects the details that describe how a part is stored. Unlike part_info it has no failure
// path: a query that fails leaves its fields at their defaults.
ExrPartLayout part_layout(exr_const_context_t ctxt, int part, const ExrPartInfo &info) {
  ExrPartLayout layout;
  exr_compression_t compression = EXR_COMPRESSION_NONE;
  if (exr_get_compression(ctxt, part, &compression) == EXR_ERR_SUCCESS)
    layout.compression = static_cast<std::uint8_t>(compression);
  exr_attr_box2i_t window{};
  if (exr_get_data_window(ctxt, part, &window) == EXR_ERR_SUCCESS) {
    layout.data_x = window.min.x;
    layout.data_y = window.min.y;
    layout.data_width = std::int64_t{window.max.x} - window.min.x + 1;
    layout.data_height = std::int64_t{window.max.y} - window.min.y + 1;
  }
  if (exr_get_display_window(ctxt, part, &window) == EXR_ERR_SUCCESS) {
    layout.display_x = window.min.x;
    layout.display_y = window.min.y;
    layout.display_width = std::int64_t{window.max.x} - window.min.x + 1;
    layout.display_height = std::int64_t{window.max.y} - window.min.y + 1;
  }
  const exr_attr_chlist_t *channels = nullptr;
  if (exr_get_channels(ctxt, part, &channels) == EXR_ERR_SUCCESS && channels != nullptr)
    for (int c = 0; c < channels->num_channels; ++c) {
      const exr_pixel_type_t type = channels->entries[c].pixel_type;
      // Anything that is neither half nor float counts as Uint.
      layout.channel_types.push_back(type == EXR_PIXEL_HALF    ? ExrPartLayout::Stored::Half
                                     : type == EXR_PIXEL_FLOAT ? ExrPartLayout::Stored::Float
                                                               : ExrPartLayout::Stored::Uint);
    }
  // The tile descriptor is asked for only on tiled parts; scanline parts keep the default tile
  // fields.
  if (info.tiled) {
    exr_tile_level_mode_t level = EXR_TILE_ONE_LEVEL;
    exr_tile_round_mode_t round = EXR_TILE_ROUND_DOWN;
    if (exr_get_tile_descriptor(ctxt, part, &layout.tile_width, &layout.tile_height, &level,
                                &round) == EXR_ERR_SUCCESS)
      layout.level_mode = static_cast<std::uint8_t>(level);
  }
  std::int32_t chunks = 0;
  if (exr_get_chunk_count(ctxt, part, &chunks) == EXR_ERR_SUCCESS && chunks > 0)
    layout.chunk_count = static_cast<std::uint64_t>(chunks);
  return layout;
}

CodecResult<ExrHeaders> parse_headers(Bytes bytes, const DecodeLimits &limits) {
  ExrHeaders headers;
  auto ok = detail::exr_core_visit(bytes, limits, [&](const detail::ExrCoreHeader &h) {
    // One deep part marks the whole file as deep, and the flat decoders then refuse it even if
    // another part is asked for.
    headers.deep = headers.deep || h.info.deep;
    headers.parts.push_back(h.info);
    headers.layouts.push_back(part_layout(h.context, h.part, h.info));
    return CodecResult<void>{};
  });
  if (!ok)
    return fail(ok.error());
  // The parser accepted the magic number and version field, so both are there.
  headers.multipart = bytes.size() >= 8 && (bytes[5] & 0x10) != 0; // version bit 12
  return headers;
}

} // namespace

namespace detail {

CodecError exr_malformed(std::string text) {
  return CodecError::malformed(ImageFormat::OpenExr, std::move(text));
}
CodecError exr_unsupported(std::string text) {
  return CodecError::decode(ImageFormat::OpenExr, std::move(text));
}

// Latin-1 codes equal the first 256 Unicode code points, so each byte gives one or two UTF-8
// bytes. The result can be longer than the input, and the reserve is only a starting size.
std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // The top two bits go into the lead byte and the low six into the continuation byte: 0xE9
      // becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

} // namespace detail

CodecResult<ExrHeaders> read_exr_headers(Bytes bytes, const DecodeLimits &limits) {
  auto headers = parse_headers(bytes, limits);
  if (!headers)
    return headers;
  std::uint64_t total = 0;
  for (const ExrPartInfo &part : headers->parts) {
    // Budgets four bytes per channel because the pixel reader widens even half samples to float. A
    // part without channels is charged as if it had one, so its dimensions are still checked.
    const std::uint64_t bpp = 4 * std::max<std::uint64_t>(1, part.channels.size());
    auto bytes_needed = check_decode_limits(limits, part.width, part.height, bpp);
    if (!bytes_needed)
      return fail(bytes_needed.error());
    // A sum that overflows is pinned to the maximum instead of wrapping to a small number that
    // would pass the check below.
    if (__builtin_add_overflow(total, *bytes_needed, &total))
      total = std::numeric_limits<std::uint64_t>::max();
  }
  // Parts that fit one by one can still exceed the allowance together, so the sum is tested as
  // well.
  if (total > limits.max_alloc)
    return fail(CodecError::limit(fmt::format("{} bytes across {} parts exceed max_alloc {}", total,
                                              headers->parts.size(), limits.max_alloc)));
  return headers;
}

CodecResult<std::vector<ExrPartInfo>> exr_layer_list(Bytes bytes, const DecodeLimits &limits) {
  auto headers = read_exr_headers(bytes, limits);
  if (!headers)
    return fail(headers.error());
  return std::move(headers->parts);
}

} // namespace codecs
