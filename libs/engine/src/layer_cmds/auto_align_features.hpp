#pragma once
// The feature registration of Auto-Align Layers: corners matched between each layer and the
// reference layer and a plane transform fitted to them robustly, on copies reduced by the whole
// factor that brings the longest side to at most 1200 pixels (pixels whose alpha is at most one
// half take no part). The perspective and auto projections fit a homography, collage a
// similarity, reposition a translation; auto is reported as perspective. The cylindrical and
// spherical projections lay every layer (the reference too) onto the panorama seen from the
// canvas centre and fit a shift there. Placements, the residual error and the focal length
// (the hint in pixels, longest side x focal / 36; without a hint 0 for the plane projections
// and the longest side for the panoramas) are reported at full resolution. With geometric
// correction the fits start a global adjustment that adds one lens coefficient shared by every
// layer (auto_align_lens.hpp); without it nothing of that adjustment runs.

#include "layer_cmds/auto_align_registration.hpp"

#include <optional>

namespace engine {

[[nodiscard]] std::expected<AlignResult, std::string>
align_by_features(const std::vector<const raster::Surface *> &surfaces, std::uint32_t width,
                  std::uint32_t height, std::uint8_t projection, std::size_t reference,
                  bool geometric_correction, std::optional<double> focal_35mm);

} // namespace engine
