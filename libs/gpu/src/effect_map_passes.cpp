/*
 * Runs the steps of one prepared effect on the GPU so that its output slots hold the effect's maps
 * over an update rectangle. Rectangles are worked out backwards from the slotted steps, steps
 * without a slot get scratch textures shared by lifetime, and the remaining work is dispatched in
 * ascending step order with one uniform block per pass. Only sources with a lower step index are
 * honoured, which is what makes the backward walk, the texture sharing and the dispatch order
 * agree.
 */
#include "gpu/effect_map_passes.hpp"

#include "gpu/rect_ops.hpp"
#include "gpu/uniform_records.hpp"
#include "gpu/upload_lut.hpp"

#include <algorithm>
#include <limits>
#include <map>

namespace gpu::fx {
namespace {

// Block k starts at k * 512 and holds a chunk record at its start and an op record at
// kUniformSlot. Both offsets are bound as uniform ranges, so they must stay multiples of the
// device's uniform offset alignment.
constexpr std::size_t kMapBlock = 512;

std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The sums are made in 64 bits and then clamped, so an edge at 2147483640 grown by 10 stops at
// 2147483647 instead of wrapping to a negative value.
geom::IntRect grown(const geom::IntRect &r, std::int32_t by) {
  return {saturate(std::int64_t{r.x0} - by), saturate(std::int64_t{r.y0} - by),
          saturate(std::int64_t{r.x1} + by), saturate(std::int64_t{r.y1} + by)};
}

// An empty rectangle is left out rather than merged, because its corners would stretch the result:
// {0,0,0,0} joined with {50,50,60,60} must stay {50,50,60,60}.
geom::IntRect joined(const geom::IntRect &a, const geom::IntRect &b) {
  if (a.empty())
    return b;
  if (b.empty())
    return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

PlannedPass map_pass_values(const MapStep &step) {
  PlannedPass pass;
  pass.kind = step.kind;
  pass.mode = 1;
  pass.p[0] = step.p0;
  pass.p[1] = step.p1;
  pass.p[3] = step.p3;
  pass.p4 = step.p4;
  return pass;
}

} // namespace

// The radii are those stored with the fields in the table, not the ones this program asked for in
// its own requests.
std::vector<std::int32_t> entry_step_reaches(const PreparedEffect &program,
                                             const FieldTable &fields) {
  FieldRadii radii;
  for (const auto &[code, field] : fields)
    radii[code] = field.radius;
  return program_step_reaches(program, radii);
}

// Gives the area each step must draw, clipped to the region and empty where nothing is needed.
// With an update of {100,100,110,110} and a reach of 10, a slotted step draws {90,90,120,120}; if
// its margin is 1, its source steps must cover {89,89,121,121}.
std::vector<geom::IntRect> needed_rects(const PreparedEffect &program,
                                        std::span<const std::int32_t> reaches,
                                        const geom::IntRect &update, const geom::IntRect &region) {
  const std::size_t n = program.steps.size();
  std::vector<geom::IntRect> rects(n);
  for (std::size_t i = 0; i < n; ++i)
    if (program.steps[i].slot && !update.empty())
      rects[i] = intersect(grown(update, reaches[i]), region);
  // Descending order matters: a step has collected the demands of all its later readers before it
  // passes its own demand on to its sources.
  for (std::size_t i = n; i-- > 0;) {
    if (rects[i].empty())
      continue;
    const geom::IntRect g = intersect(grown(rects[i], program.steps[i].margin), region);
    if (g.empty())
      continue;
    for (const MapSource &s : program.steps[i].sources)
      if (s.kind == kSourceStep && s.step < i)
        rects[s.step] = joined(rects[s.step], g);
  }
  for (geom::IntRect &r : rects)
    if (r.empty())
      r = {};
  return rects;
}

// Hands out texture numbers so that temporaries whose lifetimes don't overlap share one. In a
// chain 0, 1, 2, 3 with only step 3 slotted, step 0 gets number 0, step 1 gets number 1, and step
// 2 takes number 0 again, so two textures are enough.
TemporaryPlan plan_temporaries(const PreparedEffect &program) {
  const std::size_t n = program.steps.size();
  std::vector<std::size_t> last_use(n, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (const MapSource &s : program.steps[i].sources)
      if (s.kind == kSourceStep && s.step < i)
        last_use[s.step] = std::max(last_use[s.step], i);
  TemporaryPlan plan;
  plan.number.assign(n, std::nullopt);
  std::vector<std::pair<std::size_t, std::size_t>> live; // (step, number)
  std::vector<std::size_t> free_numbers;
  for (std::size_t i = 0; i < n; ++i) {
    std::erase_if(live, [&](const auto &entry) {
      // A temporary last read by step i itself is still kept, otherwise step i could be given the
      // very texture it reads as its target.
      if (last_use[entry.first] >= i)
        return false;
      free_numbers.push_back(entry.second);
      return true;
    });
    if (program.steps[i].slot)
      continue;
    std::size_t number = plan.count;
    if (free_numbers.empty()) {
      ++plan.count;
    } else {
      number = free_numbers.back();
      free_numbers.pop_back();
    }
    plan.number[i] = number;
    live.emplace_back(i, number);
  }
  return plan;
}

TextureId resolve_map_input(const MapInputs &inputs, std::span<const TextureId> targets,
                            std::size_t step, const MapSource &src) {
  if (src.kind == kSourceShape)
    return inputs.shape;
  if (src.kind == kSourceField) {
    const auto found = inputs.fields->find(src.code);
    return found == inputs.fields->end() ? 0 : found->second.texture;
  }
  if (src.kind == kSourceStep && src.step < step)
    return targets[src.step];
  return 0;
}

std::expected<void, GpuError> run_effect_maps(MapServices &services, const MapInputs &inputs,
                                              std::span<const TextureId> slots,
                                              const PreparedEffect &program,
                                              const geom::IntRect &update, MapCounters &counters) {
  ++counters.map_renders;
  const std::size_t n = program.steps.size();
  const std::vector<std::int32_t> reaches = entry_step_reaches(program, *inputs.fields);
  const std::vector<geom::IntRect> rects = needed_rects(program, reaches, update, inputs.region);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < n; ++i)
    if (!rects[i].empty())
      order.push_back(i);
  // Returning here comes before any texture is lent or buffer created, so there is nothing to
  // release.
  if (order.empty())
    return {};
  Backend &backend = services.backend;

  const TemporaryPlan temps = plan_temporaries(program);
  std::vector<std::size_t> lent;
  std::vector<TextureId> scratch(temps.count, 0);
  // Temporaries have the size of the whole region, so one origin serves all passes whatever part
  // of it they draw.
  const auto w = static_cast<std::int32_t>(inputs.region.width());
  const auto h = static_cast<std::int32_t>(inputs.region.height());
  for (std::size_t k = 0; k < temps.count; ++k) {
    auto index = services.scratch.lend(backend, w, h, lent, services.compose);
    if (!index)
      return std::unexpected(index.error());
    scratch[k] = services.scratch.texture(*index);
  }
  std::vector<TextureId> targets(n, 0);
  // A slot index past the end of the span gives target 0, and the dispatch loop passes over such a
  // step. Steps without a slot have a number from the plan.
  for (std::size_t i = 0; i < n; ++i) {
    const MapStep &s = program.steps[i];
    if (s.slot)
      targets[i] = *s.slot < slots.size() ? slots[*s.slot] : 0;
    else
      targets[i] = scratch[*temps.number[i]];
  }

  // Blocks follow the position in the draw order, not the step index, so the dispatch offsets
  // below must use the same k.
  std::vector<std::byte> bytes(order.size() * kMapBlock, std::byte{0});
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::span<std::byte> block = std::span(bytes).subspan(k * kMapBlock, kMapBlock);
    write_chunk_record(block.subspan(0, kChunkRecordSize), inputs.region);
    write_op_record(block.subspan(kUniformSlot, kOpRecordSize),
                    map_pass_values(program.steps[order[k]]), {});
  }
  auto buffer = backend.create_uniform_buffer("vm_fx_uniforms", bytes);
  if (!buffer)
    return std::unexpected(buffer.error());

  // Tables are keyed by address, so steps that share one vector, such as the two passes of a blur,
  // upload it once.
  std::map<const std::vector<float> *, TextureId> tables;
  std::expected<void, GpuError> outcome;
  for (std::size_t k = 0; k < order.size() && outcome; ++k) {
    const std::size_t i = order[k];
    const MapStep &s = program.steps[i];
    auto resolve = [&](const MapSource &src) { return resolve_map_input(inputs, targets, i, src); };
    TextureId table = 0;
    if (s.table) {
      auto [at, fresh] = tables.try_emplace(s.table.get(), 0);
      if (fresh) {
        auto made = upload_lut(backend, *s.table, 1);
        if (!made) {
          outcome = std::unexpected(made.error());
          // Leaving the loop instead of the function lets the tables already uploaded and the
          // uniform buffer be destroyed below.
          break;
        }
        at->second = *made;
      }
      table = at->second;
    }
    // The pipeline is chosen by the format its kernel writes, which differs between slots and
    // temporaries.
    const TextureFormat format = s.slot ? TextureFormat::R16F : TextureFormat::R32F;
    const std::optional<PipelineId> pipeline = services.pipeline(s.kind, format);
    if (!pipeline || targets[i] == 0)
      continue;
    Dispatch d;
    d.pipeline = *pipeline;
    d.target = targets[i];
    d.inputs = {resolve(s.sources[0]),
                resolve(s.sources[1]),
                resolve(s.sources[2]),
                0,
                table,
                0,
                0,
                s.pattern ? services.pattern_texture(*s.pattern) : 0};
    d.uniforms = *buffer;
    d.chunk_offset = static_cast<std::uint32_t>(k * kMapBlock);
    d.op_offset = static_cast<std::uint32_t>(k * kMapBlock + kUniformSlot);
    // Textures start at the region's origin: with a region at (100, 200), the rectangle
    // {110,220,130,240} is drawn at {10,20,30,40}.
    d.draw = offset(rects[i], -inputs.region.x0, -inputs.region.y0);
    {
      const LabelScope label(backend, "vm_fx_map");
      backend.dispatch(d);
    }
    counters.pixels += static_cast<std::uint64_t>(area(rects[i]));
    ++counters.passes;
  }
  for (const auto &[_, t] : tables)
    backend.destroy_texture(t);
  backend.destroy_buffer(*buffer);
  return outcome;
}

} // namespace gpu::fx
