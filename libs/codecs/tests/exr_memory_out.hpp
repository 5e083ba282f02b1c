#pragma once
// An OpenEXR output stream into memory, for tests that write their inputs with the library.

#include <OpenEXR/ImfIO.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace codecs::testing {

class ExrMemoryOut final : public Imf::OStream {
public:
  ExrMemoryOut() : Imf::OStream("memory") {}
  void write(const char c[], int n) override {
    if (pos_ + n > bytes.size())
      bytes.resize(pos_ + n);
    std::memcpy(bytes.data() + pos_, c, static_cast<std::size_t>(n));
    pos_ += static_cast<std::uint64_t>(n);
  }
  std::uint64_t tellp() override { return pos_; }
  void seekp(std::uint64_t pos) override { pos_ = pos; }
  std::vector<std::uint8_t> bytes;

private:
  std::uint64_t pos_ = 0;
};

} // namespace codecs::testing
