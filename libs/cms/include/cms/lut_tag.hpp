#pragma once
// The lookup tags of a profile (A2B0..A2B2, B2A0..B2A2) decoded into stage lists. Four tag
// types are read: lut8 (`mft1`), lut16 (`mft2`), lutAtoB (`mAB `) and lutBtoA (`mBA `). Every
// read is bounded by the tag; every malformed tag is an IccError, and the table limits (15
// channels, 4096 lut16 entries, 16,777,216 CLUT entries) are tested before anything is
// reserved.

#include "cms/icc_error.hpp"
#include "cms/pipeline.hpp"
#include "cms/tag_table.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

namespace cms {

// Decides the Lab encoding around the stages: Lut16 tables see legacy 16-bit Lab.
enum class LutTagKind : std::uint8_t { Lut8, Lut16, LutAB };

struct IccLut {
  std::vector<Stage> stages;
  std::size_t in_channels = 0;
  std::size_t out_channels = 0;
  LutTagKind kind = LutTagKind::LutAB;
  friend bool operator==(const IccLut &, const IccLut &) = default;
};

// AToB: device to connection space; BToA: the other way. Only the matrix of lut8/lut16 tags
// depends on it.
enum class LutDirection : std::uint8_t { AToB, BToA };

inline constexpr std::size_t kMaxClutEntries = 16'777'216;

// Looks the tag up in the table and decodes it; absent when the table has no such tag.
[[nodiscard]] std::expected<std::optional<IccLut>, IccError>
read_lut_tag(const TagTable &table, std::uint32_t tag_signature, LutDirection direction);

// Decodes the bytes of one lookup tag.
[[nodiscard]] std::expected<IccLut, IccError> decode_lut_tag(std::span<const std::uint8_t> tag,
                                                             LutDirection direction);

// Each byte divided by 255.
std::vector<float> u8_table_to_f32(std::span<const std::uint8_t> bytes);

} // namespace cms
