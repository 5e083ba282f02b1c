#include "codecs/fits.hpp"
#include "codecs/save.hpp"

#include "writer_support.hpp"

#include "base/ascii.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

namespace codecs {
namespace {

constexpr std::size_t kCard = 80;
constexpr std::size_t kBlock = 2880;

std::string printable(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
      c = '?';
  return out;
}

std::string trim_end(std::string s) {
  while (!s.empty() && s.back() == ' ')
    s.pop_back();
  return s;
}

std::string padded(std::string s, std::size_t n) {
  if (s.size() < n)
    s.resize(n, ' ');
  return s;
}

std::string doubled_quotes(std::string_view s) {
  std::string out;
  for (char c : s) {
    out.push_back(c);
    if (c == '\'')
      out.push_back('\'');
  }
  return out;
}

bool is_structural(std::string_view k) {
  static constexpr std::string_view kKeys[] = {
      "END",     "NAXIS",   "BZERO",    "BLANK",    "SIMPLE",  "BITPIX",
      "EXTEND",  "BSCALE",  "PCOUNT",   "GCOUNT",   "ZIMAGE",  "DATASUM",
      "DATAMIN", "DATAMAX", "XTENSION", "ROWORDER", "CHECKSUM"};
  return is_naxis_n_keyword(k) ||
         std::find(std::begin(kKeys), std::end(kKeys), k) != std::end(kKeys);
}

class CardWriter {
public:
  void push(std::string card) {
    card = padded(printable(card).substr(0, kCard), kCard);
    out_ += card;
  }
  void value(std::string_view key, std::string_view v) {
    if (is_fits_literal(v))
      push(fmt::format("{:<8}= {:>20}", key, v));
    else
      string_value(key, trim_end(printable(v)));
  }
  void commentary(std::string_view key, std::string_view text) {
    const std::string t = printable(text);
    if (t.empty())
      push(std::string(key));
    for (std::size_t at = 0; at < t.size(); at += 72)
      push(fmt::format("{:<8}{}", key, t.substr(at, 72)));
  }
  void hierarch(std::string_view key, std::string_view v) {
    const std::string k = printable(key);
    const std::string head = fmt::format("HIERARCH {} = ", k);
    std::string card;
    bool faithful = true;
    if (is_fits_literal(v)) {
      card = head + std::string(v);
    } else {
      const std::string p = trim_end(printable(v));
      std::string quoted;
      std::size_t taken = 0;
      for (char c : p) {
        const std::string piece = c == '\'' ? "''" : std::string(1, c);
        if (head.size() + 1 + quoted.size() + piece.size() + 1 > kCard)
          break;
        quoted += piece;
        ++taken;
      }
      card = head + "'" + padded(quoted, 8) + "'";
      faithful = taken == p.size();
    }
    const bool blank = std::all_of(k.begin(), k.end(), [](char c) { return c == ' '; });
    if (k.find('=') == std::string::npos && !blank && card.size() <= kCard && faithful)
      push(card);
    else
      commentary("COMMENT", fmt::format("{} = {}", key, v));
  }
  std::string finish() {
    push("END");
    out_.resize((out_.size() + kBlock - 1) / kBlock * kBlock, ' ');
    return std::move(out_);
  }

private:
  void string_value(std::string_view key, const std::string &v) {
    const std::string d = doubled_quotes(v);
    if (d.size() <= 68) {
      push(fmt::format("{:<8}= '{}'", key, padded(d, 8)));
      return;
    }
    std::size_t at = 0;
    bool first = true;
    while (d.size() - at > 67) {
      std::size_t len = 67;
      std::size_t run = 0;
      for (std::size_t i = at + 67; i > at && d[i - 1] == '\''; --i)
        ++run;
      if (run % 2 == 1)
        len = 66;
      const std::string piece = d.substr(at, len);
      push(first ? fmt::format("{:<8}= '{}&'", key, piece) : fmt::format("CONTINUE  '{}&'", piece));
      first = false;
      at += len;
    }
    push(fmt::format("CONTINUE  '{}'", padded(d.substr(at), 8)));
  }
  std::string out_;
};

bool plain_keyword(std::string_view k) {
  return !k.empty() && k.size() <= 8 && std::all_of(k.begin(), k.end(), [](char c) {
    return base::is_ascii_upper(c) || base::is_ascii_digit(c) || c == '_' || c == '-';
  });
}

void metadata_cards(CardWriter &w, const FlatImage &image) {
  for (const TextEntry &e : image.metadata.text) {
    std::string upper = e.key;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    if (upper == "COMMENT" || upper == "HISTORY")
      w.commentary(upper, e.value);
    else if (plain_keyword(e.key)) {
      if (!is_structural(e.key) && e.key != "CONTINUE")
        w.value(e.key, e.value);
    } else
      w.hierarch(e.key, e.value);
  }
}

void append_be(std::string &out, std::uint64_t v, int bytes) {
  for (int b = bytes - 1; b >= 0; --b)
    out.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
}

void append_data(std::string &out, const FlatImage &image) {
  const std::size_t channels = channel_count(image.layout);
  const std::size_t w = image.width, h = image.height;
  for (std::size_t plane = 0; plane < channels; ++plane)
    for (std::size_t r = 0; r < h; ++r) {
      const std::size_t row = h - 1 - r;
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t i = (row * w + x) * channels + plane;
        if (image.sample_type == SampleType::U8) {
          out.push_back(static_cast<char>(image.samples[i]));
        } else if (image.sample_type == SampleType::U16) {
          const int v = image.samples[2 * i] | image.samples[2 * i + 1] << 8;
          append_be(out, static_cast<std::uint16_t>(v - 32768), 2);
        } else {
          float f = sample_as_f32(image, i);
          f = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
          append_be(out, std::bit_cast<std::uint32_t>(f), 4);
        }
      }
    }
  out.resize((out.size() + kBlock - 1) / kBlock * kBlock, '\0');
}

} // namespace

bool is_fits_literal(std::string_view v) {
  if (v == "T" || v == "F")
    return true;
  if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e' ||
               c == 'D' || c == 'd';
      }))
    return false;
  std::string t(v);
  std::replace_if(
      t.begin(), t.end(), [](char c) { return c == 'D' || c == 'd'; }, 'E');
  std::string_view s = t;
  if (s.front() == '+')
    s.remove_prefix(1);
  double d = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  return ec == std::errc{} && end == s.data() + s.size() && std::isfinite(d);
}

CodecResult<ByteBlock> write_fits(const FlatImage &source, SampleType type, ChannelLayout layout,
                                  const SaveOptions &options) {
  if (layout != ChannelLayout::Gray && layout != ChannelLayout::Rgb)
    return fail(CodecError::encode(ImageFormat::Fits,
                                   fmt::format("FITS cannot store {}", layout_name(layout))));
  if (type == SampleType::F16)
    return fail(CodecError::encode(ImageFormat::Fits,
                                   fmt::format("unsupported sample {}", sample_type_name(type))));
  std::optional<FlatImage> converted;
  const FlatImage &image = detail::in_target(source, type, layout, converted);
  CardWriter w;
  w.value("SIMPLE", "T");
  w.value("BITPIX", type == SampleType::U8 ? "8" : type == SampleType::U16 ? "16" : "-32");
  w.value("NAXIS", layout == ChannelLayout::Gray ? "2" : "3");
  w.value("NAXIS1", std::to_string(image.width));
  w.value("NAXIS2", std::to_string(image.height));
  if (layout == ChannelLayout::Rgb)
    w.value("NAXIS3", "3");
  if (type == SampleType::U16) {
    w.value("BZERO", "32768");
    w.value("BSCALE", "1");
  }
  w.value("ROWORDER", "BOTTOM-UP");
  if (options.keep_metadata)
    metadata_cards(w, image);
  std::string file = w.finish();
  append_data(file, image);
  return ByteBlock(file.begin(), file.end());
}

} // namespace codecs
