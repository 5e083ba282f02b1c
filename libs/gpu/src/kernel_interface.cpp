/*
 * Declares the records, textures, flags and small lookups the kernels share, and joins all parts
 * into one compute shader source. kernel_program writes the version line and the defines first,
 * then the two layouts, the interface, blend, adjustment and entry texts. That order matters
 * because GLSL needs a name declared before its use.
 */
#include "kernel_source.hpp"

namespace gpu {

namespace {

// The two binding groups every kernel sees: group 0, the Chunk and Op records selected per pass
// by their buffer ranges; group 1, the eight float textures read with texel fetches only.
constexpr std::string_view uniforms_layout = R"glsl(
layout(std140, binding = 0) uniform ChunkRecord {
  ivec2 origin;
  ivec2 size;
} chunk;

layout(std140, binding = 1) uniform OpRecord {
  int mode;
  int kind;
  uint flags;
  uint _pad0;
  float opacity;
  float mask_density;
  float mask_default;
  float fill;
  ivec2 tex_origin;
  ivec2 tex_size;
  ivec2 mask_origin;
  ivec2 mask_size;
  vec4 color;
  vec4 p0;
  vec4 p1;
  vec4 p2;
  vec4 p3;
  ivec2 map_origin;
  ivec2 map_size;
  vec4 p4;
} op;
)glsl";

// Sampler bindings are numbered apart from the uniform blocks and the target image, so binding 0
// can occur in all three.
constexpr std::string_view textures_layout = R"glsl(
layout(binding = 0) uniform sampler2D tex_a;
layout(binding = 1) uniform sampler2D tex_b;
layout(binding = 2) uniform sampler2D layer_tex;
layout(binding = 3) uniform sampler2D mask_tex;
layout(binding = 4) uniform sampler2D lut_tex;
layout(binding = 5) uniform sampler2D tex_c;
layout(binding = 6) uniform sampler2D map_tex;
layout(binding = 7) uniform sampler2D pat_tex;
)glsl";

} // namespace

// lut blends two neighbours of a 4096-texel row: 0.5 lands on 2047.5 and averages texels 2047 and
// 2048, and the min keeps 1.0 from reading past 4095. mask_value fades the mask by its density: a
// mask of 0 at density 0.5 still lets 0.5 through.
std::string_view kernel_interface() noexcept {
  return R"glsl(
layout(local_size_x = 16, local_size_y = 16) in;

layout(binding = 0, TARGET_FORMAT) uniform writeonly image2D target;
uniform ivec4 u_draw;

const uint F_MASK = 1u;
const uint F_MASK_TEX = 2u;
const uint F_TEX = 4u;
const uint F_GRADIENT = 8u;
const uint F_KNOCKOUT = 16u;
const uint F_NO_LAYER = 32u;
const uint F_VECTOR = 64u;
const uint F_ATOP = 128u;
const uint F_GATE = 256u;
const uint F_REL = 512u;
const uint F_STROKE_OUT = 1024u;
const uint F_FIRST = 2048u;
const uint F_OUTLINE = 131072u;
const uint F_CHANNELS = 4096u;
const uint F_TEXT_GAMMA = 8192u;
const uint F_ADD_DIFF = 16384u;
const uint F_QUANT = 32768u;
const uint F_LAB = 65536u;
const uint F_HDR = 262144u;
const uint F_BLEND_IF = 524288u;

const float F32_MAX = 3.40282347e38;
const float EDGE = 0.0001;
const int M_NORMAL = 1;
const int M_DISSOLVE = 2;

bool has(uint bit) { return (op.flags & bit) != 0u; }

ivec2 doc_px(ivec2 p) { return chunk.origin + p; }

bool inside(ivec2 p, ivec2 size) {
  return p.x >= 0 && p.y >= 0 && p.x < size.x && p.y < size.y;
}

float mask_value(ivec2 d) {
  if (!has(F_MASK))
    return 1.0;
  float v = op.mask_default;
  ivec2 m = d - op.mask_origin;
  if (has(F_MASK_TEX) && inside(m, op.mask_size))
    v = texelFetch(mask_tex, m, 0).r;
  return 1.0 - op.mask_density * (1.0 - v);
}

float lut(int row, float v) {
  float x = clamp(v, 0.0, 1.0) * 4095.0;
  float i = floor(x);
  float j = min(i + 1.0, 4095.0);
  float f = x - i;
  return texelFetch(lut_tex, ivec2(int(i), row), 0).r * (1.0 - f) +
         texelFetch(lut_tex, ivec2(int(j), row), 0).r * f;
}

float lut_at(int i) { return texelFetch(lut_tex, ivec2(i % 4096, i / 4096), 0).r; }
)glsl";
}

// `entry` is pasted straight after ENTRY_, so it must match a name tested in the entry text; an
// unmatched one still compiles to the branch that returns 0.
std::string kernel_program(std::string_view entry, std::string_view image_format,
                           std::optional<int> fixed_selector) {
  // The version directive has to come before everything else in a GLSL source.
  std::string source = "#version 450 core\n#define ENTRY_";
  source += entry;
  source += "\n#define TARGET_FORMAT ";
  source += image_format;
  source += "\n";
  // A pipeline made for one blend mode or adjustment code has it as a constant, so the
  // compiler keeps only that case of the switch.
  const std::string selector = fixed_selector ? std::to_string(*fixed_selector) : "";
  // Both macros get the same number, so a fixed selector suits entries that read only one of them.
  // Code that reads op.kind directly is not affected.
  source += "#define OP_MODE " + (fixed_selector ? selector : std::string("op.mode")) + "\n";
  source += "#define OP_KIND " + (fixed_selector ? selector : std::string("op.kind")) + "\n";
  // The std140 offsets must match the bytes written to the buffer: color starts at 64, p0 at 80,
  // map_origin at 144 and p4 at 160.
  source += uniforms_layout;
  source += textures_layout;
  source += kernel_interface();
  source += kernel_blend();
  source += kernel_adjust();
  source += kernel_entries();
  return source;
}

} // namespace gpu
