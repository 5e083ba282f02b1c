#pragma once
// The complete slice list of a document: its stored slices clipped to the canvas, the generated
// slices that fill the rest, ordered by top-left corner, numbered from 1 and named.

#include "doc/document.hpp"
#include "doc/slice.hpp"
#include "geom/rect.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace doc {

struct ResolvedSlice {
  std::string name;
  std::optional<std::uint32_t> id; // the stored slice it comes from; none when generated
  std::uint64_t number = 0;        // 1-based position in the list
  geom::IntRect rect;              // inside the canvas, never empty
  SliceOrigin origin = SliceOrigin::Auto;
  SliceKind kind = SliceKind::Image;
};

std::vector<ResolvedSlice> resolved_slices(const Document &document);

// Rectangles covering the part of the canvas the given rectangles leave uncovered: the canvas
// cut along every rectangle edge, uncovered cells joined into runs per row band and runs of equal
// width stacked.
std::vector<geom::IntRect> slice_autofill(const geom::IntRect &canvas,
                                          std::span<const geom::IntRect> covered);

// The document name before its last ".", letters, digits and "-" kept and everything else "_";
// "Untitled" when nothing is left.
std::string slice_name_base(const Document &document);

} // namespace doc
