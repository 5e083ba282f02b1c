#pragma once
// Clipping groups across a structural change of the layer tree. A clipped layer clips to the
// nearest unclipped layer below it in its own list (its base); a clipping group is a base with
// the unbroken run of clipped layers directly above it. Capture the state of the layers about
// to change, change the tree, then repair: moved groups stay whole, clipped layers left without
// their base stop clipping, and no list starts with a clipped layer.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace doc {
struct Document;
}

namespace engine {

struct ClippingRecord {
  std::vector<std::uint64_t> ids;
  std::vector<std::uint64_t> clipped_ids;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> groups; // id, base first
  std::vector<std::uint64_t> left_behind;
};

// The ids of the layer's clipping group, base first; nothing when it belongs to none.
std::optional<std::vector<std::uint64_t>> clipping_group_of(const doc::Document &document,
                                                            std::uint64_t id);

ClippingRecord capture_clipping(const doc::Document &document, std::span<const std::uint64_t> ids);

// `ids`: the changed layers (for copies, the new ones, with an empty record).
void repair_clipping(doc::Document &document, std::span<const std::uint64_t> ids,
                     const ClippingRecord &record, bool default_flag);

} // namespace engine
