/*
 * Builds the table of tips the accepted groups' presets refer to, each entry carrying a small
 * preview. Descriptions are gathered from the groups first; each referenced name then tries its
 * stored preview, and names for which that fails are queued and read in full afterwards. A tip
 * that cannot be loaded costs a warning and its table entry, not the whole load. Backend reads
 * happen on the calling thread, while full tips are decoded in parallel.
 */
#include "preset_store/tip_loading.hpp"

#include "preset_store/tile_json.hpp"
#include "preset_store/tip_file.hpp"

#include "base/parallel.hpp"
#include "paint/tip_preview.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace engine {
namespace {

using json = nlohmann::json;

constexpr std::uint64_t kPreviewReadLimit = 1048576;
constexpr std::uint64_t kFullTipReadLimit = 67108864;
constexpr std::size_t kFullLoadBatch = 8;
constexpr const char *kRefKeys[] = {"tip", "dualTip", "texture"};

bool usable_description(const json &info) {
  const std::uint64_t width = info["width"].get<std::uint64_t>();
  const std::uint64_t height = info["height"].get<std::uint64_t>();
  // The sides are tested before the product, so with both at most 16384 the multiplication cannot
  // overflow. These are the decoder's limits for a full tip, so a description beyond them is not
  // trusted for a preview entry.
  return width >= 1 && width <= kFullTipSide && height >= 1 && height <= kFullTipSide &&
         width * height <= kMaxTipPixels;
}

// Lists each name once, in the order the presets first mention it, which also fixes the order of
// warnings and full reads.
std::vector<std::string> referenced_tips(const std::vector<AcceptedGroup> &groups) {
  std::vector<std::string> names;
  for (const AcceptedGroup &group : groups)
    for (const json &preset : group.record["presets"])
      for (const char *key : kRefKeys) {
        // The record is const, so operator[] cannot add a missing key: "presets", each preset's
        // "tips" and the three reference keys must be present already. A non-string value such as
        // null means no tip.
        const json &ref = preset["tips"][key];
        if (!ref.is_string())
          continue;
        std::string name = ref.get<std::string>();
        if (std::find(names.begin(), names.end(), name) == names.end())
          names.push_back(std::move(name));
      }
  return names;
}

// The tip entered through its stored preview, or nothing when that preview is not usable.
std::optional<json> through_preview(const StoreBackend &backend, const std::string &name,
                                    const LoadedTips &tips,
                                    const std::map<std::string, std::uint64_t> &listed) {
  const auto described = tips.descriptions.find(name);
  if (described == tips.descriptions.end() || !usable_description(described->second))
    return std::nullopt;
  const std::string preview = described->second["preview"].get<std::string>();
  // The preview is a tip file of its own under its own content name, so it too has to be in the
  // listing.
  if (!listed.contains(preview))
    return std::nullopt;
  auto bytes = backend.read(tip_file_name(preview), kPreviewReadLimit);
  if (!bytes)
    return std::nullopt;
  // The smaller side limit makes a file above 96 pixels a side fail here, which sends the tip to
  // the full read instead.
  auto decoded = decode_tip_file(*bytes, kPreviewSide);
  if (!decoded)
    return std::nullopt;
  // Width and height are those of the full tip as described, not of the preview; loading the
  // stored tip later compares the decoded file with them.
  return stored_tile_json(name, described->second["width"].get<std::uint64_t>(),
                          described->second["height"].get<std::uint64_t>(), *decoded);
}

// One tip's passage through a batch: the read fills `bytes`, the decode replaces it with a preview
// and the full size. The preview starts as an error, so it holds no tile until a decode succeeds.
struct FullLoad {
  std::expected<std::vector<std::uint8_t>, std::string> bytes;
  std::expected<paint::GrayTile, std::string> preview = std::unexpected(std::string());
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Runs on a worker and touches only its own FullLoad. A read error is carried over into `preview`,
// so the collecting loop has a single result to test.
void decode_full(FullLoad &load) {
  if (!load.bytes) {
    load.preview = std::unexpected(load.bytes.error());
    return;
  }
  auto tip = decode_tip_file(*load.bytes, kFullTipSide);
  load.bytes = std::vector<std::uint8_t>(); // the encoded tip is not needed any longer
  if (!tip) {
    load.preview = std::unexpected(tip.error());
    return;
  }
  load.width = tip->width;
  load.height = tip->height;
  load.preview = paint::tip_preview(*tip, kPreviewSide);
}

void load_in_full(const StoreBackend &backend, const std::vector<std::string> &queue,
                  LoadedTips &tips, std::vector<std::string> &warnings) {
  // Batching bounds how many encoded and decoded tips are in memory together: 20 queued names go
  // as 8, 8 and 4.
  for (std::size_t start = 0; start < queue.size(); start += kFullLoadBatch) {
    const std::size_t count = std::min(kFullLoadBatch, queue.size() - start);
    std::vector<FullLoad> batch;
    // The batch is complete before decoding starts, so the vector does not reallocate while
    // workers hold references into it.
    for (std::size_t i = 0; i < count; ++i)
      batch.push_back({backend.read(tip_file_name(queue[start + i]), kFullTipReadLimit)});
    (void)base::parallel_bands(0, static_cast<std::int64_t>(count), 1,
                               [&](std::int64_t begin, std::int64_t end) {
                                 for (std::int64_t i = begin; i < end; ++i)
                                   decode_full(batch[static_cast<std::size_t>(i)]);
                               });
    // Results are collected in queue order on the calling thread after the decoding, so the table
    // and warnings need no lock and warnings do not depend on which decode finished first.
    for (std::size_t i = 0; i < count; ++i) {
      const std::string &name = queue[start + i];
      if (!batch[i].preview) {
        warnings.push_back(
            fmt::format("brush presets: tip {} skipped: {}", name, batch[i].preview.error()));
        continue;
      }
      tips.table[name] = stored_tile_json(name, batch[i].width, batch[i].height, *batch[i].preview);
      tips.loaded_in_full.insert(name);
    }
  }
}

} // namespace

std::string tip_file_name(const std::string &content_name) {
  return fmt::format("tips/{}.vmtip", content_name);
}

LoadedTips load_store_tips(const StoreBackend &backend, const std::vector<AcceptedGroup> &groups,
                           const std::map<std::string, std::uint64_t> &listed,
                           std::vector<std::string> &warnings) {
  LoadedTips tips;
  for (const AcceptedGroup &group : groups)
    for (const auto &[name, info] : group.record["tips"].items())
      tips.descriptions.emplace(name, info);
  std::vector<std::string> queue;
  for (const std::string &name : referenced_tips(groups)) {
    // Checked before any read, so a missing file gives one warning per name however many presets
    // refer to it.
    if (!listed.contains(name)) {
      warnings.push_back(fmt::format("brush presets: tip {} skipped: file missing", name));
      continue;
    }
    if (auto entered = through_preview(backend, name, tips, listed))
      tips.table[name] = std::move(*entered);
    else
      queue.push_back(name);
  }
  load_in_full(backend, queue, tips, warnings);
  return tips;
}

} // namespace engine
