#pragma once
// The registration behind Auto-Align Layers: the participating layers, the projection names,
// the placements the registrations find, the resampling of layers through them and their
// reports.
//
// The intensity registration finds whole-pixel translations (algo's estimate_translation
// against the reference layer, on luminance with alpha above one half); the feature
// registration (auto_align_features.hpp) finds projective placements. A placement's matrix maps
// layer positions, taken relative to its origin, in continuous pixel coordinates (pixel centres
// at half integers) to where they land on the canvas.

#include "engine/engine_error.hpp"

#include "raster/surface.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doc {
struct Document;
}

namespace engine {
struct DocumentEntry;

// Codes 0 auto ... 5 reposition, exact and case-sensitive.
std::optional<std::uint8_t> parse_projection(std::string_view name) noexcept;
std::string_view projection_layout_name(std::uint8_t code) noexcept;
std::string_view projection_model_name(std::uint8_t code) noexcept;

// The selected pixel layers in document order, bottom first.
std::vector<std::uint64_t> participating_layers(const DocumentEntry &entry);

inline constexpr std::uint8_t placement_planar = 0;
inline constexpr std::uint8_t placement_lost = 255;

// Kinds 2 and 3 lay the layer onto a cylindrical or spherical panorama seen from the origin (the
// optical centre) with `focal`; their matrix is the translation on the panorama.
inline constexpr std::uint8_t placement_cylindrical = 2;
inline constexpr std::uint8_t placement_spherical = 3;

// A non-zero `lens` moves a layer position p, taken relative to the origin (the optical
// centre), along its radius to p (1 + lens |p|^2 / focal^2) before the matrix or the panorama
// places it.
struct Placement {
  std::uint8_t kind = placement_planar;
  double ox = 0, oy = 0;
  double lens = 0;
  std::array<double, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1}; // row-major, relative to the origin
  double focal = 0; // pixels; panorama kinds and a lens term only
};

struct AlignResult {
  std::vector<std::optional<Placement>> placements;
  struct Match {
    std::size_t i = 0, j = 0;
    std::uint64_t count = 0;
  };
  std::vector<Match> matches;
  double focal = 0;
  double rms = 0;
  double radial_k = 0; // the lens coefficient every placement shares; 0 without correction
  std::uint8_t layout = 0;
};

// Every surface against the one at `reference`; the reason text on failure.
[[nodiscard]] std::expected<AlignResult, std::string>
align_by_intensity(const std::vector<const raster::Surface *> &surfaces, std::uint32_t width,
                   std::uint32_t height, std::uint8_t projection, std::size_t reference);

// The pixel surface of each layer, or NoSuchLayer for the first without one.
[[nodiscard]] EngineResult<std::vector<const raster::Surface *>>
layer_pixel_surfaces(const doc::Document &document, const std::vector<std::uint64_t> &ids);

struct WarpedLayer {
  std::uint64_t layer = 0;
  raster::Surface pixels;
  std::optional<raster::Surface> mask; // none without a layer mask
};

// Interpolation codes of the resampling: 0 nearest neighbour, 1 bilinear, 2 bicubic.
inline constexpr std::uint8_t interpolation_bilinear = 1;

// The surface's pixels within `region` resampled through the placement, moved further by the
// offset; "not enough memory for this operation ({}); the document was not changed" when the
// result cannot be had.
[[nodiscard]] EngineResult<raster::Surface> resample_by_placement(const raster::Surface &surface,
                                                                  const geom::IntRect &region,
                                                                  const Placement &placement,
                                                                  double offset_x, double offset_y,
                                                                  std::uint8_t interpolation);

// Each moved index's layer (with `interpolation`) and mask (bilinearly) resampled through its
// placement over their painted bounds; a surface with nothing painted is copied unchanged.
[[nodiscard]] EngineResult<std::vector<WarpedLayer>>
apply_auto_align_placements(const doc::Document &document, const std::vector<std::size_t> &indices,
                            const std::vector<std::uint64_t> &ids, const AlignResult &result,
                            std::uint8_t interpolation);

// {"layer", "model", "matches", "matrix"} per index with a placement.
nlohmann::json auto_align_layer_reports(const std::vector<std::size_t> &indices,
                                        const std::vector<std::uint64_t> &ids,
                                        const AlignResult &result, std::string_view model,
                                        const std::vector<std::uint64_t> &match_totals);

} // namespace engine
