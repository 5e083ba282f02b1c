#pragma once
// Texts of the generated catalogue entries and the signature pieces several entries share, so
// that each shared parameter group is described in the same words everywhere.

#include <array>
#include <span>
#include <string_view>

namespace engine::catalogue_pieces {

struct AdjustmentKind {
  std::string_view kind;
  std::string_view title;
  std::string_view params;
};

struct PathEdit {
  std::string_view id;
  std::string_view title;
  std::string_view own_piece;
};

// A signature made of pieces joined without separators.
struct Composition {
  std::string_view id;
  std::array<std::string_view, 8> parts; // unused ones stay empty
};

extern const std::array<AdjustmentKind, 16> adjustment_kinds;
extern const std::string_view adjustment_layer_path;
extern const std::string_view path_edit_shared;
extern const std::array<PathEdit, 6> path_edits;

extern const std::string_view swatch;
extern const std::string_view swatch_colour;
extern const std::string_view fill;
extern const std::string_view stroke;
extern const std::string_view path_format;
extern const std::string_view gradient_stops;
extern const std::string_view text_style;

std::span<const Composition> compositions() noexcept;

} // namespace engine::catalogue_pieces
