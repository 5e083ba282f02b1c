#pragma once
// Raw data the model carries without interpreting it (PSD blocks and the like), shared by
// reference count between copies of a record and written back unchanged.

#include <cstdint>
#include <memory>
#include <vector>

namespace doc {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

} // namespace doc
