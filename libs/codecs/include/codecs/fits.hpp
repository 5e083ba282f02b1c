#pragma once
// FITS reading and writing: header cards, keyword lookups and the sample accessor of the decoder. A
// header is a run of 80-byte cards ending at END; the data unit follows at the next multiple of
// 2880 bytes. Lookups skip HIERARCH cards and take the first card with exactly the keyword. Nothing
// here allocates more than the cards of the file it reads.

#include "codecs/decode.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace codecs {

struct FitsValue {
  enum class Kind : std::uint8_t { Quoted, Other, None };
  Kind kind = Kind::None;
  std::string text;
  friend bool operator==(const FitsValue &, const FitsValue &) = default;
};

struct FitsCard {
  FitsValue value;
  std::string keyword;
  std::string comment;
  bool hierarch = false;
};

struct FitsHeader {
  std::vector<FitsCard> cards;
  std::uint64_t data_offset = 0;
};

struct FitsSampleFormat {
  std::int64_t bitpix = 8;
  double bscale = 1.0;
  double bzero = 0.0;
  std::optional<std::int64_t> blank;
};

// The caller guarantees that `card` holds 80 bytes.
[[nodiscard]] FitsCard parse_fits_card(std::string_view card);
[[nodiscard]] FitsValue parse_fits_value(std::string_view field);
[[nodiscard]] CodecResult<FitsHeader> fits_read_header(Bytes bytes, std::uint64_t offset);

[[nodiscard]] const FitsCard *fits_find_card(const std::vector<FitsCard> &cards,
                                             std::string_view keyword);
[[nodiscard]] std::optional<std::int64_t> fits_card_int(const std::vector<FitsCard> &cards,
                                                        std::string_view keyword);
[[nodiscard]] std::optional<double> fits_card_float(const std::vector<FitsCard> &cards,
                                                    std::string_view keyword);
[[nodiscard]] std::optional<std::string> fits_row_order(const std::vector<FitsCard> &cards);
[[nodiscard]] bool is_naxis_n_keyword(std::string_view keyword);

[[nodiscard]] CodecResult<std::vector<std::uint64_t>> fits_axes(const FitsHeader &header);
[[nodiscard]] CodecResult<std::uint64_t> fits_data_size(const FitsHeader &header,
                                                        std::int64_t bitpix);

struct FitsSample {
  bool valid = false;
  double value = 0;
};
// Sample i of the data that starts at the unit's data offset.
[[nodiscard]] FitsSample fits_sample(Bytes data, const FitsSampleFormat &format, std::uint64_t i);
[[nodiscard]] std::uint64_t fits_sample_index(std::uint64_t plane_size, std::uint64_t width,
                                              bool top_down, std::uint64_t height,
                                              std::uint64_t channels, std::uint64_t i);

[[nodiscard]] CodecResult<FlatImage> decode_fits(Bytes bytes, const DecodeLimits &limits);

// "T", "F" or a number (D exponents allowed): written unquoted, right-aligned to column 30.
[[nodiscard]] bool is_fits_literal(std::string_view value);
struct SaveOptions;
// One primary unit (U8, U16 with BZERO 32768, or F32 clamped to 0..1; Gray or Rgb planes),
// rows bottom first; with `keep_metadata` the text entries become header cards.
[[nodiscard]] CodecResult<ByteBlock> write_fits(const FlatImage &image, SampleType type,
                                                ChannelLayout layout, const SaveOptions &options);

} // namespace codecs
