#pragma once
// The few layer blocks the container builds and reads as typed values: the Unicode name
// ("luni"), the section divider that brackets a group ("lsct", or "lsdk" inside nested
// groups), the layer id ("lyid") and the fill opacity ("iOpa").

#include "psd/cursor.hpp"
#include "psd/psd_file.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace psd {

struct SectionDivider {
  enum class Kind : std::uint8_t { PlainLayer, OpenFolder, ClosedFolder, SectionEnd, Unknown };
  Kind kind = Kind::PlainLayer;
  std::uint32_t value = 0; // the stored kind, kept for Unknown
  std::optional<PsdBlendMode> blend;
  std::optional<std::uint32_t> sub_type;

  static SectionDivider of(Kind kind) noexcept {
    return {kind, static_cast<std::uint32_t>(kind), {}, {}};
  }
};

// The typed value of a known layer block; none for other keys.
struct UnicodeName {
  std::string text;
};
struct LayerIdValue {
  std::uint32_t id = 0;
};
struct NameSource {
  FourCC source{};
};
struct LayerFlag {
  FourCC key{}; // "clbl", "infx", "tsly", "lmgm" or "vmgm"
  bool value = false;
};
struct LayerByte {
  FourCC key{}; // "knko" or "iOpa"
  std::uint8_t value = 0;
};
struct Protection {
  std::uint32_t flags = 0;
};
struct ColorLabel {
  std::uint16_t label = 0;
};
struct MetadataSettings {
  std::span<const std::uint8_t> data; // borrowed from the block
};
using LayerBlockValue =
    std::variant<UnicodeName, SectionDivider, LayerIdValue, NameSource, LayerFlag, LayerByte,
                 Protection, ColorLabel, MetadataSettings>;
[[nodiscard]] PsdResult<std::optional<LayerBlockValue>> layer_block_value(const TaggedBlock &block);

// A u32 count of UTF-16 units (no terminator), the units, zeros to a multiple of 4.
TaggedBlock make_luni_block(std::string_view text);
// The kind, then "8BIM" and the blend key when there is one, then the sub-type when both are.
TaggedBlock make_lsct_block(const SectionDivider &divider);

[[nodiscard]] PsdResult<SectionDivider> read_section_divider(std::span<const std::uint8_t> data);

// The first "lsct" block's divider, else the first "lsdk" block's; none when neither decodes.
std::optional<SectionDivider> layer_section_divider(const LayerRecord &record);
// From the first "luni" block that decodes, else the Pascal name (UTF-8 when valid, else
// Latin-1).
std::string layer_unicode_name(const LayerRecord &record);
std::optional<std::uint32_t> layer_id(const LayerRecord &record);
// The first "iOpa" block's byte; 255 without one.
std::uint8_t layer_fill_opacity(const LayerRecord &record);

} // namespace psd
