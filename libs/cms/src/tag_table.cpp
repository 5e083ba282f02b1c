#include "cms/tag_table.hpp"

namespace cms {

std::expected<std::optional<std::span<const std::uint8_t>>, IccError>
find_tag(const TagTable &table, std::uint32_t tag_signature) {
  for (const TagEntry &e : table.entries) {
    if (e.signature != tag_signature)
      continue;
    const std::uint64_t end = std::uint64_t{e.offset} + e.size;
    if (end > table.bytes.size())
      return std::unexpected(IccError::truncated());
    return table.bytes.subspan(e.offset, e.size);
  }
  return std::nullopt;
}

} // namespace cms
