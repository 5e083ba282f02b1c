#pragma once
// A back end without a device: it hands out handles, counts the work it is given, answers polls
// as told and lets a test report a lost device or an error through the installed handlers, so
// the compositor's and the health record's rules are checked anywhere.

#include "gpu/backend.hpp"
#include "gpu/tile_block_write.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gpu_test {

class FakeBackend final : public gpu::Backend {
public:
  std::string_view name() const noexcept override { return "fake"; }
  gpu::DeviceLimits limits() const noexcept override { return limits_; }

  std::expected<gpu::TextureId, gpu::GpuError> create_texture(std::string_view label, std::int32_t,
                                                              std::int32_t,
                                                              gpu::TextureFormat format) override {
    ++textures_created;
    created.push_back({std::string(label), format});
    formats_[next_] = format;
    return next_++;
  }
  void destroy_texture(gpu::TextureId) noexcept override { ++textures_destroyed; }
  void write_texture(gpu::TextureId texture, const geom::IntRect &rect,
                     std::span<const float> samples) override {
    ++writes;
    written.push_back({texture, rect});
    last_samples.assign(samples.begin(), samples.end());
  }
  void write_texels(gpu::TextureId texture, const geom::IntRect &rect,
                    std::span<const std::uint8_t> texels) override {
    ++writes;
    written.push_back({texture, rect});
    last_samples = gpu::texel_samples(formats_.at(texture), texels);
  }
  void read_texture(gpu::TextureId, const geom::IntRect &, std::span<float>) override {}
  void clear_texture(gpu::TextureId, const geom::IntRect &) override { ++work; }
  void copy_texture(gpu::TextureId source, const geom::IntRect &rect, gpu::TextureId target,
                    std::int32_t x, std::int32_t y) override {
    ++copies;
    copied.push_back({source, rect, target, x, y, labels_.empty() ? "" : labels_.back()});
  }
  std::expected<gpu::BufferId, gpu::GpuError>
  create_uniform_buffer(std::string_view, std::span<const std::byte>) override {
    return next_++;
  }
  void destroy_buffer(gpu::BufferId) noexcept override {}
  std::expected<gpu::PipelineId, gpu::GpuError> create_pipeline(std::string_view label,
                                                                std::string_view) override {
    if (label == fail_pipeline)
      raise("Validation Error: kernel " + std::string(label) + " rejected");
    if (label == refuse_pipeline)
      return std::unexpected(gpu::GpuError{"kernel " + std::string(label) + " refused"});
    return next_++;
  }
  void dispatch(const gpu::Dispatch &d) override {
    ++work;
    dispatches.push_back(d);
    dispatch_labels.push_back(labels_.empty() ? "" : labels_.back());
  }
  std::optional<gpu::QueryId> write_timestamp() override {
    if (!limits_.timestamps)
      return std::nullopt;
    ticks_ += tick_;
    stamps_[next_] = ticks_;
    return next_++;
  }
  std::optional<std::uint64_t> timestamp_ns(gpu::QueryId query) override {
    return stamps_.contains(query) ? std::optional(stamps_[query]) : std::nullopt;
  }
  bool timestamp_ready(gpu::QueryId) override { return timestamps_ready; }
  void release_timestamp(gpu::QueryId query) noexcept override { stamps_.erase(query); }
  void push_label(std::string_view label) override { labels_.emplace_back(label); }
  void pop_label() override { labels_.pop_back(); }
  void submit() override { ++submits; }
  gpu::PollOutcome poll(gpu::PollMode) override {
    ++polls;
    return poll_outcome;
  }
  void set_handlers(gpu::LostHandler lost, gpu::ErrorHandler error) override {
    lost_ = std::move(lost);
    error_ = std::move(error);
  }

  void push_error_scope() override { scopes_.emplace_back(); }
  std::optional<std::string> pop_error_scope() override {
    auto first = std::move(scopes_.back());
    scopes_.pop_back();
    return first;
  }

  void lose(gpu::DeviceLossReason reason, std::string message) {
    lost_(reason, std::move(message));
  }
  // An error raised inside the current call: kept by an open scope, else uncaptured.
  void raise(std::string text) {
    if (!scopes_.empty()) {
      if (!scopes_.back())
        scopes_.back() = std::move(text);
    } else if (error_) {
      error_(text);
    }
  }
  std::string fail_pipeline;    // a pipeline of this label raises an error when created
  std::string refuse_pipeline;  // a pipeline of this label is not made
  bool timestamps_ready = true; // false: the device has not reached the written timestamps
  // The interval of the next timestamp after the current one, in ns (a tick is 1 ms).
  void set_tick(std::uint64_t ns) { tick_ = ns; }
  void report_error(std::string_view text) { error_(text); }
  void set_timestamps(bool on) { limits_.timestamps = on; }
  void set_max_texture(std::uint32_t side) { limits_.max_texture_2d = side; }

  struct Write {
    gpu::TextureId texture = 0;
    geom::IntRect rect;
  };
  std::vector<Write> written;
  struct Copy {
    gpu::TextureId source = 0;
    geom::IntRect rect;
    gpu::TextureId target = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string label; // of the labelled work the copy was recorded in
  };
  std::vector<Copy> copied;
  std::vector<float> last_samples; // of the latest texture write
  std::vector<gpu::Dispatch> dispatches;
  std::vector<std::string> dispatch_labels; // one per dispatch
  std::vector<std::pair<std::string, gpu::TextureFormat>> created;
  int textures_created = 0;
  int textures_destroyed = 0;
  int writes = 0;
  int work = 0;
  int copies = 0;
  int submits = 0;
  int polls = 0;
  gpu::PollOutcome poll_outcome = gpu::PollOutcome::Done;

private:
  gpu::DeviceLimits limits_{16384, true, std::uint64_t{1} << 31, 256, true};
  std::uint32_t next_ = 1;
  std::uint64_t ticks_ = 0;
  std::uint64_t tick_ = 1'000'000;
  std::map<gpu::QueryId, std::uint64_t> stamps_;
  std::map<gpu::TextureId, gpu::TextureFormat> formats_;
  gpu::LostHandler lost_;
  gpu::ErrorHandler error_;
  std::vector<std::optional<std::string>> scopes_;
  std::vector<std::string> labels_;
};

} // namespace gpu_test
