/*
 * Maps a filter kind to the routine that renders one tile of it, by visiting the kind with a set
 * of overloads that share the source, the tile and the context. Each overload unpacks its kind's
 * parameters and passes on only the parts of the context its routine takes. A kind without an
 * overload of its own lands in the generic template and yields an empty vector, which the tiled
 * executor treats as a failed run.
 */
#include "algo/filter_dispatch.hpp"

#include "algo/blur_gallery.hpp"
#include "algo/denoise.hpp"
#include "algo/lens_blur.hpp"
#include "algo/motion_blur.hpp"
#include "algo/noise.hpp"
#include "algo/plain_blurs.hpp"
#include "algo/radial_blur.hpp"
#include "algo/shape_blur.hpp"
#include "algo/sharpen.hpp"
#include "algo/smart_blur.hpp"
#include "algo/surface_blur.hpp"

namespace algo {
namespace {

// Holds references only, so it must not outlive the call that builds it; dispatch_filter creates
// it as a temporary for a single visit. A specific overload wins over the template at the end, so
// a newly added kind still compiles without an arm and simply returns no samples.
struct Arms {
  const FloatImage &source;
  const geom::IntRect &tile;
  const FilterContext &context;

  std::vector<float> operator()(const kinds::GaussianBlur &k) const {
    return gaussian_blur(source, tile, context.has_alpha, k.radius);
  }
  std::vector<float> operator()(const kinds::BoxBlur &k) const {
    return box_blur(source, tile, context.has_alpha, k.radius);
  }
  std::vector<float> operator()(const kinds::MotionBlur &k) const {
    return motion_blur(source, tile, context.has_alpha, k.angle, k.distance);
  }
  // In a tiled run this is the fallback for when no radial plan was built or the plan could not
  // render the tile.
  std::vector<float> operator()(const kinds::RadialBlur &k) const {
    return radial_blur(source, tile, context, radial_params(k));
  }
  std::vector<float> operator()(const kinds::SurfaceBlur &k) const {
    return surface_blur(source, tile, context.has_alpha, k.radius, k.threshold);
  }
  std::vector<float> operator()(const kinds::ReduceNoise &k) const {
    return reduce_noise(source, tile, context.mode, context.has_alpha, k);
  }
  std::vector<float> operator()(const kinds::LensBlur &k) const {
    return lens_blur(source, tile, context.mode, context.has_alpha, k);
  }
  std::vector<float> operator()(const kinds::ShapeBlur &k) const {
    return shape_blur_arm(source, tile, context.has_alpha, k.radius, k.shape);
  }
  std::vector<float> operator()(const kinds::SmartBlur &k) const {
    return smart_blur(source, tile, context.mode, context.has_alpha, k.radius, k.threshold,
                      k.quality, k.mode);
  }
  // Tiled runs do not come through here: tile_result handles this kind first, with a form that can
  // be cancelled.
  std::vector<float> operator()(const kinds::UnsharpMask &k) const {
    return unsharp_mask(source, tile, context.has_alpha, k.amount, k.radius, k.threshold);
  }
  std::vector<float> operator()(const kinds::SmartSharpen &k) const {
    return smart_sharpen(source, tile, context.has_alpha, k.amount, k.radius, k.reduceNoise);
  }
  std::vector<float> operator()(const kinds::HighPass &k) const {
    return high_pass(source, tile, context.has_alpha, k.radius);
  }
  // Only distribution code 1 sets the flag; every other value is passed as false.
  std::vector<float> operator()(const kinds::AddNoise &k) const {
    return add_noise(source, tile, context.has_alpha, k.amount, k.distribution == 1,
                     k.monochromatic, k.seed);
  }
  // Shares one routine with Dust & Scratches; the false flag and zero threshold take the place of
  // the settings Median lacks.
  std::vector<float> operator()(const kinds::Median &k) const {
    return median_dust_scratches(source, tile, k.radius, false, 0.0f);
  }
  std::vector<float> operator()(const kinds::DustAndScratches &k) const {
    return median_dust_scratches(source, tile, k.radius, true, k.threshold);
  }
  std::vector<float> operator()(const kinds::TiltShift &k) const {
    return tilt_shift_blur(source, tile, context, k);
  }
  std::vector<float> operator()(const kinds::IrisBlur &k) const {
    return iris_blur(source, tile, context, k.pins);
  }
  std::vector<float> operator()(const kinds::FieldBlur &k) const {
    return field_blur(source, tile, context, k.pins);
  }
  std::vector<float> operator()(const kinds::SpinBlur &k) const {
    return spin_blur(source, tile, context, k.pins);
  }
  std::vector<float> operator()(const kinds::PathBlur &k) const {
    return path_blur(source, tile, context, k.paths);
  }
  template <class K> std::vector<float> operator()(const K &) const { return {}; }
};

} // namespace

std::vector<float> dispatch_filter(const FilterKind &kind, const FloatImage &source,
                                   const geom::IntRect &tile, const FilterContext &context) {
  return std::visit(Arms{source, tile, context}, kind);
}

} // namespace algo
