// Fuzzes the ZIP reader and the bundle probe with arbitrary bytes: opening either fails with its
// error or lists entries, and reading every listed entry within a small limit either fails or
// gives no more than the limit.

#include "format/zip_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)format::looks_like_bundle(bytes);
  auto zip = format::zip_bundle_reader(bytes);
  if (!zip)
    return 0;
  constexpr std::uint64_t kLimit = 1 << 20;
  for (const format::ZipEntry &entry : zip->entries()) {
    auto read = zip->read_entry(entry.name, kLimit);
    if (read && read->size() > kLimit)
      std::abort();
  }
  return 0;
}
