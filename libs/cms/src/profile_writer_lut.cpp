// Curve and lookup tags of the profile writer: curv/para, lut8/lut16 and lutAtoB/lutBtoA.

#include "profile_writer_lut.hpp"
#include "profile_writer_encoding.hpp"

#include <algorithm>
#include <variant>

namespace cms {
namespace {

using namespace be_out;

constexpr std::size_t kMaxLut16Entries = 4096;

const stage::Curves *as_curves(const Stage &s) { return std::get_if<stage::Curves>(&s); }
const stage::Lut *as_clut(const Stage &s) { return std::get_if<stage::Lut>(&s); }
const stage::Matrix *as_matrix(const Stage &s) { return std::get_if<stage::Matrix>(&s); }

bool is_3x3(const stage::Matrix *m) {
  return m && m->rows == 3 && m->cols == 3 && m->coefficients.size() >= 9;
}

// The natural table length of a curve in a lut16 tag.
std::size_t natural_length(const ToneCurve &curve) {
  return std::visit(
      [](const auto &c) -> std::size_t {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, curve::Table>)
          return c.values.size();
        else if constexpr (std::is_same_v<T, curve::Identity>)
          return 2;
        else
          return 1024;
      },
      curve);
}

std::size_t lut16_table_length(const stage::Curves &curves) {
  std::size_t n = 2;
  for (const ToneCurve &c : curves.curves)
    n = std::max(n, natural_length(c));
  return std::min(n, kMaxLut16Entries);
}

std::vector<float> table_values(const ToneCurve &curve, std::size_t n) {
  if (const auto *t = std::get_if<curve::Table>(&curve); t && t->values.size() == n)
    return t->values;
  return curve_sample(curve, n);
}

void write_tables(IccBytes &out, const stage::Curves &curves, std::size_t n, bool sixteen_bit) {
  for (const ToneCurve &c : curves.curves)
    for (float v : table_values(c, n)) {
      if (sixteen_bit)
        u16(out, sample16(v));
      else
        u8(out, sample8(v));
    }
}

// The CLUT has a uniform grid that a one-byte point count can hold.
std::optional<std::size_t> uniform_grid(const Clut &clut) {
  if (clut.grid.empty() || clut.grid[0] > 255)
    return std::nullopt;
  if (!std::ranges::all_of(clut.grid, [&](std::size_t g) { return g == clut.grid[0]; }))
    return std::nullopt;
  return clut.grid[0];
}

void write_matrix_elements(IccBytes &out, const stage::Matrix &m) {
  for (std::size_t i = 0; i < 9; ++i)
    s15(out, m.coefficients[i]);
}

// The elements of a lutAtoB/lutBtoA tag, each optional.
struct AbElements {
  const stage::Curves *b = nullptr;
  const stage::Matrix *matrix = nullptr;
  const stage::Curves *m = nullptr;
  const stage::Lut *clut = nullptr;
  const stage::Curves *a = nullptr;
};

std::optional<AbElements> match_atob(std::span<const Stage> stages) {
  AbElements e;
  std::span<const Stage> rest = stages;
  if (stages.size() >= 2 && as_curves(stages[0]) && as_clut(stages[1])) {
    e.a = as_curves(stages[0]);
    e.clut = as_clut(stages[1]);
    rest = stages.subspan(2);
  }
  if (rest.size() == 1 && as_curves(rest[0])) {
    e.b = as_curves(rest[0]);
    return e;
  }
  if (rest.size() == 3 && as_curves(rest[0]) && is_3x3(as_matrix(rest[1])) && as_curves(rest[2])) {
    e.m = as_curves(rest[0]);
    e.matrix = as_matrix(rest[1]);
    e.b = as_curves(rest[2]);
    return e;
  }
  return std::nullopt;
}

std::optional<AbElements> match_btoa(std::span<const Stage> stages) {
  AbElements e;
  std::size_t i = 0;
  if (stages.empty() || !(e.b = as_curves(stages[i++])))
    return std::nullopt;
  if (i + 1 < stages.size() && is_3x3(as_matrix(stages[i])) && as_curves(stages[i + 1])) {
    e.matrix = as_matrix(stages[i]);
    e.m = as_curves(stages[i + 1]);
    i += 2;
  }
  if (i + 1 < stages.size() && as_clut(stages[i]) && as_curves(stages[i + 1])) {
    e.clut = as_clut(stages[i]);
    e.a = as_curves(stages[i + 1]);
    i += 2;
  }
  if (i != stages.size())
    return std::nullopt;
  return e;
}

std::optional<IccBytes> write_ab_tag(const IccLut &lut, const AbElements &e,
                                     LutDirection direction) {
  if (e.clut && (e.clut->table.grid.size() > 16 ||
                 std::ranges::any_of(e.clut->table.grid, [](std::size_t g) { return g > 255; })))
    return std::nullopt;
  IccBytes tag;
  u32(tag, direction == LutDirection::AToB ? signature("mAB ") : signature("mBA "));
  zeros(tag, 4);
  u8(tag, static_cast<std::uint8_t>(lut.in_channels));
  u8(tag, static_cast<std::uint8_t>(lut.out_channels));
  zeros(tag, 2);
  const std::size_t offsets_at = tag.size();
  zeros(tag, 20);
  auto mark = [&](int element) {
    put_u32(tag, offsets_at + 4 * element, static_cast<std::uint32_t>(tag.size()));
  };
  mark(0);
  write_curve_set(tag, e.b->curves);
  if (e.matrix) {
    mark(1);
    write_matrix_elements(tag, *e.matrix);
    for (std::size_t r = 0; r < 3; ++r)
      s15(tag, r < e.matrix->offsets.size() ? e.matrix->offsets[r] : 0.0);
  }
  if (e.m) {
    mark(2);
    write_curve_set(tag, e.m->curves);
  }
  if (e.clut) {
    mark(3);
    const Clut &clut = e.clut->table;
    for (std::size_t d = 0; d < 16; ++d)
      u8(tag, d < clut.grid.size() ? static_cast<std::uint8_t>(clut.grid[d]) : 0);
    u8(tag, 2);
    zeros(tag, 3);
    for (float v : clut.data)
      u16(tag, sample16(v));
    pad4(tag);
  }
  if (e.a) {
    mark(4);
    write_curve_set(tag, e.a->curves);
  }
  return tag;
}

} // namespace

IccBytes write_curve_tag(const ToneCurve &curve) {
  IccBytes tag;
  std::visit(
      [&](const auto &c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, curve::Identity>) {
          u32(tag, signature("curv"));
          zeros(tag, 4);
          u32(tag, 0);
        } else if constexpr (std::is_same_v<T, curve::Table>) {
          u32(tag, signature("curv"));
          zeros(tag, 4);
          u32(tag, static_cast<std::uint32_t>(c.values.size()));
          for (float v : c.values)
            u16(tag, sample16(v));
        } else {
          std::uint16_t type = 0;
          if constexpr (std::is_same_v<T, curve::Parametric>)
            type = c.function_type;
          u32(tag, signature("para"));
          zeros(tag, 4);
          u16(tag, type);
          zeros(tag, 2);
          if constexpr (std::is_same_v<T, curve::Gamma>) {
            s15(tag, c.gamma);
          } else {
            constexpr std::size_t kCounts[4] = {1, 3, 4, 5};
            const std::size_t count = type < 4 ? kCounts[type] : 7;
            for (std::size_t i = 0; i < count; ++i)
              s15(tag, c.params[i]);
          }
        }
      },
      curve);
  return tag;
}

void write_curve_set(IccBytes &tag, std::span<const ToneCurve> curves) {
  for (const ToneCurve &c : curves) {
    const IccBytes bytes = write_curve_tag(c);
    tag.insert(tag.end(), bytes.begin(), bytes.end());
    pad4(tag);
  }
}

std::optional<IccBytes> write_lut_tag(std::span<const Stage> stages, bool sixteen_bit) {
  const stage::Matrix *matrix = nullptr;
  if (stages.size() == 4) {
    matrix = as_matrix(stages[0]);
    if (!is_3x3(matrix))
      return std::nullopt;
    stages = stages.subspan(1);
  }
  if (stages.size() != 3)
    return std::nullopt;
  const stage::Curves *input = as_curves(stages[0]);
  const stage::Lut *clut = as_clut(stages[1]);
  const stage::Curves *output = as_curves(stages[2]);
  if (!input || !clut || !output)
    return std::nullopt;
  const std::optional<std::size_t> grid = uniform_grid(clut->table);
  // One table per CLUT input and output; other counts would misalign every later table.
  if (!grid || input->curves.size() != clut->table.inputs ||
      output->curves.size() != clut->table.outputs || clut->table.inputs > 255 ||
      clut->table.outputs > 255)
    return std::nullopt;

  IccBytes tag;
  u32(tag, sixteen_bit ? signature("mft2") : signature("mft1"));
  zeros(tag, 4);
  u8(tag, static_cast<std::uint8_t>(clut->table.inputs));
  u8(tag, static_cast<std::uint8_t>(clut->table.outputs));
  u8(tag, static_cast<std::uint8_t>(*grid));
  u8(tag, 0);
  if (matrix) {
    write_matrix_elements(tag, *matrix);
  } else {
    for (double v : {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0})
      s15(tag, v);
  }
  const std::size_t in_length = sixteen_bit ? lut16_table_length(*input) : 256;
  const std::size_t out_length = sixteen_bit ? lut16_table_length(*output) : 256;
  if (sixteen_bit) {
    u16(tag, static_cast<std::uint16_t>(in_length));
    u16(tag, static_cast<std::uint16_t>(out_length));
  }
  write_tables(tag, *input, in_length, sixteen_bit);
  for (float v : clut->table.data) {
    if (sixteen_bit)
      u16(tag, sample16(v));
    else
      u8(tag, sample8(v));
  }
  write_tables(tag, *output, out_length, sixteen_bit);
  return tag;
}

std::optional<IccBytes> write_lut_slot(const IccLut &lut, LutDirection direction) {
  switch (lut.kind) {
  case LutTagKind::Lut16:
    return write_lut_tag(lut.stages, true);
  case LutTagKind::Lut8:
    return write_lut_tag(lut.stages, false);
  case LutTagKind::LutAB:
    break;
  }
  const auto elements =
      direction == LutDirection::AToB ? match_atob(lut.stages) : match_btoa(lut.stages);
  if (!elements)
    return std::nullopt;
  return write_ab_tag(lut, *elements, direction);
}

} // namespace cms
