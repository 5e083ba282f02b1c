#pragma once
// Colour transforms: the ready-to-apply form of a profile conversion. `transform_new` joins two
// profiles (see connection.hpp), optimises the stage list and prepares the fastest evaluation
// form with its tables:
//   Shaper  input curve tables, an optional matrix and output tables (matrix/TRC conversions);
//   Lookup  one lookup table on a standard grid with 8-bit index tables (lists with a CLUT);
//   Direct  the stage list evaluated per pixel.
// A final inverse curve set becomes 4096-entry output tables on a fourth-root grid. Source
// device white maps exactly onto destination device white where the form allows (not for
// absolute colorimetric). A transform is immutable once built and shared by reference count;
// building never fails once the profiles join.

#include "cms/clut.hpp"
#include "cms/icc_error.hpp"
#include "cms/icc_signature.hpp"
#include "cms/pipeline.hpp"
#include "cms/profile.hpp"
#include "cms/rendering_intent.hpp"
#include "cms/tone_curve.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

namespace cms {

// The flags word: bit 0 black-point compensation, bit 8 exact float evaluation, bits 16-23 the
// rendering intent.
inline constexpr std::uint32_t kFlagBlackPointCompensation = 1u << 0;
inline constexpr std::uint32_t kFlagExactFloat = 1u << 8;
constexpr std::uint32_t intent_flag(std::uint8_t intent) noexcept {
  return static_cast<std::uint32_t>(intent) << 16;
}

inline constexpr std::size_t kInputTableSize = 4097;
inline constexpr std::size_t kOutputTableSize = 4096;

// Offset of the cell of an 8-bit code along one lookup axis, and the fraction inside it.
struct IndexEntry {
  std::uint32_t offset = 0;
  float fraction = 0.0f;
  friend bool operator==(const IndexEntry &, const IndexEntry &) = default;
};

struct ShaperMatrix {
  std::vector<float> coefficients; // rows x cols, row by row
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<float> offsets; // one per row
};

namespace form {

struct Shaper {
  std::vector<std::vector<float>> input_tables_8bit; // per input curve: 256 entries, c/255
  std::vector<std::vector<float>> input_tables;      // per input curve: 4097 entries, j/4096
  std::optional<ShaperMatrix> matrix;
};

struct Lookup {
  Clut table;
};

struct Direct {};

} // namespace form

using EvaluationForm = std::variant<form::Shaper, form::Lookup, form::Direct>;

struct ColorTransform {
  Pipeline pipeline; // optimised; used by Direct and exact float evaluation
  EvaluationForm form;
  std::vector<IndexEntry> index_tables; // 256 per lookup input, empty unless Lookup with >= 2
  std::optional<std::vector<std::vector<float>>> output_tables; // per output, 4096 entries
  std::size_t inputs = 0;
  std::size_t outputs = 0;
  std::uint16_t flags = 0;
  std::uint8_t intent = 0;
};

[[nodiscard]] std::expected<ColorTransform, IccError>
transform_new(const IccProfile &source, const IccProfile &destination, std::uint32_t flags);

ColorTransform transform_from_pipeline(Pipeline pipeline, std::uint32_t flags);

form::Shaper shaper_new(const std::vector<ToneCurve> &curves,
                        const std::optional<stage::Matrix> &matrix);

// Device values of paper or display white, for the spaces that have one.
std::optional<std::vector<float>> device_white(IccColorSpace space);

// One output per node: the CIE 1976 difference of the two pipelines' Lab results.
Clut delta_e_clut_new(std::vector<std::size_t> grid, const Pipeline &first, const Pipeline &second);

} // namespace cms
