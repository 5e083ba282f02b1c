#pragma once
// Layer tree operations: finding layers by id and by index path, listing them in document order,
// inserting, removing, moving and duplicating, naming new layers and copies, combining locks
// with the enclosing groups', and finding artboards and link groups.
//
// Walks are depth-first pre-order (a group before its children, lists from index 0 up) and
// descend only into groups. An index path holds one index per nesting level from the root list;
// a path that no longer fits the tree counts as absent. Nothing here fails or keeps state: an
// absent id gives none, false or (for the inserts) the top or bottom of the root list. Fresh ids
// come only from the shared id counter.

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/locks.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace doc {

using IndexPath = std::vector<std::size_t>;

// The deepest nesting a grouping, nesting or moving command may produce.
inline constexpr std::size_t MAX_GROUP_DEPTH = 100;

struct FlatEntry {
  IndexPath path;
  std::size_t depth = 0; // path length - 1
  const Layer *layer = nullptr;
};

struct ArtboardEntry {
  std::string name;
  std::uint64_t id = 0;
  const Artboard *artboard = nullptr;
};

// ---- lookups ----

const Layer *find_layer_by_id(std::span<const Layer> layers, std::uint64_t id) noexcept;

// Pushes the path of the layer onto `path` and returns true; on false `path` is as on entry.
[[nodiscard]] bool layer_index_path(std::span<const Layer> layers, std::uint64_t id,
                                    IndexPath &path);

// The writable layer with that id, found through its index path.
Layer *layer_by_index_path(Document &document, std::uint64_t id);

[[nodiscard]] std::optional<IndexPath> index_path_of(const Document &document, std::uint64_t id);

// The layer an index path leads to, or null when the path does not fit the tree.
const Layer *layer_at_path(std::span<const Layer> layers, std::span<const std::size_t> path);

// Every layer in pre-order: the bottom top-level layer first, each group before its descendants.
std::vector<FlatEntry> flatten_layers(const Document &document);
void collect_layers(std::span<const Layer> layers, IndexPath &path, std::vector<FlatEntry> &out);

// The id of the top-level artboard holding the layer (the artboard's own id for itself).
std::optional<std::uint64_t> enclosing_artboard(const Document &document, std::uint64_t id);

// The top-level artboards in root-list order; nested ones are not listed.
std::vector<ArtboardEntry> artboard_rects(const Document &document);

// ---- edits ----

// Directly above the target in the target's own list, else on top of the root list. Returns the
// inserted layer's id.
std::uint64_t insert_layer(Document &document, std::optional<std::uint64_t> target, Layer layer);
// Directly below the target, else at the bottom of the root list.
std::uint64_t insert_layer_below(Document &document, std::optional<std::uint64_t> target,
                                 Layer layer);

// Removes the layer (with its children) from its list and returns it.
[[nodiscard]] std::optional<Layer> remove_layer_by_id(Document &document, std::uint64_t id);

// Moves the layer within its own list from index i to i + offset; false and no change when the
// id is absent or the new index is outside the list.
[[nodiscard]] bool move_layer_by(Document &document, std::uint64_t id, std::int32_t offset);

// Fresh ids for the layer and then, in list order, every descendant; clears psd_id.
void assign_fresh_ids(Layer &layer);

// A copy (pixel tiles shared) with fresh ids; the name is kept.
Layer duplicate_layer(const Layer &layer);

// ---- names, groups and links ----

// "{base} {n}" for the first n from 1 that no layer is named; never the bare base.
std::string unique_layer_name(const Document &document, std::string_view base);

// "{base} copy", else "{base} copy {n}" from n = 2, where the base drops a trailing " copy" or
// " copy {digits}" from the source name.
std::string copy_name(const Document &document, std::string_view source_name);

// The depth of the deepest non-empty layer list: 0 with only top-level layers (or none).
std::size_t max_group_depth(const Document &document);

// The link group number for a new link: above the largest in use, or the first free one when
// the largest is the largest number; none when every number is taken.
[[nodiscard]] std::optional<std::uint64_t> next_link_group(const Document &document);

// ---- locks ----

// The layer's locks or-ed with every enclosing group's; all false when the id is absent.
Locks effective_locks(const Document &document, std::uint64_t id);
Locks effective_locks_at_path(const Document &document, std::span<const std::size_t> path);

} // namespace doc
