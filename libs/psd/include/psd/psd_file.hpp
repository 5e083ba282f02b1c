#pragma once
// A PSD or PSB file in memory: a plain model of its five sections (header, colour mode data,
// image resources, layer and mask information, merged image) that mirrors the file one to one.
// Nothing is interpreted beyond what the container itself needs; what it does not understand is
// kept as bytes, so a file read and written again keeps every preserved byte. Channel data stays
// compressed as stored (psd_compression.hpp decodes it on demand). Signatures and keys are four
// raw bytes in file order. The model owns all its bytes and outlives the file it was read from.

#include "psd/psd_compression.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace psd {

using Bytes = std::vector<std::uint8_t>;
using FourCC = std::array<std::uint8_t, 4>;

// "8BIM" and the like as four bytes.
constexpr FourCC fourcc(const char (&text)[5]) noexcept {
  return {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
          static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3])};
}

// The stored 16-bit mode code; codes outside the table are Unknown and keep their value.
struct PsdColorMode {
  enum class Kind : std::uint8_t {
    Bitmap,
    Grayscale,
    Indexed,
    Rgb,
    Cmyk,
    Multichannel,
    Duotone,
    Lab,
    Unknown
  };
  Kind kind = Kind::Rgb;
  std::uint16_t code = 3;

  static PsdColorMode from_code(std::uint16_t code) noexcept;
  static PsdColorMode of(Kind kind) noexcept;
  // "Bitmap", ..., "Lab", "Unknown(5)".
  std::string name() const;
  friend bool operator==(const PsdColorMode &, const PsdColorMode &) = default;
};

struct PsdHeader {
  bool is_psb = false;
  std::uint16_t channels = 0; // merged image channels, alpha channels included
  std::uint32_t height = 0;
  std::uint32_t width = 0;
  std::uint16_t depth = 8; // bits per channel
  PsdColorMode color_mode;
  std::array<std::uint8_t, 6> reserved{};
  friend bool operator==(const PsdHeader &, const PsdHeader &) = default;
};

struct PsdRect {
  std::int32_t top = 0, left = 0, bottom = 0, right = 0;
  friend bool operator==(const PsdRect &, const PsdRect &) = default;
};

// A layer's four-character blend key; keys outside the table are Other and keep their bytes.
struct PsdBlendMode {
  enum class Kind : std::uint8_t {
    PassThrough,
    Normal,
    Dissolve,
    Darken,
    Multiply,
    ColorBurn,
    LinearBurn,
    DarkerColor,
    Lighten,
    Screen,
    ColorDodge,
    LinearDodge,
    LighterColor,
    Overlay,
    SoftLight,
    HardLight,
    VividLight,
    LinearLight,
    PinLight,
    HardMix,
    Difference,
    Exclusion,
    Subtract,
    Divide,
    Hue,
    Saturation,
    Color,
    Luminosity,
    Other
  };
  Kind kind = Kind::Normal;
  FourCC key = fourcc("norm");

  static PsdBlendMode from_key(const FourCC &key) noexcept;
  static PsdBlendMode of(Kind kind) noexcept;
  friend bool operator==(const PsdBlendMode &, const PsdBlendMode &) = default;
};

struct ChannelInfo {
  std::int16_t id = 0; // 0.. colour, -1 transparency, -2 user mask, -3 real user mask
  std::optional<Compression> compression; // absent: the channel has no data
  Bytes data;                             // after the 2-byte code, still compressed
  friend bool operator==(const ChannelInfo &, const ChannelInfo &) = default;
};

struct MaskParameters {
  std::uint8_t flags = 0; // bit 0 user density, 1 user feather, 2 vector density, 3 vector feather
  std::optional<std::uint8_t> user_density;
  std::optional<double> user_feather;
  std::optional<std::uint8_t> vector_density;
  std::optional<double> vector_feather;
  friend bool operator==(const MaskParameters &, const MaskParameters &) = default;
};

struct RealUserMask {
  std::uint8_t flags = 0;
  std::uint8_t background = 0;
  PsdRect rect;
  friend bool operator==(const RealUserMask &, const RealUserMask &) = default;
};

struct LayerMask {
  PsdRect rect;
  std::uint8_t default_color = 0;
  std::uint8_t flags = 0; // bit 4: parameters follow
  std::optional<MaskParameters> parameters;
  std::optional<RealUserMask> real;
  bool real_first = true; // the real part is stored before the parameters
  Bytes tail;
  friend bool operator==(const LayerMask &, const LayerMask &) = default;
};

struct MaskAbsent {
  friend bool operator==(const MaskAbsent &, const MaskAbsent &) = default;
};
// Mask data that does not fit the layout its flags announce, kept whole.
struct MaskRaw {
  Bytes bytes;
  friend bool operator==(const MaskRaw &, const MaskRaw &) = default;
};
using MaskBlock = std::variant<MaskAbsent, LayerMask, MaskRaw>;

struct TaggedBlock {
  FourCC signature = fourcc("8BIM");
  FourCC key{};
  Bytes data;
  // Absent: the standard zero padding followed the data. Present: exactly these bytes did.
  std::optional<Bytes> padding;
  friend bool operator==(const TaggedBlock &, const TaggedBlock &) = default;
};

struct ImageResource {
  FourCC signature = fourcc("8BIM");
  std::uint16_t id = 0;
  Bytes name; // the Pascal name's bytes, undecoded
  Bytes data; // without the pad byte
  friend bool operator==(const ImageResource &, const ImageResource &) = default;
};

struct LayerRecord {
  PsdRect rect;
  std::vector<ChannelInfo> channels;
  PsdBlendMode blend_mode;
  std::uint8_t opacity = 255;
  std::uint8_t clipping = 0;
  std::uint8_t flags = 0;
  std::uint8_t filler = 0;
  MaskBlock mask;
  Bytes blending_ranges;
  Bytes name; // at most 255 bytes are written
  std::vector<TaggedBlock> blocks;
  Bytes extra_tail;
  friend bool operator==(const LayerRecord &, const LayerRecord &) = default;
};

struct LayerInfo {
  std::vector<LayerRecord> layers; // bottom layer first
  std::optional<Bytes> padding;    // absent: none, or one zero byte to an even length
  bool merged_alpha = false;       // the count was stored negative
  friend bool operator==(const LayerInfo &, const LayerInfo &) = default;
};

// Where 16- and 32-bit files keep their layer info: a global tagged block.
struct LayerInfoBlock {
  std::uint64_t index = 0; // global blocks that precede it
  FourCC signature = fourcc("8BIM");
  FourCC key = fourcc("Lr16");
  std::optional<Bytes> padding; // absent: zeros to a multiple of 4
  friend bool operator==(const LayerInfoBlock &, const LayerInfoBlock &) = default;
};

struct MergedImageData {
  Compression compression;
  Bytes data; // every byte after the code, as stored
  friend bool operator==(const MergedImageData &, const MergedImageData &) = default;
};

struct PsdFile {
  PsdHeader header;
  Bytes color_mode_data;
  std::vector<ImageResource> image_resources;
  std::optional<LayerInfo> layer_info;
  std::optional<LayerInfoBlock> layer_info_block;
  std::optional<Bytes> global_mask_info;
  std::vector<TaggedBlock> global_blocks;
  Bytes layer_section_tail;
  MergedImageData merged_image;
  friend bool operator==(const PsdFile &, const PsdFile &) = default;
};

} // namespace psd
