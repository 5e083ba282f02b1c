#include "doc/slice_list.hpp"

#include "base/ascii.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <tuple>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace doc {
namespace {

geom::IntRect clipped(const geom::IntRect &r, const geom::IntRect &canvas) {
  return {std::max(r.x0, canvas.x0), std::max(r.y0, canvas.y0), std::min(r.x1, canvas.x1),
          std::min(r.y1, canvas.y1)};
}

bool is_empty(const geom::IntRect &r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

bool keeps(UChar32 c) {
  if (c < 0x80)
    return base::is_ascii_alnum(static_cast<char>(c)) || c == '-';
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC))
    return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

void sorted_unique(std::vector<std::int32_t> &v) {
  std::ranges::sort(v);
  const auto [first, last] = std::ranges::unique(v);
  v.erase(first, last);
}

} // namespace

std::vector<geom::IntRect> slice_autofill(const geom::IntRect &canvas,
                                          std::span<const geom::IntRect> covered) {
  std::vector<geom::IntRect> out;
  if (is_empty(canvas))
    return out;
  std::vector<std::int32_t> xs{canvas.x0, canvas.x1}, ys{canvas.y0, canvas.y1};
  std::vector<geom::IntRect> inside;
  for (const geom::IntRect &r : covered) {
    const geom::IntRect c = clipped(r, canvas);
    if (is_empty(c))
      continue;
    inside.push_back(c);
    xs.insert(xs.end(), {c.x0, c.x1});
    ys.insert(ys.end(), {c.y0, c.y1});
  }
  sorted_unique(xs);
  sorted_unique(ys);

  const auto is_covered = [&](std::int32_t x, std::int32_t y) {
    return std::ranges::any_of(inside, [&](const geom::IntRect &r) {
      return r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1;
    });
  };
  const auto add_run = [&](geom::IntRect run) {
    for (geom::IntRect &r : out) {
      if (r.x0 == run.x0 && r.x1 == run.x1 && r.y1 == run.y0) {
        r.y1 = run.y1;
        return;
      }
    }
    out.push_back(run);
  };
  for (std::size_t row = 0; row + 1 < ys.size(); ++row) {
    const std::int32_t top = ys[row], bottom = ys[row + 1];
    bool in_run = false;
    std::int32_t start = 0;
    for (std::size_t col = 0; col + 1 < xs.size(); ++col) {
      const std::int32_t x = xs[col];
      if (is_covered(x, top)) {
        if (in_run)
          add_run({start, top, x, bottom});
        in_run = false;
      } else if (!in_run) {
        in_run = true;
        start = x;
      }
    }
    if (in_run)
      add_run({start, top, xs.back(), bottom});
  }
  return out;
}

std::string slice_name_base(const Document &document) {
  std::string_view name = document.name;
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos)
    name = name.substr(0, dot);
  std::string stem;
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(name.size(), INT32_MAX));
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(name.data(), i, length, c);
    if (c >= 0 && keeps(c))
      stem.append(
          name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    else
      stem.push_back('_');
  }
  return stem.empty() ? std::string("Untitled") : stem;
}

std::vector<ResolvedSlice> resolved_slices(const Document &document) {
  const geom::IntRect canvas = canvas_rect(document);
  std::vector<ResolvedSlice> entries;
  std::vector<geom::IntRect> stored_rects;
  std::vector<const Slice *> sources;
  for (const Slice &slice : document.slices.list) {
    const geom::IntRect rect = clipped(slice.rect, canvas);
    if (is_empty(rect))
      continue;
    entries.push_back({"", slice.id, 0, rect, slice.origin, slice.kind});
    stored_rects.push_back(rect);
    sources.push_back(&slice);
  }
  for (const geom::IntRect &rect : slice_autofill(canvas, stored_rects)) {
    entries.push_back({"", std::nullopt, 0, rect, SliceOrigin::Auto, SliceKind::Image});
    sources.push_back(nullptr);
  }

  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  // Stable through the index tie-break: equal corners keep their order, stored first.
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
    const auto &ra = entries[a].rect, &rb = entries[b].rect;
    return std::tuple{ra.y0, ra.x0, a} < std::tuple{rb.y0, rb.x0, b};
  });

  const std::string base = slice_name_base(document);
  std::vector<ResolvedSlice> out;
  out.reserve(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    ResolvedSlice entry = std::move(entries[order[i]]);
    const Slice *source = sources[order[i]];
    entry.number = i + 1;
    if (source && !source->name.empty())
      entry.name = source->name;
    else if (order.size() == 1)
      entry.name = base;
    else
      entry.name = fmt::format("{}_{:02}", base, entry.number);
    out.push_back(std::move(entry));
  }
  return out;
}

} // namespace doc
