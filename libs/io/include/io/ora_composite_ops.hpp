#pragma once
// Blend modes as OpenRaster's "composite-op" names, both ways. Writing knows one name per mode
// (the SVG names where OpenRaster has them, Krita's "krita:" names for the rest, and
// "svg:src-over" for the three modes no reader knows). Reading also takes every Krita blend id
// after the "krita:" prefix, through Krita's own table.

#include "doc/blending.hpp"

#include <string_view>

namespace io {

[[nodiscard]] std::string_view ora_composite_op(doc::BlendMode mode) noexcept;

// XOR and the two Paint.NET modes, which are written as Normal.
[[nodiscard]] bool ora_mode_is_unwritable(doc::BlendMode mode) noexcept;

enum class BlendVerdict : unsigned char { Exact, Approximated, Unsupported };

struct ReadBlend {
  doc::BlendMode mode = doc::BlendMode::Normal;
  BlendVerdict verdict = BlendVerdict::Exact;
};

// Krita's composite-op ids, compared exactly; an unknown id is Normal, unsupported.
[[nodiscard]] ReadBlend krita_blend_mode(std::string_view id) noexcept;

// An OpenRaster composite-op: the SVG names, or "krita:" and a Krita id. Soft Light read from
// "svg:soft-light" counts as approximated.
[[nodiscard]] ReadBlend ora_blend_mode(std::string_view composite_op) noexcept;

} // namespace io
