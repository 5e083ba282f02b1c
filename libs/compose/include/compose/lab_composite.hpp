#pragma once
// Compositing plain Lab documents in their own values, so adjustment layers act on L, a and b.
// A plan of steps (plain Normal raster layers and adjustments with a Lab form) is built from the
// layer tree or declined; the steps then composite any rectangle to Lab plus alpha. Values are
// stored Lab: L/100, (a + 128)/255, (b + 128)/255. Declining is an answer, not an error: the
// callers fall back to the general path. Plans borrow the document and are dropped after a call;
// compositing different rectangles from one plan may run concurrently.

#include "compose/rgba_image.hpp"
#include "doc/document.hpp"
#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace compose {

// Rewrites one (L', a', b') triple in place; callable from several threads at once.
using LabOperation = std::function<void(float *lab)>;

struct NativeLabStep {
  enum class Kind : std::uint8_t { Pixels, Adjustment };
  Kind kind = Kind::Pixels;
  float opacity = 1;
  const doc::Mask *mask = nullptr;          // an enabled layer mask
  const raster::Surface *surface = nullptr; // pixels steps
  LabOperation operation;                   // adjustment steps
};

// Scratch lists reused between calls of one thread.
struct NativeScratch {
  std::vector<float> coverage;
  std::vector<float> source;
  std::vector<float> run;
};

// Normal, unclipped, no feathered mask, no vector mask, no enabled effect, no excluded channels,
// default blend-if and advanced blending, no video.
[[nodiscard]] bool layer_is_plain(const doc::Layer &layer);
// The conditions a group must meet to be merged into a plan (its blend mode aside).
[[nodiscard]] bool group_is_mergeable(const doc::Layer &group);
// Rows per band of a flatten: about 8 Mi pixels, whole 256-row tiles.
[[nodiscard]] std::int64_t flatten_band_rows(std::int64_t width) noexcept;

[[nodiscard]] std::optional<LabOperation> native_lab_adjustment(const doc::Adjustment &adjustment,
                                                                color::SampleFormat sample);

// Appends the steps of `layers`; false when the document cannot take the native path.
[[nodiscard]] bool plan_native_lab(const std::vector<doc::Layer> &layers,
                                   color::SampleFormat sample, bool allow_adjustments,
                                   std::vector<NativeLabStep> &plan, int depth);

// Width x height pixels of four floats (L', a', b', alpha) into `out`.
void composite_native_lab(const std::vector<NativeLabStep> &steps, const geom::IntRect &rect,
                          std::vector<float> &out, NativeScratch &scratch);

// Display RGB; none unless the document is Lab and its plan holds an adjustment step.
[[nodiscard]] std::optional<RgbaImage> render_native_lab(const doc::Document &document,
                                                         const geom::IntRect &rect,
                                                         std::int64_t rows_per_chunk);

// A Lab surface of `format`; none unless document and format are Lab and the plan succeeds.
[[nodiscard]] std::optional<raster::Surface> flatten_native_lab(const doc::Document &document,
                                                                const geom::IntRect &rect,
                                                                const color::PixelFormat &format,
                                                                bool opaque_white);

} // namespace compose
