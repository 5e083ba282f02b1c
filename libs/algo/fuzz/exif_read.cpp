// EXIF blocks from files: the reader must answer every input without a crash or a read past
// the block, and a value it reports must be a positive focal length.

#include "algo/exif_read.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const algo::ExifValues values = algo::read_exif({data, size});
  if (values.focal_length_35mm && !(*values.focal_length_35mm > 0))
    std::abort();
  return 0;
}
