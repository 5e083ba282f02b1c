// Fuzzes the whole open of a manifest's text (nesting limit, parse, format version, the document
// record, the layer tree read children first, and the number check): every input either fails
// with a bundle error or gives a manifest that writes out (unless its groups nest too deeply to
// save) and opens again to the same manifest.

#include "format/manifest_record.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  auto manifest = format::read_manifest_text(text);
  if (!manifest)
    return 0;
  auto written = format::write_manifest_text(*manifest);
  if (!written) {
    if (written.error().kind != format::BundleError::Kind::Limit)
      __builtin_trap(); // a manifest that opened passed the number check
    return 0;
  }
  auto again = format::read_manifest_text(*written);
  if (!again || !(*again == *manifest))
    __builtin_trap();
  return 0;
}
