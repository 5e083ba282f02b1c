#pragma once
// Web slices the document stores (user- and layer-defined); the complete slice list with the
// generated ones is computed by doc/slice_list.hpp.

#include "doc/guides.hpp"
#include "geom/rect.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doc {

enum class SliceOrigin : std::uint8_t { Auto = 0, Layer = 1, User = 2 };
enum class SliceKind : std::uint8_t { Image = 0, NoImage = 1, Table = 2 };

inline constexpr std::array<std::string_view, 3> slice_origin_names{"auto", "layer", "user"};
inline constexpr std::array<std::string_view, 3> slice_kind_names{"image", "noImage", "table"};

struct Slice {
  std::uint32_t id = 0; // unique among the document's slices
  std::uint32_t groupId = 0;
  SliceOrigin origin = SliceOrigin::User;
  std::optional<std::uint64_t> layer; // the layer a layer-based slice follows
  std::string name;                   // empty: generated
  geom::IntRect rect;                 // may reach outside the canvas
  SliceKind kind = SliceKind::Image;
  std::string url, target, message, alt;
  bool cellTextIsHtml = false;
  std::string cellText;
  std::uint32_t horizontalAlign = 0;
  std::uint32_t verticalAlign = 0;
  std::optional<std::array<std::uint8_t, 4>> background; // alpha, red, green, blue
  std::array<std::int32_t, 4> outsets{};
  friend bool operator==(const Slice &, const Slice &) = default;
};

struct Slices {
  std::string groupName;
  std::vector<Slice> list; // in the order made
  friend bool operator==(const Slices &, const Slices &) = default;
};

} // namespace doc
