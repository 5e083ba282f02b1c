#include "codecs/fits.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace codecs {
namespace {

constexpr std::size_t kCardBytes = 80;
constexpr std::uint64_t kBlockBytes = 2880;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_end(std::string_view s) {
  while (!s.empty() && is_space(s.back()))
    s.remove_suffix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front()))
    s.remove_prefix(1);
  return trim_end(s);
}

CodecError malformed(std::string text) {
  return CodecError::malformed(ImageFormat::Fits, std::move(text));
}

bool is_end_card(std::string_view card) {
  return card.substr(0, 3) == "END" &&
         std::all_of(card.begin() + 3, card.end(), [](char c) { return c == ' '; });
}

// A CONTINUE card: the keyword, two spaces, then a quoted string.
std::optional<std::string> continue_string(const FitsCard &card) {
  if (card.keyword != "CONTINUE" || card.value.kind != FitsValue::Kind::None)
    return std::nullopt;
  std::string_view rest = card.comment;
  if (rest.substr(0, 2) != "  ")
    return std::nullopt;
  FitsValue v = parse_fits_value(rest.substr(2));
  if (v.kind != FitsValue::Kind::Quoted)
    return std::nullopt;
  return v.text;
}

std::optional<std::int64_t> parse_integer_token(std::string_view t) {
  std::string_view digits = t;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
    digits.remove_prefix(1);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  if (t.front() == '+')
    t.remove_prefix(1);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc{} || end != t.data() + t.size())
    return std::nullopt;
  return v;
}

bool checked_mul(std::uint64_t a, std::uint64_t b, std::uint64_t &out) {
  return !__builtin_mul_overflow(a, b, &out);
}

} // namespace

FitsValue parse_fits_value(std::string_view field) {
  while (!field.empty() && is_space(field.front()))
    field.remove_prefix(1);
  if (!field.empty() && field.front() == '\'') {
    std::string text;
    for (std::size_t i = 1; i < field.size(); ++i) {
      if (field[i] == '\'') {
        if (i + 1 < field.size() && field[i + 1] == '\'') {
          text.push_back('\'');
          ++i;
          continue;
        }
        break;
      }
      text.push_back(field[i]);
    }
    return {FitsValue::Kind::Quoted, std::string(trim_end(text))};
  }
  const auto slash = field.find('/');
  return {FitsValue::Kind::Other, std::string(trim(field.substr(0, slash)))};
}

FitsCard parse_fits_card(std::string_view raw) {
  std::string card(raw.substr(0, kCardBytes));
  for (char &c : card)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
      c = '?';
  const std::string_view view = card;
  FitsCard out;
  out.keyword = std::string(trim_end(view.substr(0, 8)));
  if (out.keyword == "HIERARCH") {
    const auto eq = view.find('=', 9);
    if (eq != std::string_view::npos) {
      out.keyword = std::string(trim(view.substr(9, eq - 9)));
      out.value = parse_fits_value(view.substr(eq + 1));
      out.hierarch = true;
      return out;
    }
  }
  if (view.substr(8, 2) == "= ") {
    out.value = parse_fits_value(view.substr(10));
    return out;
  }
  out.comment = std::string(trim_end(view.substr(8)));
  return out;
}

CodecResult<FitsHeader> fits_read_header(Bytes bytes, std::uint64_t offset) {
  FitsHeader header;
  std::uint64_t pos = offset;
  while (pos <= bytes.size() && bytes.size() - pos >= kCardBytes) {
    const std::string_view raw(reinterpret_cast<const char *>(bytes.data() + pos), kCardBytes);
    pos += kCardBytes;
    if (is_end_card(raw)) {
      header.data_offset = (pos + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
      return header;
    }
    FitsCard card = parse_fits_card(raw);
    if (!header.cards.empty()) {
      FitsCard &prev = header.cards.back();
      if (prev.value.kind == FitsValue::Kind::Quoted && prev.value.text.ends_with('&')) {
        if (auto more = continue_string(card)) {
          prev.value.text.pop_back();
          prev.value.text += *more;
          continue;
        }
      }
    }
    header.cards.push_back(std::move(card));
  }
  return fail(malformed("header ends before END"));
}

const FitsCard *fits_find_card(const std::vector<FitsCard> &cards, std::string_view keyword) {
  for (const FitsCard &c : cards)
    if (!c.hierarch && c.keyword == keyword)
      return &c;
  return nullptr;
}

std::optional<double> fits_card_float(const std::vector<FitsCard> &cards,
                                      std::string_view keyword) {
  const FitsCard *card = fits_find_card(cards, keyword);
  if (card == nullptr || card->value.kind != FitsValue::Kind::Other)
    return std::nullopt;
  std::string token = card->value.text;
  std::replace_if(
      token.begin(), token.end(), [](char c) { return c == 'D' || c == 'd'; }, 'E');
  std::string_view t = token;
  if (!t.empty() && t.front() == '+')
    t.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc{} || end != t.data() + t.size() || t.empty() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

std::optional<std::int64_t> fits_card_int(const std::vector<FitsCard> &cards,
                                          std::string_view keyword) {
  const FitsCard *card = fits_find_card(cards, keyword);
  if (card == nullptr || card->value.kind != FitsValue::Kind::Other)
    return std::nullopt;
  if (auto v = parse_integer_token(card->value.text))
    return v;
  const auto f = fits_card_float(cards, keyword);
  if (f && std::trunc(*f) == *f && std::fabs(*f) < 9e15)
    return static_cast<std::int64_t>(*f);
  return std::nullopt;
}

std::optional<std::string> fits_row_order(const std::vector<FitsCard> &cards) {
  const FitsCard *card = fits_find_card(cards, "ROWORDER");
  if (card == nullptr || card->value.kind != FitsValue::Kind::Quoted)
    return std::nullopt;
  return std::string(trim(card->value.text));
}

bool is_naxis_n_keyword(std::string_view keyword) {
  return keyword.size() > 5 && keyword.starts_with("NAXIS") &&
         std::all_of(keyword.begin() + 5, keyword.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

CodecResult<std::vector<std::uint64_t>> fits_axes(const FitsHeader &header) {
  const auto naxis = fits_card_int(header.cards, "NAXIS");
  if (!naxis)
    return fail(malformed("missing NAXIS"));
  if (*naxis < 0 || *naxis >= 1000)
    return fail(malformed(fmt::format("invalid NAXIS {}", *naxis)));
  std::vector<std::uint64_t> axes;
  axes.reserve(static_cast<std::size_t>(*naxis));
  for (std::int64_t n = 1; n <= *naxis; ++n) {
    const auto len = fits_card_int(header.cards, fmt::format("NAXIS{}", n));
    if (!len || *len < 0)
      return fail(malformed(fmt::format("missing or negative NAXIS{}", n)));
    axes.push_back(static_cast<std::uint64_t>(*len));
  }
  return axes;
}

CodecResult<std::uint64_t> fits_data_size(const FitsHeader &header, std::int64_t bitpix) {
  auto axes = fits_axes(header);
  if (!axes)
    return fail(axes.error());
  if (axes->empty())
    return std::uint64_t{0};
  const std::int64_t pcount = fits_card_int(header.cards, "PCOUNT").value_or(0);
  const std::int64_t gcount = fits_card_int(header.cards, "GCOUNT").value_or(1);
  if (pcount < 0)
    return fail(malformed("negative PCOUNT"));
  if (gcount < 0)
    return fail(malformed("negative GCOUNT"));
  std::uint64_t product = 1;
  for (std::uint64_t a : *axes)
    if (!checked_mul(product, a, product))
      return fail(malformed("data size overflows"));
  std::uint64_t total = 0;
  const std::uint64_t sample_bytes =
      static_cast<std::uint64_t>(bitpix < 0 ? -(bitpix / 8) : bitpix / 8);
  if (__builtin_add_overflow(product, static_cast<std::uint64_t>(pcount), &total) ||
      !checked_mul(total, static_cast<std::uint64_t>(gcount), total) ||
      !checked_mul(total, sample_bytes, total))
    return fail(malformed("data size overflows"));
  return total;
}

} // namespace codecs
