/*
 * Draws documents into GL textures that the window can show, behind the GpuCanvas interface.
 * make_window_gpu_canvas builds the back end, the device health record and the compositor on the
 * window's current context and hands them to one WindowGpuCanvas. Each draw checks the size and
 * the memory budget, makes or reuses the canvas texture, composes the layers and copies the result
 * into it chunk by chunk. Faults gather in the shared health record, which failure() reports.
 * After release() the compositor is gone, and a null compositor_ is how the other methods know it.
 */
#include "app/gpu_canvas.hpp"

#include "gpu/compositor.hpp"
#include "gpu/device_health.hpp"
#include "gpu/gl_backend.hpp"
#include "gpu/rect_ops.hpp"

#include <epoxy/gl.h>
#include <fmt/format.h>

#include <exception>
#include <utility>
#include <vector>

namespace app {
namespace {

// Carries a back end's event over to the interface's own type; a kind other than Error becomes
// Lost.
ui::DeviceEvent ui_event(const gpu::DeviceEvent &event) {
  return {event.kind == gpu::DeviceEventKind::Error ? ui::DeviceEvent::Kind::Error
                                                    : ui::DeviceEvent::Kind::Lost,
          event.message};
}

gpu::DeviceEvent gpu_event(const ui::DeviceEvent &event) {
  return {event.kind == ui::DeviceEvent::Kind::Error ? gpu::DeviceEventKind::Error
                                                     : gpu::DeviceEventKind::Lost,
          event.message};
}

// Rounded up, so a need just over the budget never reads as equal to it.
std::uint64_t mib_up(std::uint64_t bytes) { return (bytes >> 20) + ((bytes & 0xfffff) != 0); }

// The renderer's objects live on the window's context; the compositor goes before the back end
// that made its textures.
class WindowGpuCanvas final : public GpuCanvas {
public:
  WindowGpuCanvas(std::unique_ptr<gpu::Backend> backend, std::shared_ptr<gpu::DeviceHealth> health,
                  std::unique_ptr<gpu::GpuCompositor> compositor, gpu::TextureFormat format)
      : backend_(std::move(backend)), health_(std::move(health)),
        compositor_(std::move(compositor)), format_(format) {}
  ~WindowGpuCanvas() override { release_objects(); }

  std::optional<ui::DeviceEvent> failure() const override {
    const auto event = health_->failure();
    return event ? std::optional(ui_event(*event)) : std::nullopt;
  }

  // Drops the compositor and the canvas textures but keeps the back end and the health record, so
  // failure() still answers while draw() returns an error.
  void release(const ui::DeviceEvent &) override {
    release_objects();
    const auto event = health_->failure();
    loss_reason_ = event ? gpu::event_text(*event) : "GPU canvas released";
  }

  void record(const ui::DeviceEvent &event) override { health_->record(gpu_event(event)); }

  // Gives nothing once the canvas is released or while the compositor has no valid reading, so a
  // caller must not take an empty result for a time of zero.
  std::optional<GpuFrameTime> take_frame_time() override {
    if (!compositor_)
      return std::nullopt;
    const gpu::PassTiming timing = compositor_->read_timing();
    return timing.valid ? std::optional(GpuFrameTime{timing.gpu_ms, timing.pixels}) : std::nullopt;
  }

  std::uint64_t budget_bytes() const override {
    return compositor_ ? compositor_->canvas_layer_budget() : 0;
  }

  // The checks run before anything is allocated, so a document refused for its size or its memory
  // need leaves the caller's texture as it was. Of the refusals, only the one for memory fills in
  // the layer fit, with the need and the budget in bytes.
  GpuCanvasDraw draw(const doc::Document &document, CanvasTexture &texture) override {
    if (!compositor_)
      return {"the GPU canvas was released", std::nullopt, 0};
    const auto width = static_cast<std::int32_t>(document.size.width);
    const auto height = static_cast<std::int32_t>(document.size.height);
    const std::uint32_t largest = backend_->limits().max_texture_2d;
    // The unsigned sizes are compared with the limit as well, so a size that does not fit the
    // signed type cannot slip through the cast.
    if (width < 1 || height < 1 || document.size.width > largest || document.size.height > largest)
      return {
          fmt::format("the document is larger than the GPU's largest texture ({} pixels)", largest),
          std::nullopt, 0};
    const geom::IntRect region{0, 0, width, height};
    // The layers' textures and the canvas texture itself.
    const std::uint64_t needed =
        compositor_->estimate_layer_bytes(document, region) +
        std::uint64_t(document.size.width) * document.size.height * gpu::bytes_per_texel(format_);
    const std::uint64_t budget = compositor_->canvas_layer_budget();
    // A need equal to the budget still passes. The canvas texture is counted even when it exists
    // already: 4000 x 3000 at 8 bytes a texel adds 96000000 bytes to the layers.
    if (needed > budget)
      return {fmt::format("the document needs {} MiB of GPU memory for its layers and picture, "
                          "over the budget of {} MiB",
                          mib_up(needed), budget >> 20),
              GpuLayerFit{document.id, needed, budget}, 0};
    if (auto made = fit_texture(texture, document); !made)
      return {made.error(), std::nullopt, 0};
    return compose_into(document, region, texture);
  }

  void forget(CanvasTexture &texture) override { forget_texture(texture); }

private:
  // A texture of the right size is reused, so repeated draws of one document do not allocate.
  // Otherwise the old one goes first, which avoids holding both at once; if the new one cannot be
  // made, the caller is left with an empty CanvasTexture.
  std::expected<void, std::string> fit_texture(CanvasTexture &texture,
                                               const doc::Document &document) {
    if (texture.texture != 0 && texture.width == document.size.width &&
        texture.height == document.size.height)
      return {};
    forget_texture(texture);
    auto made = backend_->create_texture("canvas", static_cast<std::int32_t>(document.size.width),
                                         static_cast<std::int32_t>(document.size.height), format_);
    if (!made)
      return std::unexpected(made.error().text);
    // The canvas image is drawn scaled: filter it as the CPU picture is.
    glTextureParameteri(*made, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(*made, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    textures_.push_back(*made);
    texture = CanvasTexture{};
    texture.texture = *made;
    texture.width = document.size.width;
    texture.height = document.size.height;
    return {};
  }

  void forget_texture(CanvasTexture &texture) {
    // Only textures still on the list are destroyed. After release_objects the list is empty, so a
    // handle the caller kept is just cleared and its texture is not destroyed a second time.
    if (texture.texture != 0 && std::erase(textures_, texture.texture) > 0)
      backend_->destroy_texture(texture.texture);
    texture = {};
  }

  GpuCanvasDraw compose_into(const doc::Document &document, const geom::IntRect &region,
                             CanvasTexture &texture) {
    const gpu::TextureId target = texture.texture;
    auto copy = [target](gpu::Backend &backend, gpu::TextureId chunk_texture,
                         const geom::IntRect &chunk) {
      // The compositor hands over chunks placed in document coordinates, while each chunk's
      // texture starts at its own origin. A chunk with its corner at (512, 256) is read from (0,
      // 0) and written at (512, 256).
      backend.copy_texture(chunk_texture, gpu::offset(chunk, -chunk.x0, -chunk.y0), target,
                           chunk.x0, chunk.y0);
    };
    std::expected<gpu::ComposeStats, gpu::GpuError> stats;
    try {
      stats = compositor_->compose(document, region, copy);
    } catch (const std::exception &fault) {
      // A compositor that stopped half way leaves the device in no known state.
      health_->record({gpu::DeviceEventKind::Lost, fault.what()});
      return {std::string(fault.what()), std::nullopt, 0};
    }
    if (!stats)
      return {stats.error().text, std::nullopt, 0};
    backend_->submit();
    // Checked after the submit, so that the commands of this draw are covered. The outcome is not
    // part of the returned value; callers learn of it through failure().
    health_->check(*backend_);
    return {std::nullopt, std::nullopt, stats->tiles_uploaded};
  }

  // The textures are destroyed through the back end, so this has to run while backend_ is alive.
  // Running it twice does no harm: the compositor is null and the list empty by then.
  void release_objects() {
    compositor_.reset();
    for (const gpu::TextureId id : textures_)
      backend_->destroy_texture(id);
    textures_.clear();
  }

  std::unique_ptr<gpu::Backend> backend_;
  std::shared_ptr<gpu::DeviceHealth> health_;
  std::unique_ptr<gpu::GpuCompositor> compositor_;
  gpu::TextureFormat format_;
  std::vector<gpu::TextureId> textures_; // the canvas textures this renderer made
  std::optional<std::string> loss_reason_;
};

} // namespace

// The window's GL context must be current. A failure at either step returns its text, and what was
// built so far is freed on the way out.
std::expected<std::unique_ptr<GpuCanvas>, std::string> make_window_gpu_canvas() {
  auto backend = gpu::create_gl_backend_on_current();
  if (!backend)
    return std::unexpected(backend.error().text);
  std::shared_ptr<gpu::DeviceHealth> health = gpu::new_device_health(**backend);
  const gpu::TextureFormat format = gpu::choose_accumulator_format((*backend)->limits());
  auto compositor = gpu::build_compositor(**backend, format);
  if (!compositor)
    return std::unexpected(compositor.error().text);
  (*compositor)->set_health(health);
  (void)(*compositor)->enable_timing();
  // Moving the unique_ptr leaves the back end at the same address, so what was built from
  // **backend still refers to the right object.
  return std::make_unique<WindowGpuCanvas>(std::move(*backend), std::move(health),
                                           std::move(*compositor), format);
}

} // namespace app
