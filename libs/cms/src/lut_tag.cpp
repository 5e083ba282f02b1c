#include "cms/lut_tag.hpp"

#include "be_bytes.hpp"
#include "cms/curve_tag.hpp"
#include "cms/icc_signature.hpp"
#include "cms/icc_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace cms {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::unexpected<IccError> truncated() { return std::unexpected(IccError::truncated()); }
std::unexpected<IccError> invalid(std::string text) {
  return std::unexpected(IccError::invalid(std::move(text)));
}

// base^exp, saturating at the largest value.
std::uint64_t saturating_pow(std::uint64_t base, std::size_t exp) noexcept {
  std::uint64_t r = 1;
  for (std::size_t i = 0; i < exp; ++i) {
    if (base != 0 && r > std::numeric_limits<std::uint64_t>::max() / base)
      return std::numeric_limits<std::uint64_t>::max();
    r *= base;
  }
  return r;
}

// `count` samples of `width` bytes (1 or 2) from `at`, converted to 0..1 floats.
std::vector<float> read_samples(Bytes tag, std::size_t at, std::size_t count, std::size_t width) {
  std::vector<float> out(count);
  if (width == 1) {
    for (std::size_t k = 0; k < count; ++k)
      out[k] = static_cast<float>(tag[at + k]) / 255.0f;
  } else {
    for (std::size_t k = 0; k < count; ++k)
      out[k] = static_cast<float>(be::u16(tag, at + 2 * k)) / 65535.0f;
  }
  return out;
}

// `tables` curve tables of `entries` samples each, one after another from `at`.
std::expected<stage::Curves, IccError> read_tables(Bytes tag, std::uint64_t &at, std::size_t tables,
                                                   std::size_t entries, std::size_t width) {
  stage::Curves curves;
  for (std::size_t t = 0; t < tables; ++t) {
    const std::uint64_t end = at + std::uint64_t{entries} * width;
    if (end > tag.size())
      return truncated();
    curves.curves.push_back(
        curve::Table{read_samples(tag, static_cast<std::size_t>(at), entries, width)});
    at = end;
  }
  return curves;
}

bool is_identity3(const std::array<double, 9> &m) noexcept {
  for (std::size_t i = 0; i < 9; ++i)
    if (!(std::fabs(m[i] - (i % 4 == 0 ? 1.0 : 0.0)) <= 1e-6))
      return false;
  return true;
}

std::expected<IccLut, IccError> decode_lut8_16(Bytes tag, bool is_lut16, LutDirection direction) {
  const std::size_t n = tag.size();
  if (n < 11)
    return truncated();
  const std::size_t in = tag[8], out = tag[9], grid = tag[10];
  if (in < 1 || in > 15 || out < 1 || out > 15 || grid < 1)
    return invalid("bad lut dimensions");
  if (n < 48)
    return truncated();
  std::array<double, 9> matrix{};
  for (std::size_t k = 0; k < 9; ++k)
    matrix[k] = be::s15f16(tag, 12 + 4 * k);

  std::size_t in_entries = 256, out_entries = 256, width = 1;
  std::uint64_t at = 48;
  if (is_lut16) {
    if (n < 52)
      return truncated();
    in_entries = be::u16(tag, 48);
    out_entries = be::u16(tag, 50);
    if (in_entries < 2 || in_entries > 4096 || out_entries < 2 || out_entries > 4096)
      return invalid("bad lut16 table size");
    width = 2;
    at = 52;
  }
  auto input_curves = read_tables(tag, at, in, in_entries, width);
  if (!input_curves)
    return std::unexpected(input_curves.error());

  const std::uint64_t nodes = saturating_pow(grid, in);
  const std::uint64_t entries =
      nodes > kMaxClutEntries ? std::numeric_limits<std::uint64_t>::max() : nodes * out;
  if (entries > kMaxClutEntries)
    return invalid("CLUT too large");
  if (at + entries * width > n)
    return truncated();
  std::vector<float> data =
      read_samples(tag, static_cast<std::size_t>(at), static_cast<std::size_t>(entries), width);
  at += entries * width;
  auto output_curves = read_tables(tag, at, out, out_entries, width);
  if (!output_curves)
    return std::unexpected(output_curves.error());

  IccLut lut{{}, in, out, is_lut16 ? LutTagKind::Lut16 : LutTagKind::Lut8};
  if (direction == LutDirection::BToA && in == 3 && !is_identity3(matrix))
    lut.stages.push_back(matrix3x3(matrix));
  lut.stages.push_back(std::move(*input_curves));
  lut.stages.push_back(
      stage::Lut{clut_new(std::vector<std::size_t>(in, grid), out, std::move(data))});
  lut.stages.push_back(std::move(*output_curves));
  return lut;
}

std::expected<stage::Curves, IccError> read_curve_set(Bytes tag, std::uint64_t at,
                                                      std::size_t count) {
  stage::Curves set;
  for (std::size_t k = 0; k < count; ++k) {
    if (at > tag.size())
      return truncated();
    auto parsed = parse_curve(tag.subspan(static_cast<std::size_t>(at)));
    if (!parsed)
      return std::unexpected(parsed.error());
    set.curves.push_back(std::move(parsed->curve));
    at += (parsed->length + 3) / 4 * 4;
  }
  return set;
}

std::expected<stage::Matrix, IccError> read_matrix(Bytes tag, std::uint64_t at) {
  if (at + 48 > tag.size())
    return truncated();
  const auto p = static_cast<std::size_t>(at);
  stage::Matrix m{std::vector<double>(9), std::vector<double>(3), 3, 3};
  for (std::size_t k = 0; k < 9; ++k)
    m.coefficients[k] = be::s15f16(tag, p + 4 * k);
  for (std::size_t k = 0; k < 3; ++k)
    m.offsets[k] = be::s15f16(tag, p + 36 + 4 * k);
  return m;
}

std::expected<stage::Lut, IccError> read_clut(Bytes tag, std::uint64_t at, std::size_t in,
                                              std::size_t out) {
  if (at + 20 > tag.size())
    return truncated();
  const auto p = static_cast<std::size_t>(at);
  std::vector<std::size_t> grid(in);
  // Every factor is at least 1, so capping just above the limit keeps the comparison exact.
  std::uint64_t entries = out;
  for (std::size_t k = 0; k < in; ++k) {
    grid[k] = tag[p + k];
    if (grid[k] == 0)
      return invalid("zero grid points");
    entries = std::min<std::uint64_t>(entries * grid[k], kMaxClutEntries + 1);
  }
  if (entries > kMaxClutEntries)
    return invalid("CLUT too large");
  const std::size_t precision = tag[p + 16];
  if (precision != 1 && precision != 2)
    return invalid(fmt::format("CLUT precision {}", precision));
  const auto count = static_cast<std::size_t>(entries);
  if (at + 20 + std::uint64_t{count} * precision > tag.size())
    return truncated();
  return stage::Lut{clut_new(std::move(grid), out, read_samples(tag, p + 20, count, precision))};
}

struct AbOffsets {
  std::uint32_t b, matrix, m, clut, a;
};

// A -> CLUT -> M -> matrix -> B.
std::expected<std::vector<Stage>, IccError> decode_atob(Bytes tag, std::size_t in, std::size_t out,
                                                        const AbOffsets &off) {
  std::vector<Stage> stages;
  if (off.clut == 0) {
    if (in != out)
      return invalid("lutAtoB without CLUT changes channel count");
  } else {
    if (off.a == 0)
      return invalid("lutAtoB with CLUT but no A curves");
    auto a = read_curve_set(tag, off.a, in);
    if (!a)
      return std::unexpected(a.error());
    stages.push_back(std::move(*a));
    auto clut = read_clut(tag, off.clut, in, out);
    if (!clut)
      return std::unexpected(clut.error());
    stages.push_back(std::move(*clut));
  }
  if (off.matrix != 0) {
    auto m = read_curve_set(tag, off.m, out);
    if (!m)
      return std::unexpected(m.error());
    stages.push_back(std::move(*m));
    auto matrix = read_matrix(tag, off.matrix);
    if (!matrix)
      return std::unexpected(matrix.error());
    stages.push_back(std::move(*matrix));
  }
  if (off.b == 0)
    return invalid("lutAtoB without B curves");
  auto b = read_curve_set(tag, off.b, out);
  if (!b)
    return std::unexpected(b.error());
  stages.push_back(std::move(*b));
  return stages;
}

// B -> matrix -> M -> CLUT -> A.
std::expected<std::vector<Stage>, IccError> decode_btoa(Bytes tag, std::size_t in, std::size_t out,
                                                        const AbOffsets &off) {
  std::vector<Stage> stages;
  if (off.b == 0)
    return invalid("lutBtoA without B curves");
  auto b = read_curve_set(tag, off.b, in);
  if (!b)
    return std::unexpected(b.error());
  stages.push_back(std::move(*b));
  if (off.matrix != 0) {
    auto matrix = read_matrix(tag, off.matrix);
    if (!matrix)
      return std::unexpected(matrix.error());
    stages.push_back(std::move(*matrix));
    auto m = read_curve_set(tag, off.m, in);
    if (!m)
      return std::unexpected(m.error());
    stages.push_back(std::move(*m));
  }
  if (off.clut == 0) {
    if (in != out)
      return invalid("lutBtoA without CLUT changes channel count");
    return stages;
  }
  if (off.a == 0)
    return invalid("lutBtoA with CLUT but no A curves");
  auto clut = read_clut(tag, off.clut, in, out);
  if (!clut)
    return std::unexpected(clut.error());
  stages.push_back(std::move(*clut));
  auto a = read_curve_set(tag, off.a, out);
  if (!a)
    return std::unexpected(a.error());
  stages.push_back(std::move(*a));
  return stages;
}

std::expected<IccLut, IccError> decode_lut_ab(Bytes tag, bool atob) {
  if (tag.size() < 10)
    return truncated();
  const std::size_t in = tag[8], out = tag[9];
  if (in < 1 || in > 15 || out < 1 || out > 15)
    return invalid("bad lutAB dimensions");
  if (tag.size() < 32)
    return truncated();
  const AbOffsets off{be::u32(tag, 12), be::u32(tag, 16), be::u32(tag, 20), be::u32(tag, 24),
                      be::u32(tag, 28)};
  auto stages = atob ? decode_atob(tag, in, out, off) : decode_btoa(tag, in, out, off);
  if (!stages)
    return std::unexpected(stages.error());
  return IccLut{std::move(*stages), in, out, LutTagKind::LutAB};
}

} // namespace

std::expected<IccLut, IccError> decode_lut_tag(std::span<const std::uint8_t> tag,
                                               LutDirection direction) {
  if (tag.size() < 4)
    return truncated();
  const std::uint32_t type = be::u32(tag, 0);
  if (type == signature("mft1") || type == signature("mft2"))
    return decode_lut8_16(tag, type == signature("mft2"), direction);
  if (type == signature("mAB ") || type == signature("mBA "))
    return decode_lut_ab(tag, type == signature("mAB "));
  return std::unexpected(
      IccError::unsupported(fmt::format("LUT type {}", decode_utf8_lossy(tag.first(4)))));
}

std::expected<std::optional<IccLut>, IccError>
read_lut_tag(const TagTable &table, std::uint32_t tag_signature, LutDirection direction) {
  const auto tag = find_tag(table, tag_signature);
  if (!tag)
    return std::unexpected(tag.error());
  if (!*tag)
    return std::nullopt;
  auto lut = decode_lut_tag(**tag, direction);
  if (!lut)
    return std::unexpected(lut.error());
  return std::move(*lut);
}

std::vector<float> u8_table_to_f32(std::span<const std::uint8_t> bytes) {
  std::vector<float> out(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i)
    out[i] = static_cast<float>(bytes[i]) / 255.0f;
  return out;
}

} // namespace cms
