/*
 * Gives each compositor step a small integer kind and maps that kind, at compile time where
 * possible, to the name of the kernel function that runs it. A planned pass carries the kind next
 * to a 32-bit flag word: the kind picks the kernel, and the flags are separate bits combined in
 * that word. The enum values double as indices into the name table, so enum, count and table have
 * to change together.
 */
#pragma once
// The kinds of compositor step and the flag bits of a step's Op record. The codes are shared by
// the planner, the uniform records and the kernel source.

#include <array>
#include <cstdint>
#include <string_view>

namespace gpu {

// Values run from 0 to 23 without a gap because they index the table in entry_point. Clear is also
// what a default PlannedPass holds.
enum class PassKind : std::uint8_t {
  Clear = 0,
  Content = 1,
  Mask = 2,
  Blend = 3,
  Atop = 4,
  Adjust = 5,
  AdjMix = 6,
  Lerp = 7,
  FxInit = 8,
  FxPaint = 9,
  FxMerge = 10,
  FxStroke = 11,
  FxStrokeEnd = 12,
  CopyRect = 13,
  CopyFull = 14,
  MShift = 15,
  MDilate = 16,
  MBlur = 17,
  MGlow = 18,
  MFinish = 19,
  MBevelH = 20,
  MBevelShade = 21,
  MStroke = 22,
  MBevelTex = 23,
};

// One more than the last enumerator. Raising it without adding a name leaves an empty last entry,
// which reads as a kind without a kernel; a name too many does not compile.
inline constexpr std::size_t kPassKindCount = 24;

// The kernel entry point of a kind; empty for Clear and the two copies.
[[nodiscard]] constexpr std::string_view entry_point(PassKind kind) noexcept {
  // Order is the only link to the enum. The empty strings at 13 and 14 hold the places of the
  // copies: with one of them removed, MShift (15) would return "fs_mdilate".
  constexpr std::array<std::string_view, kPassKindCount> names{"",
                                                               "fs_content",
                                                               "fs_mask",
                                                               "fs_blend",
                                                               "fs_atop",
                                                               "fs_adjust",
                                                               "fs_adjmix",
                                                               "fs_lerp",
                                                               "fs_fxinit",
                                                               "fs_fxpaint",
                                                               "fs_fxmerge",
                                                               "fs_fxstroke",
                                                               "fs_fxstrokeend",
                                                               "",
                                                               "",
                                                               "fs_mshift",
                                                               "fs_mdilate",
                                                               "fs_mblur",
                                                               "fs_mglow",
                                                               "fs_mfinish",
                                                               "fs_mbevelh",
                                                               "fs_mbevelshade",
                                                               "fs_mstroke",
                                                               "fs_mbeveltex"};
  // The index is not checked, so a kind cast from a number must be below kPassKindCount.
  return names[static_cast<std::size_t>(kind)];
}

// The text form of a kind: its name.
[[nodiscard]] std::string_view pass_kind_name(PassKind kind) noexcept;

// Each flag is a single bit, so flags combine with | and are tested with &: F_MASK | F_TEX is 5.
inline constexpr std::uint32_t F_MASK = 1;
inline constexpr std::uint32_t F_MASK_TEX = 2;
inline constexpr std::uint32_t F_TEX = 4;
inline constexpr std::uint32_t F_GRADIENT = 8;
inline constexpr std::uint32_t F_KNOCKOUT = 16;
inline constexpr std::uint32_t F_NO_LAYER = 32;
inline constexpr std::uint32_t F_VECTOR = 64;
inline constexpr std::uint32_t F_ATOP = 128;
inline constexpr std::uint32_t F_GATE = 256;
inline constexpr std::uint32_t F_REL = 512;
inline constexpr std::uint32_t F_STROKE_OUT = 1024;
inline constexpr std::uint32_t F_FIRST = 2048;
inline constexpr std::uint32_t F_CHANNELS = 4096;
inline constexpr std::uint32_t F_TEXT_GAMMA = 8192;
inline constexpr std::uint32_t F_ADD_DIFF = 16384;
inline constexpr std::uint32_t F_QUANT = 32768;
inline constexpr std::uint32_t F_LAB = 65536;
inline constexpr std::uint32_t F_OUTLINE = 131072;
inline constexpr std::uint32_t F_HDR = 262144;
// Bit 19, the highest in use; the next free value is 1048576.
inline constexpr std::uint32_t F_BLEND_IF = 524288;

} // namespace gpu
