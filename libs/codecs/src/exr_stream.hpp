#pragma once
// An OpenEXR input stream over bytes held in memory, and the conversion of the library's
// exceptions into error values.

#include "codecs/decode.hpp"

#include <OpenEXR/ImfIO.h>

#include <exception>

namespace codecs::detail {

class ExrMemoryStream final : public Imf::IStream {
public:
  explicit ExrMemoryStream(Bytes bytes) : Imf::IStream("memory"), bytes_(bytes) {}
  bool read(char c[], int n) override;
  std::uint64_t tellg() override { return pos_; }
  void seekg(std::uint64_t pos) override { pos_ = pos; }

private:
  Bytes bytes_;
  std::uint64_t pos_ = 0;
};

CodecError exr_exception(const std::exception &e);

// Walks the header section as the OpenEXR library's full reader will, and refuses a file whose
// attribute sizes point past its end: that reader allocates an attribute by its stated size
// before it reads it. Answers the position where the header section ends (where the offset
// tables begin).
[[nodiscard]] CodecResult<std::size_t> exr_check_header_section(Bytes bytes);

} // namespace codecs::detail
