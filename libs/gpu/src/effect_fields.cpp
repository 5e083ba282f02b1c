/*
 * Keeps a layer's distance field textures, one per code, in step with what its effects require.
 * update_fields drops codes that are no longer required, lets field_jobs choose the rectangles to
 * compute, has compute_field produce the values on the CPU and uploads them. A job covers the
 * whole region when a field is missing or its radius is too small, and otherwise just the
 * surroundings of the changed shape pixels. Codes 2 and 3 come out of one calculation, so their
 * jobs must agree and the job for code 3 delivers both.
 */
#include "gpu/effect_fields.hpp"

#include "gpu/effect_blocks.hpp"
#include "gpu/rect_ops.hpp"
#include "gpu/shape_plane.hpp"

#include "base/parallel.hpp"
#include "compose/distance_field_request.hpp"
#include "compose/edge_field.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace gpu::fx {
namespace {

std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The sums are made in 64 bits and clamped, so a huge radius stops at the 32-bit limits instead of
// overflowing.
geom::IntRect grown(const geom::IntRect &r, std::int32_t by) {
  return {saturate(std::int64_t{r.x0} - by), saturate(std::int64_t{r.y0} - by),
          saturate(std::int64_t{r.x1} + by), saturate(std::int64_t{r.y1} + by)};
}

bool distance_pair(std::uint8_t code) { return code == 2 || code == 3; }
// Codes whose transform is global enough that it is computed in one piece.
bool one_piece(std::uint8_t code) { return code == 0 || code == 1 || code == 7; }

std::string job_text(const FieldJob *job) {
  if (!job)
    return "None";
  return fmt::format("Some(({}, {}))", rect_text(job->rect), job->radius);
}

// The field of `code` over `rect` from a cut-out grown by the margin.
std::vector<float> field_over(std::uint8_t code, std::int32_t radius, std::span<const float> shape,
                              const geom::IntRect &region, const geom::IntRect &rect) {
  return map_op_chunk(field_margin(code, radius), region, shape, code, static_cast<float>(radius),
                      rect);
}

std::vector<float> banded_field(const FieldJob &job, std::span<const float> shape,
                                const geom::IntRect &region) {
  // Every band reads margin rows beyond its own edges, so thin bands would repeat much of the
  // work. For code 4 the value passed here is 254 at radius 250, and 128 at radius 20, where the
  // margin is just 24.
  const std::vector<geom::IntRect> bands =
      row_bands(job.rect, std::max(field_margin(job.code, job.radius), 128));
  // The slots exist before the parallel loop starts and each index writes its own, so the tasks
  // need no lock and may finish in any order.
  std::vector<std::vector<float>> parts(bands.size());
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(bands.size()), 1, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t i = begin; i < end; ++i) {
          const auto k = static_cast<std::size_t>(i);
          parts[k] = field_over(job.code, job.radius, shape, region, bands[k]);
        }
      });
  std::vector<float> joined;
  joined.reserve(static_cast<std::size_t>(area(job.rect)));
  // Plain appending gives a row by row plane provided the bands span the full width of job.rect
  // and run from top to bottom.
  for (const auto &p : parts)
    joined.insert(joined.end(), p.begin(), p.end());
  return joined;
}

std::vector<std::pair<std::uint8_t, std::vector<float>>>
distance_pair_fields(const FieldJob &job, std::span<const float> shape,
                     const geom::IntRect &region) {
  // Codes 2 and 3 have the same margin, so one cut-out serves both; at radius 5 it reaches 15
  // pixels beyond job.rect, less where region ends.
  const geom::IntRect cut = intersect(grown(job.rect, field_margin(3, job.radius)), region);
  compose::Map map{crop_plane(shape, region, cut), static_cast<std::uint64_t>(cut.width()),
                   static_cast<std::uint64_t>(cut.height())};
  compose::BevelDistanceFields pair =
      compose::bevel_distance_fields(map, static_cast<float>(job.radius));
  // Both fields cover the cut-out at this point and are trimmed to job.rect, the rectangle
  // update_fields writes.
  if (cut != job.rect) {
    pair.inner = crop_plane(pair.inner, cut, job.rect);
    pair.outer = crop_plane(pair.outer, cut, job.rect);
  }
  return {{std::uint8_t{3}, std::move(pair.inner)}, {std::uint8_t{2}, std::move(pair.outer)}};
}

} // namespace

// The number of shape pixels read around a rectangle to compute its field. It must not fall below
// field_reach, or values near the rectangle's edge would miss input they depend on. Radius 20
// gives 24, or 30 for codes 2 and 3.
std::int32_t field_margin(std::uint8_t code, std::int32_t radius) noexcept {
  return saturate(std::int64_t{radius} + (distance_pair(code) ? 10 : 4));
}

// How far from a changed shape pixel the field is recomputed; field_jobs grows the dirty rectangle
// by this. It is one less than field_margin: radius 20 gives 23, or 29 for codes 2 and 3.
std::int32_t field_reach(std::uint8_t code, std::int32_t radius) noexcept {
  return saturate(std::int64_t{radius} + (distance_pair(code) ? 9 : 3));
}

std::string rect_text(const geom::IntRect &r) {
  return fmt::format("IntRect {{ x0: {}, y0: {}, x1: {}, y1: {} }}", r.x0, r.y0, r.x1, r.y1);
}

std::string fields_trace_line(std::string_view layer, const geom::IntRect &dirty,
                              double milliseconds) {
  // Two decimals: fmt's bare {:.2} would keep two significant digits instead.
  return fmt::format("effect maps of `{}`: shape + distance fields over {} in {:.2f} ms (CPU)",
                     layer, rect_text(dirty), milliseconds);
}

std::vector<FieldJob> field_jobs(const FieldRadii &required, const FieldTable &table,
                                 const geom::IntRect &dirty, const geom::IntRect &region) {
  std::vector<FieldJob> jobs;
  for (const auto &[code, radius] : required) {
    const auto held = table.find(code);
    // A held field with a large enough radius is patched around the dirty area, or left alone when
    // nothing is dirty. A missing or smaller one is computed over the whole region.
    if (held != table.end() && held->second.radius >= radius) {
      if (dirty.empty())
        continue;
      // The patch uses the held radius even if less is required, because the rest of the texture
      // was computed with it. Held 30 and required 20 for code 4 gives a job of radius 30 over the
      // dirty area grown by 33.
      const std::int32_t r = held->second.radius;
      const geom::IntRect rect = intersect(grown(dirty, field_reach(code, r)), region);
      if (!rect.empty())
        jobs.push_back({rect, code, r});
      continue;
    }
    jobs.push_back({region, code, radius});
  }
  return jobs;
}

// update_fields skips the job for code 2 and writes the result of code 3's job to both textures.
// That works if both jobs are absent, or both are present with the same rectangle and radius;
// otherwise the returned text describes the difference.
std::optional<std::string> distance_pair_mismatch(std::string_view layer,
                                                  std::span<const FieldJob> jobs) {
  const FieldJob *inside = nullptr, *outside = nullptr;
  for (const FieldJob &j : jobs) {
    if (j.code == 3)
      inside = &j;
    else if (j.code == 2)
      outside = &j;
  }
  if (!inside && !outside)
    return std::nullopt;
  if (inside && outside && inside->rect == outside->rect && inside->radius == outside->radius)
    return std::nullopt;
  return fmt::format("bevel fields of `{}` out of step: inside {}, outside {}", layer,
                     job_text(inside), job_text(outside));
}

// The values are laid out row by row over job.rect. A job for code 3 returns two fields, other
// codes return one.
std::vector<std::pair<std::uint8_t, std::vector<float>>>
compute_field(const FieldJob &job, std::span<const float> shape, const geom::IntRect &region) {
  if (job.code == 3)
    return distance_pair_fields(job, shape, region);
  if (one_piece(job.code))
    return {{job.code, field_over(job.code, job.radius, shape, region, job.rect)}};
  return {{job.code, banded_field(job, shape, region)}};
}

std::expected<void, GpuError> update_fields(Backend &backend, FieldTable &table,
                                            std::span<const PreparedEffect> programs,
                                            std::span<const float> shape,
                                            const geom::IntRect &region, const geom::IntRect &dirty,
                                            std::string_view layer_name, FieldCounters &counters) {
  const FieldRadii required = required_fields(programs);
  for (auto it = table.begin(); it != table.end();) {
    if (required.contains(it->first)) {
      ++it;
      continue;
    }
    // The texture goes before the entry is erased, since the entry holds the id needed to destroy
    // it.
    backend.destroy_texture(it->second.texture);
    it = table.erase(it);
  }
  const std::vector<FieldJob> jobs = field_jobs(required, table, dirty, region);
  // This check comes before the first upload, so on a mismatch the remaining fields are still as
  // they were.
  if (auto why = distance_pair_mismatch(layer_name, jobs))
    return std::unexpected(GpuError{std::move(*why)});
  for (const FieldJob &job : jobs) {
    if (job.code == 2)
      continue; // computed with code 3
    for (auto &[code, values] : compute_field(job, shape, region)) {
      FieldTexture &entry = table[code];
      // A missing field or a larger radius comes with a job for the whole region, so the new
      // texture is filled completely and nothing has to be copied from the old one.
      if (entry.texture == 0 || entry.radius < job.radius) {
        auto made = create_map_texture(backend, "vm_fx_field", region, TextureFormat::R32F);
        if (!made)
          return std::unexpected(made.error());
        // The old texture is destroyed after the new one exists, so an entry that had a texture
        // keeps it when creation fails.
        if (entry.texture != 0)
          backend.destroy_texture(entry.texture);
        entry = {job.radius, *made};
      }
      write_map_region(backend, entry.texture, region.x0, region.y0, job.rect, values);
      const auto pixels = static_cast<std::uint64_t>(area(job.rect));
      counters.pixels += pixels;
      // R32F takes 4 bytes per pixel: a 256 by 256 rectangle adds 262144 bytes, and twice that for
      // the pair from code 3.
      counters.uploaded_bytes += pixels * 4;
    }
  }
  return {};
}

} // namespace gpu::fx
