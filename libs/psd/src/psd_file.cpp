/*
 * Translates colour mode codes and four-byte blend keys to enum kinds and back with two constant
 * tables. The mode table is searched row by row, while the blend table is indexed by the kind
 * itself. Reading an unrecognised code or key keeps the raw value beside the catch-all kind, so
 * nothing is lost.
 */
#include "psd/psd_file.hpp"

#include <fmt/format.h>

namespace psd {
namespace {

struct ModeRow {
  PsdColorMode::Kind kind;
  std::uint16_t code;
  const char *name;
};

// Lookups compare fields, so the row order is free. Codes without a row, such as 5 and 6, become
// Unknown.
constexpr ModeRow kModes[] = {
    {PsdColorMode::Kind::Bitmap, 0, "Bitmap"},
    {PsdColorMode::Kind::Grayscale, 1, "Grayscale"},
    {PsdColorMode::Kind::Indexed, 2, "Indexed"},
    {PsdColorMode::Kind::Rgb, 3, "Rgb"},
    {PsdColorMode::Kind::Cmyk, 4, "Cmyk"},
    {PsdColorMode::Kind::Multichannel, 7, "Multichannel"},
    {PsdColorMode::Kind::Duotone, 8, "Duotone"},
    {PsdColorMode::Kind::Lab, 9, "Lab"},
};

// In the order of PsdBlendMode::Kind.
constexpr const char *kBlendKeys[] = {"pass", "norm", "diss", "dark", "mul ", "idiv", "lbrn",
                                      "dkCl", "lite", "scrn", "div ", "lddg", "lgCl", "over",
                                      "sLit", "hLit", "vLit", "lLit", "pLit", "hMix", "diff",
                                      "smud", "fsub", "fdiv", "hue ", "sat ", "colr", "lum "};

// Needs at least four characters; trailing spaces, as in "mul ", are part of the key.
FourCC key_bytes(const char *text) {
  return {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
          static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3])};
}

} // namespace

PsdColorMode PsdColorMode::from_code(std::uint16_t code) noexcept {
  for (const ModeRow &row : kModes)
    if (row.code == code)
      return {row.kind, code};
  return {Kind::Unknown, code};
}

PsdColorMode PsdColorMode::of(Kind kind) noexcept {
  for (const ModeRow &row : kModes)
    if (row.kind == kind)
      return {kind, row.code};
  // Unknown has no row to take a code from. Code 5 has no row either, so from_code turns it back
  // into Unknown.
  return {Kind::Unknown, 5};
}

std::string PsdColorMode::name() const {
  for (const ModeRow &row : kModes)
    if (row.kind == kind)
      return row.name;
  return fmt::format("Unknown({})", code);
}

PsdBlendMode PsdBlendMode::from_key(const FourCC &key) noexcept {
  for (std::size_t i = 0; i < std::size(kBlendKeys); ++i)
    if (key_bytes(kBlendKeys[i]) == key)
      return {static_cast<Kind>(i), key};
  return {Kind::Other, key};
}

PsdBlendMode PsdBlendMode::of(Kind kind) noexcept {
  const auto index = static_cast<std::size_t>(kind);
  // A kind beyond the table has no key of its own, so both kind and key fall back to normal
  // blending.
  if (index >= std::size(kBlendKeys))
    return {Kind::Normal, key_bytes("norm")};
  return {kind, key_bytes(kBlendKeys[index])};
}

} // namespace psd
