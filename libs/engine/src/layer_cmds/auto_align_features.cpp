#include "layer_cmds/auto_align_features.hpp"

#include "layer_cmds/auto_align_lens.hpp"

#include "algo/feature_points.hpp"
#include "algo/panorama_projection.hpp"
#include "algo/surface_copies.hpp"
#include "algo/transform_fit.hpp"
#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr std::uint32_t reduced_side = 1200;
// Pixels of the reduced image within which a match counts as agreeing with a fit.
constexpr double agreement = 1.5;
constexpr std::size_t min_agreeing = 10;

std::uint32_t reduction_factor(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t longest = std::max(width, height);
  return std::max<std::uint32_t>(1, (longest + reduced_side - 1) / reduced_side);
}

// The canvas's luminance averaged over f x f boxes; a box counts when every pixel in it has
// alpha above one half.
algo::LumaImage reduced_luma(const raster::Surface &surface, std::uint32_t width,
                             std::uint32_t height, std::uint32_t f) {
  algo::LumaImage image;
  image.width = (width + f - 1) / f;
  image.height = (height + f - 1) / f;
  image.luma.assign(std::size_t(image.width) * image.height, 0.0f);
  image.weight.assign(image.luma.size(), 0.0f);
  (void)base::parallel_bands(0, image.height, 4, [&](std::int64_t r0, std::int64_t r1) {
    for (auto r = std::uint32_t(r0); r < std::uint32_t(r1); ++r) {
      const auto y0 = std::int32_t(r * f), y1 = std::int32_t(std::min(height, (r + 1) * f));
      const std::vector<float> rgba =
          algo::surface_rgba_region(surface, {0, y0, std::int32_t(width), y1});
      for (std::uint32_t c = 0; c < image.width; ++c) {
        float sum = 0;
        bool all = true;
        std::uint32_t count = 0;
        for (std::int32_t y = 0; y < y1 - y0; ++y)
          for (std::uint32_t x = c * f; x < std::min(width, (c + 1) * f); ++x, ++count) {
            const float *p = &rgba[(std::size_t(y) * width + x) * 4];
            sum += 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
            all = all && p[3] > 0.5f;
          }
        const std::size_t at = std::size_t(r) * image.width + c;
        image.luma[at] = count ? sum / float(count) : 0.0f;
        image.weight[at] = all ? 1.0f : 0.0f;
      }
    }
  });
  return image;
}

algo::TransformModel model_of(std::uint8_t projection) {
  if (projection == 4)
    return algo::TransformModel::Similarity;
  if (projection == 5)
    return algo::TransformModel::Translation;
  return algo::TransformModel::Homography;
}

// A matrix of the reduced images as one of the full-size canvas: S M S^-1 with S = diag(f, f, 1).
algo::Matrix3 at_full_size(algo::Matrix3 m, double f) {
  m[2] *= f, m[5] *= f;
  m[6] /= f, m[7] /= f;
  return m;
}

// A placement that folds the canvas through infinity or shrinks or grows it more than four
// times is a fit to chance matches, not a view of the same scene; resampling through it could
// also ask for a result far larger than the document.
bool plausible(const algo::Matrix3 &m, std::uint32_t width, std::uint32_t height) {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const auto &[cx, cy] : {std::pair{0.0, 0.0},
                               {double(width), 0.0},
                               {0.0, double(height)},
                               {double(width), double(height)}}) {
    const double w = m[6] * cx + m[7] * cy + m[8];
    if (!(w > 1e-9))
      return false;
    const double x = (m[0] * cx + m[1] * cy + m[2]) / w, y = (m[3] * cx + m[4] * cy + m[5]) / w;
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  const double ratio = (x1 - x0) * (y1 - y0) / (double(width) * double(height));
  return std::isfinite(ratio) && ratio >= 0.25 && ratio <= 4;
}

// The start of the lens adjustment: a second fit with the wider tolerance of a layout fit,
// which keeps the matches far from the centre that an uncorrected lens moves most, when it
// agrees with at least as many matches as the first.
AlignPairFit lens_start(std::size_t layer, const std::vector<algo::PointPair> &pairs,
                        algo::TransformModel model, const algo::RobustFit &first,
                        std::uint32_t reduced_longest) {
  const double tolerance = std::clamp(reduced_longest / 250.0, 2.0, 5.0);
  auto wide = algo::ransac_transform(pairs, model, tolerance, min_agreeing, 600);
  const algo::RobustFit &fit = wide && wide->inliers.size() >= first.inliers.size() ? *wide : first;
  AlignPairFit start{layer, fit.matrix, {}};
  for (const std::size_t k : fit.inliers)
    start.inliers.push_back(pairs[k]);
  return start;
}

} // namespace

std::expected<AlignResult, std::string>
align_by_features(const std::vector<const raster::Surface *> &surfaces, std::uint32_t width,
                  std::uint32_t height, std::uint8_t projection, std::size_t reference,
                  bool geometric_correction, std::optional<double> focal_35mm) {
  if (reference >= surfaces.size())
    return std::unexpected(std::string("no layers to align"));
  const std::uint32_t f = reduction_factor(width, height);
  const bool panorama = projection == placement_cylindrical || projection == placement_spherical;
  const double longest = double(std::max(width, height));
  // Without a hint, a normal lens: the 35 mm equivalent focal length equals the film's 36 mm.
  const double focal = longest * focal_35mm.value_or(36.0) / 36.0;
  const auto kind = projection == placement_cylindrical ? algo::PanoramaKind::Cylindrical
                                                        : algo::PanoramaKind::Spherical;
  const auto features = [&](std::size_t i) {
    algo::LumaImage image = reduced_luma(*surfaces[i], width, height, f);
    if (panorama)
      image = algo::project_luma(image, kind, focal / f);
    return algo::detect_features(image);
  };
  const std::vector<algo::FeaturePoint> fixed = features(reference);
  AlignResult result;
  result.layout = projection == 0 ? 1 : projection;
  result.placements.resize(surfaces.size());
  Placement fixed_placement;
  if (panorama) {
    fixed_placement.kind = projection;
    fixed_placement.ox = width / 2.0, fixed_placement.oy = height / 2.0;
    fixed_placement.focal = focal;
  }
  result.placements[reference] = fixed_placement;
  // On the panorama the layers of a turning camera differ by a shift alone.
  const algo::TransformModel model =
      panorama ? algo::TransformModel::Translation : model_of(projection);
  double squares = 0;
  std::uint64_t agreeing = 0;
  std::vector<AlignPairFit> fits;
  for (std::size_t i = 0; i < surfaces.size(); ++i) {
    if (i == reference)
      continue;
    const std::vector<algo::FeaturePoint> moving = features(i);
    std::vector<algo::PointPair> pairs;
    for (const algo::FeatureMatch &m : algo::match_features(moving, fixed))
      pairs.push_back(
          {moving[m.moving].x, moving[m.moving].y, fixed[m.reference].x, fixed[m.reference].y});
    const auto fit = algo::ransac_transform(pairs, model, agreement, min_agreeing);
    if (!fit)
      continue;
    Placement placement = fixed_placement;
    placement.matrix = at_full_size(fit->matrix, f);
    if (!panorama && !plausible(placement.matrix, width, height))
      continue;
    result.placements[i] = placement;
    result.matches.push_back({std::min(i, reference), std::max(i, reference), fit->inliers.size()});
    squares += fit->rms * fit->rms * double(f) * double(f) * double(fit->inliers.size());
    agreeing += fit->inliers.size();
    if (geometric_correction)
      fits.push_back(lens_start(i, pairs, model, *fit, std::max(width, height) / f));
  }
  if (result.matches.empty())
    return std::unexpected(
        std::string("Auto-Align couldn't find enough matching detail between the layers"));
  result.rms = std::sqrt(squares / double(agreeing));
  if (focal_35mm || panorama)
    result.focal = focal;
  if (geometric_correction) {
    const LensAdjustInput lens{
        (width + f - 1) / f, (height + f - 1) / f, f, projection, reference, focal, model};
    adjust_with_lens(fits, lens, result);
  }
  return result;
}

} // namespace engine
