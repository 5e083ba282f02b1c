#include "codecs/image_format.hpp"

#include "base/ascii.hpp"

#include "format_registry.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace codecs {
namespace {

using detail::FormatFacts;

FormatCapabilities capabilities_of(const FormatFacts &row) {
  const auto keeps = [&](std::size_t column) { return row.keeps[column] == '1'; };
  return FormatCapabilities{row.sample_types,
                            row.layouts,
                            row.decode != nullptr,
                            row.encode != nullptr,
                            keeps(0),
                            keeps(1),
                            keeps(2),
                            keeps(3),
                            keeps(4),
                            keeps(5),
                            keeps(6),
                            keeps(7)};
}

const std::array<FormatCapabilities, kFormatCount> &all_capabilities() {
  static const auto table = [] {
    std::array<FormatCapabilities, kFormatCount> out;
    for (const FormatFacts &row : detail::format_table())
      out[static_cast<std::size_t>(row.format)] = capabilities_of(row);
    return out;
  }();
  return table;
}

// The rows in the order their sniffs are tried.
const std::array<const FormatFacts *, kFormatCount> &sniff_order() {
  static const auto order = [] {
    std::array<const FormatFacts *, kFormatCount> out;
    std::ranges::transform(detail::format_table(), out.begin(),
                           [](const FormatFacts &row) { return &row; });
    std::ranges::stable_sort(out, {}, &FormatFacts::sniff_priority);
    return out;
  }();
  return order;
}

} // namespace

std::string_view format_variant_name(ImageFormat f) { return detail::format_facts(f).variant_name; }
std::string_view format_display_name(ImageFormat f) { return detail::format_facts(f).display_name; }

std::string_view layout_name(ChannelLayout l) {
  constexpr std::string_view kLayoutNames[] = {"Gray", "GrayA", "Rgb", "Rgba",
                                               "Cmyk", "CmykA", "Lab", "LabA"};
  return kLayoutNames[static_cast<int>(l)];
}
std::string_view sample_type_name(SampleType t) {
  constexpr std::string_view kSampleTypeNames[] = {"U8", "U16", "F16", "F32"};
  return kSampleTypeNames[static_cast<int>(t)];
}
std::string_view sample_type_text(SampleType t) {
  constexpr std::string_view kSampleTypeTexts[] = {"8-bit", "16-bit", "16-bit float",
                                                   "32-bit float"};
  return kSampleTypeTexts[static_cast<int>(t)];
}

const FormatCapabilities &format_capabilities(ImageFormat f) {
  return all_capabilities()[static_cast<std::size_t>(f)];
}

std::uint8_t format_from_path(std::string_view path) {
  const auto cut = path.find_last_of("./\\");
  const std::string ext =
      base::ascii_lowered(cut == std::string_view::npos ? path : path.substr(cut + 1));
  for (const FormatFacts &row : detail::format_table())
    for (std::string_view candidate : row.extensions)
      if (!candidate.empty() && candidate == ext)
        return static_cast<std::uint8_t>(row.format);
  return kUnknownFormat;
}

std::uint8_t detect_format(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 3)
    return kUnknownFormat;
  for (const FormatFacts *row : sniff_order())
    if (row->sniff(bytes))
      return static_cast<std::uint8_t>(row->format);
  return kUnknownFormat;
}

} // namespace codecs
