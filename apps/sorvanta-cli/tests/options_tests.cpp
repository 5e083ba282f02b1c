/*
 * Checks how typed flags become save options and how one line of the command listing is laid out.
 * The option tests build flags with flags_of, pass them to save_options_from_flags and look at
 * either the resulting fields or the exact error. The last test runs a table of number spellings
 * through the same path, covering signs, leading zeros and values too large for 64 bits.
 */
#include "handlers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// A null pointer makes a flag without a value, while "" makes a flag whose value is empty; the
// second is refused as a bad number.
std::vector<cli::Flag> flags_of(std::initializer_list<std::pair<const char *, const char *>> list) {
  std::vector<cli::Flag> flags;
  for (const auto &[name, value] : list)
    flags.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
  return flags;
}

TEST(CliSaveOptions, QualityBitsAndLayers) {
  const std::string quality = "expected a whole number from 1 to 100";
  // A plus sign and leading zeros are accepted, and 080 is read as decimal, not octal.
  for (const char *ok : {"100", "1", "+80", "080"}) {
    const auto options = cli::save_options_from_flags(flags_of({{"--quality", ok}}));
    ASSERT_TRUE(options) << ok;
    // Giving any valid quality turns lossless WebP off, even 100; without the flag it stays on, as
    // the defaults below show.
    EXPECT_FALSE(options->codec_options.webp_lossless);
  }
  EXPECT_EQ(
      cli::save_options_from_flags(flags_of({{"--quality", "+80"}}))->codec_options.jpeg_quality,
      80);
  for (const char *bad : {"0", "101", "256", "-5", "8.5", "", "1e2"}) {
    const auto options = cli::save_options_from_flags(flags_of({{"--quality", bad}}));
    ASSERT_FALSE(options) << bad;
    EXPECT_EQ(options.error(), "bad --quality `" + std::string(bad) + "`: " + quality);
  }
  // Only the last value of a repeated flag is checked: 80 then 200 is refused, while 200 then 80
  // passes and gives 80.
  EXPECT_FALSE(cli::save_options_from_flags(flags_of({{"--quality", "80"}, {"--quality", "200"}})));
  EXPECT_EQ(cli::save_options_from_flags(flags_of({{"--quality", "200"}, {"--quality", "80"}}))
                ->codec_options.webp_quality,
            80);
  const auto defaults = cli::save_options_from_flags({});
  EXPECT_TRUE(defaults->codec_options.webp_lossless);
  EXPECT_EQ(defaults->codec_options.jpeg_quality, 90);
  EXPECT_EQ(defaults->tga_bits, std::nullopt);
  EXPECT_EQ(cli::save_options_from_flags(flags_of({{"--tga-bits", "32"}}))->tga_bits, 32);
  EXPECT_EQ(cli::save_options_from_flags(flags_of({{"--tga-bits", "16"}})).error(),
            "bad --tga-bits `16`: expected 24 or 32");
  for (const char *ok : {"8", "10", "12", "16"})
    EXPECT_TRUE(cli::save_options_from_flags(flags_of({{"--dpx-bits", ok}}))) << ok;
  EXPECT_EQ(cli::save_options_from_flags(flags_of({{"--dpx-bits", "14"}})).error(),
            "bad --dpx-bits `14`: expected 8, 10, 12 or 16");
  // The flags are checked in a fixed order, not in the order typed: both values are bad and the
  // depth comes first, yet the quality is reported.
  EXPECT_EQ(
      cli::save_options_from_flags(flags_of({{"--dpx-bits", "0"}, {"--quality", "0"}})).error(),
      "bad --quality `0`: " + quality);
  EXPECT_TRUE(cli::save_options_from_flags(flags_of({{"--tiff-layers", nullptr}}))->tiff_layers);
}

TEST(CliCommandLines, PaddingByCharacters) {
  const nlohmann::json entry = {
      {"id", "a.b"}, {"label", "Gaussian Blur…"}, {"menu", {"Filter", 3, "Blur"}}};
  const std::string line = cli::command_line_text(entry);
  // The id column is 44 characters wide, followed by one space: 3 for the id and 41 of padding
  // make 44, and the separator makes 45.
  EXPECT_EQ(line.substr(0, 45), "a.b" + std::string(41, ' ') + " ");
  // The number 3 inside the menu path is left out, and the strings around it are joined directly.
  EXPECT_TRUE(line.ends_with("  Filter > Blur\n")) << line;
  // "…" is one character of three bytes: the label column is 32 characters wide.
  EXPECT_EQ(line.size(), 45u + 32u + 2u + 1u + std::string("Filter > Blur\n").size());
  // An id wider than its column is kept whole and pushes the rest to the right. A menu that is not
  // an array is tolerated.
  const std::string long_id(50, 'x');
  EXPECT_TRUE(cli::command_line_text({{"id", long_id}, {"menu", 7}}).starts_with(long_id + " "));
  EXPECT_EQ(cli::command_line_text({{"id", "q"}}),
            "q" + std::string(43, ' ') + " " + std::string(32, ' ') + " \n");
}

} // namespace

namespace {

// The number rules of the format flags, one row per value as typed.
struct NumberCase {
  const char *flag;
  const char *text;
  int value; // -1: refused; a DPX depth is held as the encoder's code (10 bits: 1, 12 bits: 2)
};

TEST(CliSaveOptions, NumberSyntaxOfEveryFormatFlag) {
  // Leading zeros do not count towards overflow, so a long run of them before 24 is still 24.
  // 18446744073709551615 is the largest 64-bit value: it fits, but is no allowed depth.
  const NumberCase cases[] = {
      {"--quality", "+0000000000000000000000080", 80},
      {"--quality", "0100", 100},
      {"--quality", "+", -1},
      {"--quality", "++80", -1},
      {"--quality", " 80", -1},
      {"--quality", "80 ", -1},
      {"--quality", "0x50", -1},
      {"--quality", "\xD9\xA8\xD9\xA0", -1}, // Arabic-Indic eight and zero
      {"--quality", "336", -1},              // 80 modulo 256 is still refused
      {"--tga-bits", "24", 24},
      {"--tga-bits", "+32", 32},
      {"--tga-bits", "0000000000000000000000000000000000024", 24},
      {"--tga-bits", "18446744073709551640", -1}, // 2^64 + 24 does not fit 64 bits
      {"--tga-bits", "18446744073709551615", -1},
      {"--tga-bits", "-24", -1},
      {"--tga-bits", "", -1},
      {"--tga-bits", "24.0", -1},
      {"--tga-bits", "2.4e1", -1},
      {"--tga-bits", "0", -1},
      {"--dpx-bits", "+010", 1},
      {"--dpx-bits", "00012", 2},
      {"--dpx-bits", "18446744073709551624", -1}, // 2^64 + 8
      {"--dpx-bits", "+", -1},
      {"--dpx-bits", "8bit", -1},
  };
  for (const NumberCase &c : cases) {
    const auto options = cli::save_options_from_flags(flags_of({{c.flag, c.text}}));
    const std::string label = std::string(c.flag) + " `" + c.text + "`";
    if (c.value < 0) {
      ASSERT_FALSE(options) << label;
      EXPECT_TRUE(options.error().starts_with("bad " + label + ": expected")) << options.error();
      continue;
    }
    ASSERT_TRUE(options) << label << ": " << options.error();
    const std::string_view flag = c.flag;
    // Picks the field that the row's flag sets. The fallback 0 is not an expected value in any
    // --tga-bits row, so a depth left unset fails the comparison.
    const int got = flag == "--quality"    ? options->codec_options.jpeg_quality
                    : flag == "--tga-bits" ? options->tga_bits.value_or(0)
                                           : options->codec_options.dpx_bits;
    EXPECT_EQ(got, c.value) << label;
  }
}

} // namespace
