/*
 * Converts one file to another and holds the reading of the save flags, which batch uses too.
 * cmd_convert settles the options before it opens the input, then loads the document, warns about
 * it and its missing fonts, and saves it. Each stage ends the command with its error text on
 * failure, so nothing is saved after a failed load.
 */
#include "handlers.hpp"

#include "automation/headless_save.hpp"
#include "automation/headless_session.hpp"
#include "engine/missing_fonts.hpp"
#include "engine/save_options_params.hpp"

#include <fmt/format.h>

#include <limits>

namespace cli {
namespace {

// An optional '+' and one or more ASCII digits whose value fits `max`.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value never overflows. With max 255, after "25" the digit 5
    // passes because (255 - 5) / 10 is 25, while the digit 6 gives 24 and is refused. max must be
    // at least 9, or the subtraction would wrap.
    if (value > (max - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

} // namespace

// A flag that is absent leaves the SaveOptions default in place. When a flag is repeated, the last
// value counts.
std::expected<io::SaveOptions, std::string>
save_options_from_flags(const std::vector<Flag> &flags) {
  io::SaveOptions options;
  options.tiff_layers = has_flag(flags, "--tiff-layers");
  constexpr auto kAny = std::numeric_limits<std::uint64_t>::max();
  if (const auto text = last_flag_value(flags, "--quality")) {
    // The limit 255 only bounds the parse; the range 1 to 100 is checked next, so 0 and 101 both
    // give the message below.
    const auto q = parse_unsigned(*text, 255);
    if (!q || *q < 1 || *q > 100)
      return std::unexpected(
          fmt::format("bad --quality `{}`: expected a whole number from 1 to 100", *text));
    options.codec_options.jpeg_quality = static_cast<std::uint8_t>(*q);
    options.codec_options.webp_quality = static_cast<std::uint8_t>(*q);
    // A quality asks for lossy compression, so lossless WebP is switched off along with it.
    options.codec_options.webp_lossless = false;
  }
  if (const auto text = last_flag_value(flags, "--tga-bits")) {
    // Parsed with the full 64-bit range and compared before the cast, so 280 is refused instead of
    // being cut down to 24.
    const auto bits = parse_unsigned(*text, kAny);
    if (!bits || (*bits != 24 && *bits != 32))
      return std::unexpected(fmt::format("bad --tga-bits `{}`: expected 24 or 32", *text));
    options.tga_bits = static_cast<std::uint8_t>(*bits);
  }
  if (const auto text = last_flag_value(flags, "--dpx-bits")) {
    const auto bits = parse_unsigned(*text, kAny);
    if (!bits || (*bits != 8 && *bits != 10 && *bits != 12 && *bits != 16))
      return std::unexpected(fmt::format("bad --dpx-bits `{}`: expected 8, 10, 12 or 16", *text));
    options.codec_options.dpx_bits = engine::dpx_codec_bits(static_cast<std::uint8_t>(*bits));
  }
  return options;
}

HandlerResult cmd_convert(const ParsedArgs &args, std::ostream & /*out*/, std::ostream &err) {
  if (args.positionals.size() != 2)
    return std::unexpected(std::string("convert needs <in> <out>"));
  auto options = save_options_from_flags(args.flags);
  if (!options)
    return std::unexpected(std::move(options.error()));
  const std::string &in = args.positionals[0];
  const std::string &out_path = args.positionals[1];
  auto loaded = automation::open_path(in);
  if (!loaded)
    return std::unexpected(loaded.error().display());
  print_warnings(err, loaded->warnings);
  // Shown before the save, so the user learns of replaced fonts even if saving then fails.
  print_warnings(err, font_warnings(engine::missing_fonts_of_document(loaded->document)));
  auto saved = automation::save_to_path(loaded->document, out_path,
                                        last_flag_value(args.flags, "--format"), *options);
  if (!saved)
    return std::unexpected(saved.error().display());
  print_warnings(err, *saved);
  return {};
}

} // namespace cli
