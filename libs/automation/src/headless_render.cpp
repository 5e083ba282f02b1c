/*
 * Turns an open document into PNG bytes and raw bytes into Base64 text. headless_render picks the
 * document and hands it to render_png, which scales, wraps and encodes the pixels. A session
 * without unrestricted file access is checked twice: document dimensions before rendering, and
 * byte count after encoding, because the PNG's size isn't known any earlier.
 */
#include "automation/headless_render.hpp"

#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"
#include "compose/reduced.hpp"
#include "engine/document_entry.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace automation {
namespace {

constexpr std::uint64_t kPreviewSourcePixels = 67108864;
constexpr std::uint32_t kPreviewSide = 2048;
constexpr std::size_t kRestrictedPngBytes = 5242880;

} // namespace

AutomationResult<void> check_preview_limits(std::uint32_t width, std::uint32_t height,
                                            std::uint32_t max_side) {
  // Rejecting zero here matters because render_png raises a zero side to 1 instead of failing.
  if (width == 0 || height == 0)
    return std::unexpected(
        AutomationError::message("automation preview requires nonzero document dimensions"));
  // The product is taken in 64 bits, as two 32-bit sides could wrap and slip under the limit.
  // Exactly 8192 by 8192 gives 67108864 and still passes.
  if (std::uint64_t{width} * height > kPreviewSourcePixels)
    return std::unexpected(AutomationError::message(
        fmt::format("automation preview source exceeds {} pixels", kPreviewSourcePixels)));
  // With max_side 0 the longer edge counts, so a 3000 by 100 document is refused unless the caller
  // asks for a smaller side such as 1024.
  const std::uint32_t side = max_side != 0 ? max_side : std::max(width, height);
  if (side > kPreviewSide)
    return std::unexpected(AutomationError::message(
        fmt::format("automation preview side exceeds {} pixels", kPreviewSide)));
  return {};
}

AutomationResult<std::vector<std::uint8_t>> render_png(const doc::Document &document,
                                                       std::uint32_t max_side) {
  // An unrestricted session skips the dimension check, so the floor of 1 keeps an empty document
  // from asking for a zero-sized thumbnail.
  const std::uint32_t side = std::max<std::uint32_t>(
      1, max_side != 0 ? max_side : std::max(document.size.width, document.size.height));
  compose::Rgba8Image pixels = compose::thumbnail_rgba8(document, side);
  auto image = codecs::new_flat_image(pixels.width, pixels.height, codecs::ChannelLayout::Rgba,
                                      {codecs::SampleType::U8, std::move(pixels.bytes)});
  if (!image)
    return std::unexpected(AutomationError::codec(image.error().display()));
  auto png = codecs::save_image(*image, codecs::ImageFormat::Png, codecs::SaveOptions{});
  if (!png)
    return std::unexpected(AutomationError::codec(png.error().display()));
  return std::move(*png);
}

AutomationResult<std::vector<std::uint8_t>> headless_render(const HeadlessSession &session,
                                                            std::optional<std::uint64_t> index,
                                                            std::uint32_t max_side) {
  auto resolved = resolve_document(session, index);
  if (!resolved)
    return std::unexpected(std::move(resolved.error()));
  const doc::Document &document = *session.engine.documents[*resolved].state;
  const bool restricted = session.access.kind != FileAccess::Kind::Unrestricted;
  if (restricted)
    if (auto checked = check_preview_limits(document.size.width, document.size.height, max_side);
        !checked)
      return std::unexpected(std::move(checked.error()));
  auto png = render_png(document, max_side);
  // A failed render passes through unchanged; its error must be kept, and there is no size to
  // test.
  if (png && restricted && png->size() > kRestrictedPngBytes)
    return std::unexpected(AutomationError::message(
        fmt::format("automation PNG exceeds {} bytes", kRestrictedPngBytes)));
  return png;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift : {18, 12, 6, 0})
      out.push_back(kAlphabet[(v >> shift) & 63]);
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    // One or two leftover bytes fill the high end of the 24 bits and the rest stays zero. A lone
    // 0x4D gives indexes 19 and 16, so "TQ==".
    std::uint32_t v = bytes[i] << 16;
    if (rest == 2)
      v |= bytes[i + 1] << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

} // namespace automation
