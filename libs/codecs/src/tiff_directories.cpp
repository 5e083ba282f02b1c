#include "tiff_directories.hpp"

#include <set>

namespace codecs::detail {
namespace {

constexpr std::size_t kMaxRecords = 10'000;
constexpr int kMaxSubIfdDepth = 3;

struct Walker {
  const TiffView &view;
  TiffDirectoryList list;
  std::set<std::uint64_t> visited;
  std::uint64_t entries_seen = 0;
  std::uint64_t entry_cap;

  TiffDirectoryInfo describe(const TiffDirectory &ifd, std::optional<std::size_t> parent) const {
    TiffDirectoryInfo d;
    d.parent = parent;
    d.offset = ifd.offset;
    if (auto p = ifd_first(view, ifd.entries, 262))
      d.photometric = static_cast<std::uint16_t>(*p);
    auto dim = [&](std::uint16_t tag) -> std::uint32_t {
      auto v = ifd_first(view, ifd.entries, tag);
      return v && *v < (1ull << 32) ? static_cast<std::uint32_t>(*v) : 0;
    };
    d.width = dim(256);
    d.height = dim(257);
    d.samples_per_pixel = ifd_first(view, ifd.entries, 277).value_or(1);
    d.bits_per_sample = ifd_first(view, ifd.entries, 258).value_or(1);
    d.sample_format = ifd_first(view, ifd.entries, 339).value_or(1);
    d.compression = ifd_first(view, ifd.entries, 259).value_or(1);
    d.tiled = find_entry(ifd.entries, 324) != nullptr;
    d.planar = ifd_first(view, ifd.entries, 284) == 2u;
    const auto new_type = ifd_first(view, ifd.entries, 254);
    const auto old_type = ifd_first(view, ifd.entries, 255);
    if (new_type && (*new_type & 4))
      d.subfile_kind = 2;
    else if ((new_type && (*new_type & 1)) || old_type == 2u)
      d.subfile_kind = 1;
    return d;
  }

  // Walks one chain; false when the walk had to stop early.
  bool chain(std::uint64_t offset, std::optional<std::size_t> parent, int depth) {
    while (offset != 0) {
      if (list.directories.size() >= kMaxRecords || visited.count(offset))
        return false;
      auto ifd = read_tiff_directory(view, offset);
      if (!ifd)
        return false;
      entries_seen += ifd->entries.size();
      if (entries_seen > entry_cap)
        return false;
      visited.insert(offset);
      const std::size_t index = list.directories.size();
      list.directories.push_back(describe(*ifd, parent));
      if (depth <= kMaxSubIfdDepth)
        if (const TiffEntry *sub = find_entry(ifd->entries, 330)) {
          const std::uint64_t n = std::min<std::uint64_t>(sub->count, 256);
          for (std::uint64_t i = 0; i < n; ++i) {
            auto child = tiff_entry_uint(view, *sub, i);
            if (child && *child != 0 && !chain(*child, index, depth + 1))
              return false;
          }
        }
      offset = ifd->next_offset;
    }
    return true;
  }
};

} // namespace

CodecResult<TiffDirectoryList> list_tiff_directories(const TiffView &view) {
  Walker w{view, {}, {}, 0, view.bytes.size() / 12 + 64};
  w.list.complete = w.chain(view.first_ifd, std::nullopt, 0);
  if (w.list.directories.empty())
    return fail(CodecError::malformed(ImageFormat::Tiff,
                                      "the first image directory is missing or cut off"));
  return std::move(w.list);
}

std::size_t default_tiff_page(const TiffDirectoryList &list) {
  for (std::size_t i = 0; i < list.directories.size(); ++i) {
    const auto &d = list.directories[i];
    if (!d.parent && d.subfile_kind == 0 && d.width != 0 && d.height != 0)
      return i;
  }
  return 0;
}

} // namespace codecs::detail
