/*
 * Turns a document's layers into an ordered list of GPU passes, or an error saying why the CPU
 * must composite them. plan_document clears a base slot, skips what lies under the topmost opaque
 * fill and hands the rest to plan_stack, which folds each base layer with its clipped followers
 * onto the running composite, bottom first. blend_layer_restricted wraps that step for layers with
 * restricted channels or Blend If. Each step uses up its reference on the backdrop and returns the
 * slot that replaces it.
 */
#include "gpu/plan_document.hpp"

#include "gpu/adjust_params.hpp"
#include "plan_layer.hpp"

#include "compose/layer_bounds.hpp"
#include "compose/layer_pixels.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace gpu::plan {
namespace {

constexpr std::uint32_t kMaxSide = std::numeric_limits<std::int32_t>::max();

// A side above 2,147,483,647 is clamped, as a plain cast would turn it negative.
std::int32_t saturate_side(std::uint32_t side) noexcept {
  return static_cast<std::int32_t>(std::min(side, kMaxSide));
}

// Each 16-bit Blend If value packs its two slider positions as lo x 256 + hi.
float pack(const doc::BlendLimit &limit) {
  // Positions 10 and 20 give 2580; a float holds every 16-bit value exactly.
  return static_cast<float>(limit.first) * 256 + static_cast<float>(limit.second);
}

} // namespace

std::array<Vec4, 4> blend_if_params(const doc::Layer &layer) {
  std::array<Vec4, 4> out{};
  for (std::size_t e = 0; e < out.size(); ++e) {
    // A layer with fewer than four ranges gets default-constructed channels for the rest; ranges
    // past the fourth are not read.
    doc::BlendIfChannel channel;
    if (e < layer.blend_if.ranges.size())
      channel = layer.blend_if.ranges[e];
    out[e] = {pack(channel.this_layer.black), pack(channel.this_layer.white),
              pack(channel.underlying.black), pack(channel.underlying.white)};
  }
  return out;
}

// Mixes `composited` back towards the backdrop by the layer's Blend If ranges and consumes a
// reference on both. If the layer's content cannot be planned, it sets `status`, emits nothing and
// returns `composited`.
Slot blend_if_pass(PassPlan &plan, const doc::Layer &layer, Slot backdrop, Slot composited,
                   std::expected<Slot, GpuError> &status) {
  PlannedPass pass;
  pass.kind = PassKind::Lerp;
  pass.flags = F_BLEND_IF;
  pass.inputs[0] = backdrop;
  pass.inputs[1] = composited;
  const bool adjustment = std::holds_alternative<doc::AdjustmentContent>(layer.content);
  if (!adjustment) {
    // The content is planned by itself because `composited` already has the backdrop mixed in. An
    // adjustment has no content of its own, which p4.y = 1 tells the pass.
    auto own = plan_content(plan, layer);
    if (!own) {
      status = std::unexpected(own.error());
      return composited;
    }
    pass.inputs[2] = *own;
  }
  pass.p = blend_if_params(layer);
  pass.p4 = {plan.mode == color::ColorMode::Rgb ? 0.0f : 1.0f, adjustment ? 1.0f : 0.0f, 0, 0};
  return emit(plan, std::move(pass));
}

// Runs `body`, then restores what the layer may not change by mixing the old backdrop back in.
// `body` must consume the caller's reference on the backdrop, as every later pass here needs one
// more.
std::expected<Slot, GpuError>
blend_layer_restricted(PassPlan &plan, const doc::Layer &base, Slot backdrop,
                       const std::function<std::expected<Slot, GpuError>()> &body) {
  const auto weights = compose::channel_include_weights(base, plan.mode);
  const bool restrict = weights.has_value();
  const bool blend_if = compose::blend_if_active(base, plan.mode);
  if (!restrict && !blend_if)
    return body();
  // Keeps the backdrop's slot from being reused while `body` plans its passes. After an error this
  // reference stays taken, so the plan has to be dropped, as plan_document does.
  take(plan, backdrop);
  auto layered = body();
  if (!layered)
    return layered;
  Slot result = *layered;
  if (restrict) {
    if (blend_if)
      take(plan, backdrop);
    PlannedPass pass;
    pass.kind = PassKind::Lerp;
    pass.flags = F_CHANNELS;
    pass.inputs[0] = backdrop;
    pass.inputs[1] = result;
    pass.p[0] = {(*weights)[0], (*weights)[1], (*weights)[2], 1.0f};
    result = emit(plan, std::move(pass));
  }
  if (blend_if) {
    // Starts out as a success; blend_if_pass overwrites it only on an error.
    std::expected<Slot, GpuError> status = result;
    result = blend_if_pass(plan, base, backdrop, result, status);
    if (!status)
      return status;
  }
  return result;
}

namespace {

// Only `slot` is live, held once: the composite so far is in it alone.
bool sole_live_slot(const PassPlan &plan, Slot slot) {
  for (std::size_t i = 0; i < plan.counts.size(); ++i)
    if (plan.counts[i] != (i == slot ? 1 : 0))
      return false;
  return true;
}

// A visible solid fill over everything in Normal mode at full strength, opaque, with nothing
// that could let the layers below show: they need no planning.
bool is_opaque_cover(const doc::Layer &layer) {
  const auto *fill = std::get_if<doc::FillContent>(&layer.content);
  // The opacities are tested as !(x >= 1) so that a NaN also disqualifies the layer.
  if (!fill || !layer.visible || layer.clipped || layer.blend != doc::BlendMode::Normal ||
      !(layer.opacity >= 1) || !(layer.fill_opacity >= 1) || layer.excluded_channels != 0 ||
      !doc::blend_if_is_default(layer.blend_if) || layer.vector_mask ||
      (layer.mask && layer.mask->enabled) || compose::effects_active(layer))
    return false;
  // A layer whose cache belongs to its current fill is planned in the ordinary way, not judged by
  // the fill's colour.
  if (layer.fill_cache && layer.fill_cache->first == fill->fill)
    return false;
  const auto *solid = std::get_if<doc::SolidFill>(&fill->fill);
  return solid && solid->color.alpha >= 1;
}

} // namespace

// Records no marks, since there is no document index to count from.
std::expected<Slot, GpuError> plan_stack(PassPlan &plan, std::span<const doc::Layer> layers,
                                         Slot backdrop) {
  return plan_stack(plan, layers, backdrop, std::nullopt);
}

std::expected<Slot, GpuError> plan_stack(PassPlan &plan, std::span<const doc::Layer> layers,
                                         Slot backdrop, std::optional<std::uint64_t> marks_from) {
  Slot running = backdrop;
  std::size_t i = 0;
  while (i < layers.size()) {
    const doc::Layer &base = layers[i];
    std::size_t end = i + 1;
    // A base takes the whole run of clipped layers above it. Clipped layers at the start of the
    // list have no base, so each forms a group by itself.
    if (!base.clipped)
      while (end < layers.size() && layers[end].clipped)
        ++end;
    const std::span<const doc::Layer> clipped = layers.subspan(i + 1, end - i - 1);
    // Moves on before the visibility test, so a hidden base takes its clipped layers with it.
    i = end;
    if (!base.visible)
      continue;
    if (compose::plan_layer_effects_query(base, clipped))
      return std::unexpected(
          GpuError{fmt::format("Advanced Blending on `{}` (composited on the CPU)", base.name)});
    auto next = blend_layer_restricted(plan, base, running,
                                       [&] { return plan_layer(plan, base, clipped, running); });
    if (!next)
      return next;
    running = *next;
    const bool adjustment = std::holds_alternative<doc::AdjustmentContent>(base.content);
    // Integer documents get an extra pass after an adjustment, scaled to 255 steps for 8 bits and
    // 32768 for the other integer depth. Float documents have no steps to return to.
    if (adjustment && plan.sample != color::SampleFormat::F32) {
      PlannedPass quant;
      quant.kind = PassKind::Lerp;
      quant.flags = F_QUANT;
      quant.inputs[0] = running;
      quant.p[0][0] = plan.sample == color::SampleFormat::U8 ? 255.0f : 32768.0f;
      running = emit(plan, std::move(quant));
    }
    // `i` already points past the group. With marks_from 3 and a first group of three layers, the
    // mark names layer 6, the number of passes so far and the slot holding the composite.
    if (marks_from && sole_live_slot(plan, running))
      plan.marks.push_back({*marks_from, *marks_from + i, plan.passes.size(), running});
  }
  return running;
}

std::expected<PlanResult, GpuError> plan_document(const doc::Document &document) {
  if (document.mode == color::ColorMode::Multichannel)
    return std::unexpected(GpuError{"Multichannel inks (printed on the CPU)"});
  PassPlan plan;
  plan.sample = document.depth;
  plan.mode = document.mode;
  plan.one_channel_or_float =
      document.depth == color::SampleFormat::F32 || document.mode == color::ColorMode::Bitmap ||
      document.mode == color::ColorMode::Grayscale || document.mode == color::ColorMode::Duotone;
  plan.transfer_gamma = document.depth == color::SampleFormat::F32 ? 1.0f : 1.732f;
  plan.document = &document;
  plan.chunk = {0, 0, saturate_side(document.size.width), saturate_side(document.size.height)};
  PlannedPass clear;
  clear.kind = PassKind::Clear;
  const Slot base = emit(plan, std::move(clear));
  std::size_t start = document.layers.size();
  // Searches from the top down and stops just above the topmost cover. With five layers and the
  // cover at index 2, the loop ends at 3 and the next step makes it 2, so layers 0 and 1 are not
  // planned. Without a cover, start reaches 0 and all layers are kept.
  while (start > 0 && !is_opaque_cover(document.layers[start - 1]))
    --start;
  start = start > 0 ? start - 1 : 0;
  // `start` is passed on so that marks count from the document's first layer, not from the
  // subspan's.
  auto result = plan_stack(plan, std::span(document.layers).subspan(start), base, start);
  if (!result)
    return std::unexpected(result.error());
  return PlanResult{std::move(plan.passes), std::move(plan.effect_layers), std::move(plan.marks),
                    static_cast<std::uint32_t>(plan.counts.size()), *result};
}

} // namespace gpu::plan
