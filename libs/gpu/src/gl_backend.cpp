/*
 * Implements the Backend interface with compute shaders on desktop OpenGL. Ids handed out are the
 * GL object names themselves, while side tables keep the texture formats and uniform locations
 * that later calls look up, so transfers and dispatches need objects created through the same
 * instance. Clears, copies and dispatches each end in a full memory barrier, which lets a
 * following call use their results directly. Errors come in through the debug callback and go to
 * the innermost error scope or, without one, to the handler. The context must be current on the
 * calling thread.
 */
#include "gpu/gl_backend.hpp"

#include "gl_context.hpp"

#include <epoxy/gl.h>
#include <fmt/format.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gpu {
namespace {

// dispatch divides by this to count workgroups, so it has to equal the local size the kernels
// declare in both directions.
constexpr GLuint kLocalSize = 16;

struct TextureInfo {
  std::int32_t width = 0;
  std::int32_t height = 0;
  TextureFormat format = TextureFormat::Rgba32F;
};

GLenum internal_format(TextureFormat format) noexcept {
  switch (format) {
  case TextureFormat::Rgba32F:
    return GL_RGBA32F;
  case TextureFormat::Rgba16F:
    return GL_RGBA16F;
  case TextureFormat::R32F:
    return GL_R32F;
  case TextureFormat::R16F:
    return GL_R16F;
  case TextureFormat::Rgba8:
    return GL_RGBA8;
  case TextureFormat::R8:
    return GL_R8;
  }
  // Reached only by a value that is none of the enumerators above.
  return GL_RGBA32F;
}

bool is_rgba(TextureFormat format) noexcept {
  return format == TextureFormat::Rgba32F || format == TextureFormat::Rgba16F ||
         format == TextureFormat::Rgba8;
}

class GlBackend final : public Backend {
public:
  explicit GlBackend(std::unique_ptr<GlContext> context) : context_(std::move(context)) {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    limits_.max_texture_2d = static_cast<std::uint32_t>(size);
    GLint64 block = 0;
    glGetInteger64v(GL_MAX_UNIFORM_BLOCK_SIZE, &block);
    // A buffer is bound by range, 256-byte slots at a time: its own size is bounded by memory.
    limits_.max_buffer_size = std::uint64_t{1} << 31;
    // 256 is the largest alignment the GL standard lets a device demand, so it is a valid fallback
    // if the query writes nothing.
    GLint align = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    limits_.uniform_offset_alignment = static_cast<std::uint32_t>(align);
    GLint bits = 0;
    // Zero counter bits mean the timer can't be used; write_timestamp then returns no query.
    glGetQueryiv(GL_TIMESTAMP, GL_QUERY_COUNTER_BITS, &bits);
    limits_.timestamps = bits > 0;
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output delivers an error inside the call that caused it. Otherwise a message
    // could arrive after its error scope had been popped, or on another thread.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    // GL keeps this raw pointer, so the object must stay at its address until the destructor
    // clears the callback.
    glDebugMessageCallback(&GlBackend::debug_message, this);
    const float zero[4] = {0, 0, 0, 0};
    // A single texel of zeros, bound wherever a dispatch leaves an input at 0, so that the kernel
    // reads zeros and not a texture left over from an earlier pass.
    glCreateTextures(GL_TEXTURE_2D, 1, &placeholder_);
    glTextureStorage2D(placeholder_, 1, GL_RGBA32F, 1, 1);
    glTextureSubImage2D(placeholder_, 0, 0, 0, 1, 1, GL_RGBA, GL_FLOAT, zero);
    constexpr std::string_view kDummy = "vm_compose_dummy";
    glObjectLabel(GL_TEXTURE, placeholder_, static_cast<GLsizei>(kDummy.size()), kDummy.data());
  }

  // The body runs before the members are destroyed, so an owned context still exists while the
  // objects are deleted.
  ~GlBackend() override {
    for (auto &[id, info] : textures_)
      glDeleteTextures(1, &id);
    for (auto &[id, location] : programs_)
      glDeleteProgram(id);
    for (GLuint buffer : buffers_)
      glDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &placeholder_);
    // A borrowed context lives on after this object, so it must not keep a callback that points to
    // it.
    glDebugMessageCallback(nullptr, nullptr);
  }

  std::string_view name() const noexcept override { return "gl"; }
  DeviceLimits limits() const noexcept override { return limits_; }

  std::expected<TextureId, GpuError> create_texture(std::string_view label, std::int32_t width,
                                                    std::int32_t height,
                                                    TextureFormat format) override {
    // The sizes are tested for being positive first; only then is the conversion to unsigned
    // meaningful.
    if (width < 1 || height < 1 || std::uint32_t(width) > limits_.max_texture_2d ||
        std::uint32_t(height) > limits_.max_texture_2d)
      return std::unexpected(GpuError{fmt::format(
          "texture {} of {} x {} is outside the device's limits", label, width, height)});
    GLuint id = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &id);
    glTextureStorage2D(id, 1, internal_format(format), width, height);
    glObjectLabel(GL_TEXTURE, id, static_cast<GLsizei>(label.size()), label.data());
    textures_[id] = {width, height, format};
    return id;
  }

  void destroy_texture(TextureId texture) noexcept override {
    // Erasing first filters out ids that are unknown, 0 or already destroyed, so GL is asked to
    // delete only textures this object owns.
    if (textures_.erase(texture) > 0)
      glDeleteTextures(1, &texture);
  }

  void write_texture(TextureId texture, const geom::IntRect &rect,
                     std::span<const float> samples) override {
    if (rect.empty())
      return;
    const TextureInfo &info = textures_.at(texture);
    // Rows of floats are multiples of 4 bytes, so this alignment adds no padding and the samples
    // can be tightly packed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTextureSubImage2D(texture, 0, rect.x0, rect.y0, rect.width(), rect.height(),
                        is_rgba(info.format) ? GL_RGBA : GL_RED, GL_FLOAT, samples.data());
  }

  void write_texels(TextureId texture, const geom::IntRect &rect,
                    std::span<const std::uint8_t> texels) override {
    if (rect.empty())
      return;
    const TextureInfo &info = textures_.at(texture);
    // The raw bytes are taken in the texture's own component type, so a caller must supply half
    // floats for the 16-bit formats.
    const GLenum type =
        info.format == TextureFormat::Rgba8 || info.format == TextureFormat::R8 ? GL_UNSIGNED_BYTE
        : info.format == TextureFormat::Rgba16F || info.format == TextureFormat::R16F
            ? GL_HALF_FLOAT
            : GL_FLOAT;
    // Rows are packed without padding. At an alignment of 4, an R8 rectangle 3 texels wide would
    // be read as 4 bytes per row and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTextureSubImage2D(texture, 0, rect.x0, rect.y0, rect.width(), rect.height(),
                        is_rgba(info.format) ? GL_RGBA : GL_RED, type, texels.data());
  }

  // Waits until the GPU has produced the texels. An empty rectangle leaves the samples untouched.
  void read_texture(TextureId texture, const geom::IntRect &rect,
                    std::span<float> samples) override {
    if (rect.empty())
      return;
    const TextureInfo &info = textures_.at(texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // The buffer size is passed along so that GL reports an error when the span is too small
    // instead of writing past its end.
    glGetTextureSubImage(texture, 0, rect.x0, rect.y0, 0, rect.width(), rect.height(), 1,
                         is_rgba(info.format) ? GL_RGBA : GL_RED, GL_FLOAT,
                         static_cast<GLsizei>(samples.size_bytes()), samples.data());
  }

  void clear_texture(TextureId texture, const geom::IntRect &rect) override {
    if (rect.empty())
      return;
    const TextureInfo &info = textures_.at(texture);
    // A null data pointer makes GL fill the rectangle with zeros.
    glClearTexSubImage(texture, 0, rect.x0, rect.y0, 0, rect.width(), rect.height(), 1,
                       is_rgba(info.format) ? GL_RGBA : GL_RED, GL_FLOAT, nullptr);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
  }

  void copy_texture(TextureId source, const geom::IntRect &rect, TextureId target,
                    std::int32_t target_x, std::int32_t target_y) override {
    if (rect.empty())
      return;
    // Texels are copied as raw bits without conversion, so the two formats must have the same
    // texel size.
    glCopyImageSubData(source, GL_TEXTURE_2D, 0, rect.x0, rect.y0, 0, target, GL_TEXTURE_2D, 0,
                       target_x, target_y, 0, static_cast<GLsizei>(rect.width()),
                       static_cast<GLsizei>(rect.height()), 1);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
  }

  std::expected<BufferId, GpuError>
  create_uniform_buffer(std::string_view label, std::span<const std::byte> bytes) override {
    GLuint id = 0;
    glCreateBuffers(1, &id);
    // With flags of 0 the contents can't be rewritten from the CPU afterwards; new values need a
    // new buffer.
    glNamedBufferStorage(id, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), 0);
    glObjectLabel(GL_BUFFER, id, static_cast<GLsizei>(label.size()), label.data());
    buffers_.push_back(id);
    return id;
  }

  void destroy_buffer(BufferId buffer) noexcept override {
    // The name is forgotten before it is deleted, so the destructor won't delete it a second time,
    // when GL may have given it to another buffer.
    std::erase(buffers_, buffer);
    glDeleteBuffers(1, &buffer);
  }

  std::expected<PipelineId, GpuError> create_pipeline(std::string_view label,
                                                      std::string_view source) override {
    const GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    const char *text = source.data();
    // A string_view need not end in a null character, so the length is passed explicitly.
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      // The log has to be fetched before the shader is deleted, since it goes away with it.
      std::string log = shader_log(shader);
      glDeleteShader(shader);
      return std::unexpected(GpuError{fmt::format("kernel {} does not compile: {}", label, log)});
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    // The linked program no longer needs the shader; while still attached it is only marked, and
    // it goes when the program is deleted.
    glDeleteShader(shader);
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      glDeleteProgram(program);
      return std::unexpected(GpuError{fmt::format("kernel {} does not link", label)});
    }
    glObjectLabel(GL_PROGRAM, program, static_cast<GLsizei>(label.size()), label.data());
    // The location is looked up once and kept for each dispatch. It is -1 if the kernel has no
    // such active uniform, and GL ignores a write to -1.
    programs_[program] = glGetUniformLocation(program, "u_draw");
    return program;
  }

  void dispatch(const Dispatch &d) override {
    if (d.draw.empty())
      return;
    const TextureInfo &target = textures_.at(d.target);
    glUseProgram(d.pipeline);
    glProgramUniform4i(d.pipeline, programs_.at(d.pipeline), d.draw.x0, d.draw.y0, d.draw.x1,
                       d.draw.y1);
    // All input slots are bound again on each dispatch, so no binding carries over from the
    // previous one.
    for (std::size_t i = 0; i < kInputSlots; ++i)
      glBindTextureUnit(static_cast<GLuint>(i), d.inputs[i] != 0 ? d.inputs[i] : placeholder_);
    // The image is bound with the target's own format, which has to match the format the kernel
    // declares for its output.
    glBindImageTexture(0, d.target, 0, GL_FALSE, 0, GL_WRITE_ONLY, internal_format(target.format));
    // Both records come from one buffer at different offsets, each of which has to respect
    // uniform_offset_alignment.
    glBindBufferRange(GL_UNIFORM_BUFFER, 0, d.uniforms, d.chunk_offset, 16);
    glBindBufferRange(GL_UNIFORM_BUFFER, 1, d.uniforms, d.op_offset, 176);
    // Rounds up to whole groups: a width of 33 needs 3 groups, or 48 columns, of which the last 15
    // lie outside u_draw.
    glDispatchCompute((static_cast<GLuint>(d.draw.width()) + kLocalSize - 1) / kLocalSize,
                      (static_cast<GLuint>(d.draw.height()) + kLocalSize - 1) / kLocalSize, 1);
    // Image writes are not ordered against later texture reads by themselves; without the barrier
    // the next pass could sample old texels.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
  }

  // The caller owns the returned query and has to hand it to release_timestamp.
  std::optional<QueryId> write_timestamp() override {
    if (!limits_.timestamps)
      return std::nullopt;
    GLuint query = 0;
    glGenQueries(1, &query);
    glQueryCounter(query, GL_TIMESTAMP);
    return query;
  }

  // Blocks until the result exists; timestamp_ready asks the same query without waiting.
  std::optional<std::uint64_t> timestamp_ns(QueryId query) override {
    GLuint64 value = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &value);
    return value;
  }

  bool timestamp_ready(QueryId query) override {
    GLint available = 0;
    glGetQueryObjectiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
    return available != 0;
  }

  void release_timestamp(QueryId query) noexcept override { glDeleteQueries(1, &query); }

  void push_label(std::string_view label) override {
    glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, static_cast<GLsizei>(label.size()),
                     label.data());
  }
  void pop_label() override { glPopDebugGroup(); }

  void submit() override { glFlush(); }

  // Reports the loss to the handler at most once, while each poll that sees a reset status still
  // returns DeviceError. Only WaitAll waits for the GPU to finish.
  PollOutcome poll(PollMode mode) override {
    if (mode == PollMode::WaitAll)
      glFinish();
    if (glGetGraphicsResetStatus() != GL_NO_ERROR) {
      if (lost_ && !lost_reported_) {
        // Set before the call, so a handler that polls again isn't notified a second time.
        lost_reported_ = true;
        lost_(DeviceLossReason::Unknown, "graphics reset");
      }
      return PollOutcome::DeviceError;
    }
    return PollOutcome::Done;
  }

  void set_handlers(LostHandler lost, ErrorHandler error) override {
    lost_ = std::move(lost);
    error_ = std::move(error);
  }

  // Scopes nest, and each starts out without an error.
  void push_error_scope() override { scopes_.emplace_back(); }

  // No value means either that the scope saw no error or that none was open.
  std::optional<std::string> pop_error_scope() override {
    if (scopes_.empty())
      return std::nullopt;
    std::optional<std::string> first = std::move(scopes_.back());
    scopes_.pop_back();
    return first;
  }

private:
  static std::string shader_log(GLuint shader) {
    GLint size = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &size);
    // At least one byte is allocated even for an empty log; the terminator GL writes and trailing
    // newlines are stripped below.
    std::string log(static_cast<std::size_t>(std::max(size, 1)), '\0');
    glGetShaderInfoLog(shader, size, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n'))
      log.pop_back();
    return log;
  }

  // Must be static to serve as a C callback; the user pointer given at registration leads back to
  // the object. Messages other than errors are dropped.
  static void GLAPIENTRY debug_message(GLenum, GLenum type, GLuint, GLenum, GLsizei length,
                                       const GLchar *message, const void *user) {
    auto *self = static_cast<GlBackend *>(const_cast<void *>(user));
    if (type != GL_DEBUG_TYPE_ERROR)
      return;
    const std::string_view text(message, static_cast<std::size_t>(length));
    if (!self->scopes_.empty()) {
      // A scope keeps its first error, as later ones are often consequences of it. While a scope
      // is open the handler isn't called.
      if (!self->scopes_.back())
        self->scopes_.back() = std::string(text);
    } else if (self->error_) {
      self->error_(text);
    }
  }

  // Null when the context belongs to someone else. Being declared first, it is destroyed after all
  // other members.
  std::unique_ptr<GlContext> context_;
  DeviceLimits limits_;
  GLuint placeholder_ = 0;
  std::unordered_map<GLuint, TextureInfo> textures_;
  // Maps each program to the location of its u_draw uniform.
  std::unordered_map<GLuint, GLint> programs_;
  std::vector<GLuint> buffers_;
  LostHandler lost_;
  ErrorHandler error_;
  std::vector<std::optional<std::string>> scopes_;
  bool lost_reported_ = false;
};

} // namespace

// The constructor issues GL calls at once, so the new context must already be current when it
// runs.
std::expected<std::unique_ptr<Backend>, GpuError> create_gl_backend() {
  auto context = make_surfaceless_gl_context();
  if (!context)
    return std::unexpected(context.error());
  return std::make_unique<GlBackend>(std::move(*context));
}

std::expected<std::unique_ptr<Backend>, GpuError> create_gl_backend_on_current() {
  // Compute kernels, direct state access and the image copies need 4.5.
  const int version = epoxy_gl_version();
  // epoxy encodes version 4.5 as 45. The second test rejects OpenGL ES, which numbers its versions
  // separately.
  if (version < 45 || !epoxy_is_desktop_gl())
    return std::unexpected(
        GpuError{fmt::format("OpenGL 4.5 is not available on the window's context (version {}.{})",
                             version / 10, version % 10)});
  // The window keeps ownership of its context, which has to outlive the backend and be current
  // when the backend is destroyed.
  return std::make_unique<GlBackend>(nullptr);
}

} // namespace gpu
