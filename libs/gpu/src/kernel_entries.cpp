#include "kernel_source.hpp"

namespace gpu {

std::string_view kernel_entries() noexcept {
  return R"glsl(
vec4 layer_texel(ivec2 d) {
  ivec2 t = d - op.tex_origin;
  if (has(F_TEX) && inside(t, op.tex_size))
    return texelFetch(layer_tex, t, 0);
  return op.color;
}

vec4 kernel(ivec2 t, ivec2 d) {
#if defined(ENTRY_fs_content)
  vec4 c = layer_texel(d);
  c.a *= mask_value(d);
  return c;
#elif defined(ENTRY_fs_mask)
  vec4 c = texelFetch(tex_a, t, 0);
  c.a *= mask_value(d);
  return c;
#elif defined(ENTRY_fs_blend)
  vec4 b = texelFetch(tex_a, t, 0);
  vec4 s = texelFetch(tex_b, t, 0);
  if (s.a <= 0.0)
    return b;
  if (OP_MODE == 2) {
    s.a = dissolve_noise(d) < s.a * op.opacity * op.fill ? 1.0 : 0.0;
    return Composite(1, b, s, 1.0);
  }
  return CompositeFill(OP_MODE, b, s, op.opacity, op.fill, has(F_TEXT_GAMMA));
#elif defined(ENTRY_fs_atop)
  vec4 base = texelFetch(tex_a, t, 0);
  if (base.a <= 0.0)
    return base;
  vec4 r = CompositeG(OP_MODE, vec4(base.rgb, 1.0), texelFetch(tex_b, t, 0), op.opacity,
                      has(F_TEXT_GAMMA));
  return vec4(r.rgb, base.a);
#elif defined(ENTRY_fs_adjust)
  vec4 a = texelFetch(tex_a, t, 0);
  if (a.a <= 0.0)
    return a;
  return vec4(adjust(a.rgb, d), a.a);
#elif defined(ENTRY_fs_adjmix)
  vec4 a = texelFetch(tex_a, t, 0);
  float k = op.opacity * mask_value(d);
  if (k <= 0.0)
    return a;
  vec4 b = texelFetch(tex_b, t, 0);
  return vec4(a.rgb + (Bc(OP_MODE, a.rgb, b.rgb) - a.rgb) * k, a.a);
#elif defined(ENTRY_fs_lerp)
  vec4 a = texelFetch(tex_a, t, 0);
  vec4 b = texelFetch(tex_b, t, 0);
  if (has(F_QUANT))
    return floor(a * op.p0.x + 0.5) / op.p0.x;
  if (has(F_CHANNELS))
    return a + (b - a) * op.p0;
  if (has(F_ADD_DIFF)) {
    vec4 c = texelFetch(tex_c, t, 0);
    vec4 pm = vec4(a.rgb * a.a, a.a) + vec4(b.rgb * b.a, b.a) - vec4(c.rgb * c.a, c.a);
    float al = clamp(pm.a, 0.0, 1.0);
    if (al <= 0.0)
      return vec4(0.0);
    return vec4(clamp(pm.rgb / al, 0.0, 1.0), al);
  }
  if (has(F_BLEND_IF)) {
    vec4 own = op.p4.y >= 0.5 ? b : texelFetch(tex_c, t, 0);
    float k = blend_if_weight(own, a);
    if (k >= 1.0)
      return b;
    float alpha = a.a + (b.a - a.a) * k;
    if (alpha <= 0.0)
      return vec4(0.0);
    return vec4(clamp((a.rgb * a.a + (b.rgb * b.a - a.rgb * a.a) * k) / alpha, 0.0, 1.0), alpha);
  }
  float k = op.opacity * mask_value(d);
  float wa = a.a * (1.0 - k);
  float wb = b.a * k;
  float alpha = wa + wb;
  if (alpha <= 0.0)
    return vec4(0.0);
  return vec4((a.rgb * wa + b.rgb * wb) / alpha, alpha);
#else
  return vec4(0.0);
#endif
}

void main() {
  ivec2 t = ivec2(gl_GlobalInvocationID.xy) + u_draw.xy;
  if (t.x >= u_draw.z || t.y >= u_draw.w)
    return;
  imageStore(target, t, kernel(t, chunk.origin + t));
}
)glsl";
}

} // namespace gpu
