#include "cms/profile.hpp"

#include "be_bytes.hpp"
#include "cms/curve_tag.hpp"
#include "cms/icc_text.hpp"
#include "cms/tag_table.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace cms {

OnceU64::OnceU64(OnceU64 &&other) noexcept
    : ready_(other.ready_.load(std::memory_order_acquire)), value_(other.value_) {}

OnceU64 &OnceU64::operator=(OnceU64 &&other) noexcept {
  value_ = other.value_;
  ready_.store(other.ready_.load(std::memory_order_acquire), std::memory_order_release);
  return *this;
}

std::optional<std::uint64_t> OnceU64::get() const noexcept {
  if (ready_.load(std::memory_order_acquire))
    return value_;
  return std::nullopt;
}

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kMinProfile = 132;
constexpr std::uint32_t kMaxTags = 1024;

template <class T> using Parsed = std::expected<T, IccError>;

std::string four_chars(std::uint32_t sig) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(sig >> 24),
                             static_cast<std::uint8_t>(sig >> 16),
                             static_cast<std::uint8_t>(sig >> 8), static_cast<std::uint8_t>(sig)};
  return decode_utf8_lossy(b);
}

// Absent, or X, Y, Z of an XYZType tag of at least 20 bytes.
Parsed<std::optional<Xyz>> read_xyz(const TagTable &table, std::uint32_t sig) {
  const auto tag = find_tag(table, sig);
  if (!tag)
    return std::unexpected(tag.error());
  if (!*tag)
    return std::nullopt;
  const Bytes t = **tag;
  if (t.size() < 20 || be::u32(t, 0) != signature("XYZ "))
    return std::unexpected(
        IccError::invalid(fmt::format("tag {} is not XYZType", four_chars(sig))));
  return Xyz{be::s15f16(t, 8), be::s15f16(t, 12), be::s15f16(t, 16)};
}

Parsed<std::optional<Matrix3>> read_chad(const TagTable &table) {
  const auto tag = find_tag(table, signature("chad"));
  if (!tag)
    return std::unexpected(tag.error());
  if (!*tag || (*tag)->size() < 44 || be::u32(**tag, 0) != signature("sf32"))
    return std::nullopt;
  Matrix3 m{};
  for (std::size_t k = 0; k < 9; ++k)
    m[k] = be::s15f16(**tag, 8 + 4 * k);
  return m;
}

Parsed<std::optional<ToneCurve>> read_trc(const TagTable &table, std::uint32_t sig) {
  const auto tag = find_tag(table, sig);
  if (!tag)
    return std::unexpected(tag.error());
  if (!*tag)
    return std::nullopt;
  auto parsed = parse_curve(**tag);
  if (!parsed)
    return std::unexpected(parsed.error());
  return std::move(parsed->curve);
}

Parsed<std::string> read_text(const TagTable &table, std::uint32_t sig) {
  const auto tag = find_tag(table, sig);
  if (!tag)
    return std::unexpected(tag.error());
  return *tag ? read_text_tag(**tag) : std::string{};
}

Parsed<TagTable> read_tag_table(Bytes usable) {
  const std::uint32_t count = be::u32(usable, kHeaderSize);
  if (count > kMaxTags)
    return std::unexpected(IccError::invalid(fmt::format("{} tags", count)));
  TagTable table{{}, usable};
  table.entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kMinProfile + 12 * i;
    if (at + 12 > usable.size())
      return std::unexpected(IccError::truncated());
    table.entries.push_back(
        {be::u32(usable, at), be::u32(usable, at + 4), be::u32(usable, at + 8)});
  }
  return table;
}

void read_header(Bytes b, IccProfile &p) {
  p.version_major = b[8];
  p.version_minor = b[9];
  p.profile_class = profile_class_from_signature(be::u32(b, 12));
  p.color_space = color_space_from_signature(be::u32(b, 16));
  p.pcs_is_lab = be::u32(b, 20) == signature("Lab ");
  const std::uint32_t intent = be::u32(b, 64) & 0xFFFFu;
  p.rendering_intent = intent > 3 ? 0 : static_cast<std::uint8_t>(intent);
}

// Colorants and tone curves: each tag is read (so its errors count) even when a sibling is
// absent; the matrix and the RGB triple are kept only when complete.
std::optional<IccError> read_matrix_trc(const TagTable &table, IccProfile &p) {
  std::array<std::optional<Xyz>, 3> colorants;
  const std::array<std::uint32_t, 3> xyz_tags{signature("rXYZ"), signature("gXYZ"),
                                              signature("bXYZ")};
  for (std::size_t k = 0; k < 3; ++k) {
    auto xyz = read_xyz(table, xyz_tags[k]);
    if (!xyz)
      return xyz.error();
    colorants[k] = *xyz;
  }
  if (colorants[0] && colorants[1] && colorants[2]) {
    Matrix3 m{};
    for (std::size_t row = 0; row < 3; ++row)
      for (std::size_t col = 0; col < 3; ++col)
        m[row * 3 + col] = (*colorants[col])[row];
    p.colorant_matrix = m;
  }
  std::array<std::optional<ToneCurve>, 3> trcs;
  const std::array<std::uint32_t, 3> trc_tags{signature("rTRC"), signature("gTRC"),
                                              signature("bTRC")};
  for (std::size_t k = 0; k < 3; ++k) {
    auto trc = read_trc(table, trc_tags[k]);
    if (!trc)
      return trc.error();
    trcs[k] = std::move(*trc);
  }
  if (trcs[0] && trcs[1] && trcs[2])
    p.rgb_trc =
        std::array<ToneCurve, 3>{std::move(*trcs[0]), std::move(*trcs[1]), std::move(*trcs[2])};
  auto gray = read_trc(table, signature("kTRC"));
  if (!gray)
    return gray.error();
  p.gray_trc = std::move(*gray);
  return std::nullopt;
}

std::optional<IccError> read_luts(const TagTable &table, IccProfile &p) {
  const std::array<std::uint32_t, 3> a2b{signature("A2B0"), signature("A2B1"), signature("A2B2")};
  const std::array<std::uint32_t, 3> b2a{signature("B2A0"), signature("B2A1"), signature("B2A2")};
  for (std::size_t k = 0; k < 3; ++k) {
    auto lut = read_lut_tag(table, a2b[k], LutDirection::AToB);
    if (!lut)
      return lut.error();
    p.a2b[k] = std::move(*lut);
  }
  for (std::size_t k = 0; k < 3; ++k) {
    auto lut = read_lut_tag(table, b2a[k], LutDirection::BToA);
    if (!lut)
      return lut.error();
    p.b2a[k] = std::move(*lut);
  }
  return std::nullopt;
}

// Lookup tags must fit the profile's colour spaces; a count of 0 (unknown space) is not checked.
std::optional<IccError> check_lut_channels(Bytes b, const IccProfile &p) {
  const std::size_t device = channel_count(p.color_space);
  const std::size_t pcs = p.profile_class.kind == ProfileClass::Kind::DeviceLink
                              ? channel_count(color_space_from_signature(be::u32(b, 20)))
                              : 3;
  const auto fits = [](std::size_t have, std::size_t want) { return want == 0 || have == want; };
  const auto mismatch = [&](const char *which, const IccLut &lut) {
    return IccError::invalid(fmt::format("{} tag has {}\u2192{} channels for a {} profile", which,
                                         lut.in_channels, lut.out_channels,
                                         debug_text(p.color_space)));
  };
  for (const auto &lut : p.a2b)
    if (lut && !(fits(lut->in_channels, device) && fits(lut->out_channels, pcs)))
      return mismatch("AToB", *lut);
  for (const auto &lut : p.b2a)
    if (lut && !(fits(lut->in_channels, pcs) && fits(lut->out_channels, device)))
      return mismatch("BToA", *lut);
  return std::nullopt;
}

} // namespace

std::expected<IccProfile, IccError> parse_profile(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kMinProfile)
    return std::unexpected(IccError::truncated());
  if (be::u32(bytes, 36) != signature("acsp"))
    return std::unexpected(IccError::not_icc());
  const std::uint32_t declared = be::u32(bytes, 0);
  const std::size_t usable_length =
      declared >= kMinProfile ? std::min<std::size_t>(declared, bytes.size()) : bytes.size();
  const Bytes usable = bytes.first(usable_length);

  IccProfile p;
  read_header(usable, p);
  auto table = read_tag_table(usable);
  if (!table)
    return std::unexpected(table.error());

  auto white = read_xyz(*table, signature("wtpt"));
  if (!white)
    return std::unexpected(white.error());
  p.media_white_point = white->value_or(kD50);
  if (auto black = read_xyz(*table, signature("bkpt")))
    p.media_black_point = *black;
  auto chad = read_chad(*table);
  if (!chad)
    return std::unexpected(chad.error());
  p.chromatic_adaptation = *chad;
  if (auto error = read_matrix_trc(*table, p))
    return std::unexpected(std::move(*error));
  if (auto error = read_luts(*table, p))
    return std::unexpected(std::move(*error));
  auto description = read_text(*table, signature("desc"));
  if (!description)
    return std::unexpected(description.error());
  p.description = std::move(*description);
  auto copyright = read_text(*table, signature("cprt"));
  if (!copyright)
    return std::unexpected(copyright.error());
  p.copyright = std::move(*copyright);
  if (auto error = check_lut_channels(usable, p))
    return std::unexpected(std::move(*error));

  p.icc_bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  return p;
}

} // namespace cms
