/*
 * Holds the GLSL text of the compositor's compute entry points and the helpers they share. main
 * turns an invocation into a target texel t, skips it when it reaches the limits in u_draw.zw, and
 * stores kernel(t, doc_px(t)). One ENTRY_ define picks the body of kernel; names without a branch
 * there fall through to map_kernel, whose single float mout puts in red. Blend and effect entries
 * read tex_a, tex_b and tex_c at t, while layer, mask and map lookups start from document pixel d
 * and subtract their own origin. The text uses op, lut, composite and adjust, so it must be joined
 * after their declarations.
 */
#include "kernel_source.hpp"

namespace gpu {

// The stroke entries form a chain. fs_fxinit with kind 6 writes red 0 and green layer alpha, the
// layout fs_fxstroke reads as cover and l. A stroke's share is k * opacity * (1 - cover), so it
// gets only what earlier ones left: 0.6 followed by a full stroke gives 0.6 and 0.4. Kind 1 writes
// the new cover, the other pass adds share times premultiplied colour to acc; both need the cover
// from before this stroke, or their shares disagree. fs_fxstrokeend weights w by 1 - cover, adds
// acc and divides by alpha to get straight colour again.
std::string_view kernel_entries() noexcept {
  // Layer colours are straight alpha, hence the early returns before dividing by a zero alpha;
  // mix_premul halfway from an opaque colour to alpha 0 keeps that colour at alpha 0.5 instead of
  // darkening it. In gradient_position, corner shifts the linear ramp by half a pixel: for a 100
  // by 100 box at 0, angle 0, scale 1 and no offset, column 0 gives (-49.5 - 0.5) / 100 + 0.5 = 0
  // and column 99 gives 0.99. wrap(-1, 8) is -1 + 8 = 7. fs_mblur skips samples off the region
  // without rescaling its weights, so edges fade as if zeros lay outside.
  return R"glsl(
float gradient_position(ivec2 d) {
  float w = max(op.p1.z, 1.0);
  float h = max(op.p1.w, 1.0);
  float cx = op.p1.x + w / 2.0 + op.p2.x * w;
  float cy = op.p1.y + h / 2.0 + op.p2.y * h;
  float a = radians(op.p0.x);
  float s = sin(a), c = cos(a);
  float dx = float(d.x) + 0.5 - cx;
  float dy = float(d.y) + 0.5 - cy;
  float along = dx * c - dy * s;
  float across = dx * s + dy * c;
  float sc = max(op.p0.y, 0.001);
  float len = max(sqrt((c * w) * (c * w) + (s * h) * (s * h)), 1.0) * sc;
  float chord = max(min(w / max(abs(c), 0.000001), h / max(abs(s), 0.000001)), 1.0) * sc;
  float corner = 0.5 * (c - s);
  int style = int(op.p0.w);
  float t;
  if (style == 1)
    t = sqrt(dx * dx + dy * dy) / (len / 2.0);
  else if (style == 2)
    t = emod((a - atan(-dy, dx)) / 6.28318530718, 1.0);
  else if (style == 3)
    t = abs((along - corner) / (chord / 2.0));
  else if (style == 4)
    t = (abs(along) + abs(across)) / (len / 2.0);
  else
    t = (along - corner) / chord + 0.5;
  t = clamp(t, 0.0, 1.0);
  return op.p0.z > 0.5 ? 1.0 - t : t;
}

float gradient_noise(ivec2 d) {
  uint h = (uint(d.x) * 0x9E3779B1u) ^ (uint(d.y) * 0x85EBCA77u);
  h = h ^ (h >> 15);
  h = h * 0x2C1B3C6Du;
  h = h ^ (h >> 12);
  return float(h & 0xFFFFu) / 65535.0;
}

vec4 layer_texel(ivec2 d) {
  if (has(F_GRADIENT)) {
    float g = gradient_position(d);
    vec4 c = vec4(lut(0, g), lut(1, g), lut(2, g), lut(3, g));
    if (op.p2.w > 0.5) {
      c.rgb = clamp(c.rgb + (gradient_noise(d) - 0.5) / 255.0, 0.0, 1.0);
      if (op.p2.z > 0.0)
        c.rgb = floor(c.rgb * op.p2.z + 0.5) / op.p2.z;
    }
    return c;
  }
  ivec2 t = d - op.tex_origin;
  if (has(F_TEX) && inside(t, op.tex_size))
    return texelFetch(layer_tex, t, 0);
  return op.color;
}

const float INSIDE_EPS = 0.5 / 255.0;

// GLSL leaves % of negative integers undefined: wrap through a floor division.
int wrap(int k, int n) { return k - n * int(floor(float(k) / float(n))); }

vec4 pattern_sample(ivec2 d) {
  float dx = float(d.x) + 0.5 - op.p3.x;
  float dy = float(d.y) + 0.5 - op.p3.y;
  float u = (dx * op.p3.z - dy * op.p3.w) * op.p4.x - 0.5;
  float v = (dx * op.p3.w + dy * op.p3.z) * op.p4.x - 0.5;
  float x0 = floor(u), y0 = floor(v);
  float fx = u - x0, fy = v - y0;
  int tw = max(int(op.p4.y), 1), th = max(int(op.p4.z), 1);
  vec4 sum = vec4(0.0);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      float w = (i == 0 ? 1.0 - fx : fx) * (j == 0 ? 1.0 - fy : fy);
      if (w == 0.0)
        continue;
      ivec2 p = ivec2(wrap(int(x0) + i, tw), wrap(int(y0) + j, th));
      sum += texelFetch(pat_tex, p, 0) * w;
    }
  if (sum.a <= 0.0)
    return vec4(0.0);
  return vec4(sum.rgb / sum.a, min(sum.a, 1.0));
}

float map_value(ivec2 d, float outside) {
  ivec2 m = d - op.map_origin;
  return inside(m, op.map_size) ? texelFetch(map_tex, m, 0).r : outside;
}

vec4 fx_color(ivec2 d) {
  if (op.p2.z > 0.5 && op.p2.z < 1.5) {
    float g = gradient_position(d);
    return vec4(lut(0, g), lut(1, g), lut(2, g), lut(3, g));
  }
  if (op.p2.z > 1.5 && op.p2.z < 2.5)
    return pattern_sample(d);
  return op.color;
}

// The mix of a and b by k in premultiplied space, returned straight.
vec4 mix_premul(vec4 a, vec4 b, float k) {
  float alpha = a.a + (b.a - a.a) * k;
  if (alpha <= 0.0)
    return vec4(0.0);
  return vec4((a.rgb * a.a + (b.rgb * b.a - a.rgb * a.a) * k) / alpha, alpha);
}

// An outside stroke's share of an edge pixel the outline covers by `cov`, beneath a layer of
// alpha `l`.
float outline_share(float cov, float l) {
  float outside = max(1.0 - clamp(cov, 0.0, 1.0), 0.0);
  float rest = 1.0 - clamp(l, 0.0, 1.0);
  return rest <= 0.000001 ? 1.0 : min(outside / rest, 1.0);
}

// Effect maps: single-channel maps over one layer's effect region, read as 0 outside it.
float ra(ivec2 p) { return inside(p, chunk.size) ? texelFetch(tex_a, p, 0).r : 0.0; }
float rb(ivec2 p) { return inside(p, chunk.size) ? texelFetch(tex_b, p, 0).r : 0.0; }
float shape_at(ivec2 p) { return texelFetch(layer_tex, p, 0).r; }
// Map targets are single-channel: only the red value is stored.
vec4 mout(float v) { return vec4(v, 0.0, 0.0, 1.0); }

float bevel_part(ivec2 p, float depth, float region) {
  float gx = (ra(p + ivec2(1, 0)) - ra(p - ivec2(1, 0))) * 0.5 * depth;
  float gy = (ra(p + ivec2(0, 1)) - ra(p - ivec2(0, 1))) * 0.5 * depth;
  float L = sqrt(gx * gx + gy * gy + 1.0);
  float shade = (-gx * op.p0.x - gy * op.p0.y + op.p0.z) / L;
  float se = op.p0.w;
  float k = shade - se;
  float v;
  if (op.p1.z > 0.5)
    v = k <= 0.0 ? clamp(-k / max(se, 0.001), 0.0, 1.0) * region : 0.0;
  else
    v = k > 0.0 ? clamp(k / max(1.0 - se, 0.001), 0.0, 1.0) * region : 0.0;
  if (op.p1.w > 0.5)
    v = lut(0, v);
  return v;
}

float map_kernel(ivec2 p, ivec2 d) {
#if defined(ENTRY_fs_mshift)
  ivec2 s = p - ivec2(int(op.p0.x), int(op.p0.y));
  if (!inside(s, chunk.size))
    return op.p0.z;
  float v = texelFetch(tex_a, s, 0).r;
  return op.p0.w > 0.5 ? 1.0 - v : v;
#elif defined(ENTRY_fs_mdilate)
  float a = ra(p), dist = rb(p), r = op.p0.x;
  return dist < 0.0 ? min(a + r, 1.0) : max(a, clamp(r + 0.5 - dist, 0.0, 1.0));
#elif defined(ENTRY_fs_mblur)
  int r = int(op.p0.y);
  bool vertical = op.p0.x > 0.5;
  ivec2 axis = vertical ? ivec2(0, 1) : ivec2(1, 0);
  int coord = vertical ? p.y : p.x;
  int extent = vertical ? chunk.size.y : chunk.size.x;
  float sum = 0.0;
  for (int k = 0; k <= 2 * r; ++k) {
    int i = coord + k - r;
    if (i >= 0 && i < extent)
      sum += texelFetch(tex_a, p + axis * (k - r), 0).r * texelFetch(lut_tex, ivec2(k, 0), 0).r;
  }
  return sum;
#elif defined(ENTRY_fs_mglow)
  float dist = ra(p) + 0.5;
  if (dist <= op.p0.x)
    return 1.0;
  return 0.5 * clamp(1.0 - (dist - op.p0.x) / op.p0.y, 0.0, 1.0);
#elif defined(ENTRY_fs_mfinish)
  float v = ra(p);
  if (op.p0.x > 0.5)
    v = abs(v - rb(p));
  if (op.p0.y > 0.5 && op.p0.y < 1.5)
    v = 1.0 - v;
  if (op.p0.z > 0.5)
    v = lut(0, v);
  if (op.p0.y > 1.5)
    v = 1.0 - v;
  if (op.p0.w > 0.5)
    v = v * shape_at(p);
  return v;
#elif defined(ENTRY_fs_mbevelh)
  float din = ra(p), dout = rb(p);
  float size = op.p0.y, ramp_ = size + 1.0;
  bool soft = op.p0.z > 0.5;
  int placement = int(op.p0.x);
  if (placement == 0) {
    float top = (size + 2.0) / ramp_;
    if (soft)
      return dout > 0.0 ? 1.0 - clamp((dout + 0.5) / ramp_, 0.0, 1.0) : top;
    return dout > 0.0 ? clamp((size + 1.5 - dout) / ramp_, 0.0, top) : top;
  }
  if (placement == 1) {
    float half_ = size / 2.0 + 0.5;
    return din > 0.0 ? 0.5 + 0.5 * clamp(din / half_, 0.0, 1.0)
                     : 0.5 - 0.5 * clamp(dout / half_, 0.0, 1.0);
  }
  if (soft)
    return din > 0.0 ? clamp((din + 1.5) / ramp_, 0.0, (size + 2.0) / ramp_) : 0.0;
  return din > 0.0 ? clamp((din + 0.5) / ramp_, 0.0, 1.0) : 0.0;
#elif defined(ENTRY_fs_mbevelshade)
  float s = shape_at(p);
  float hmax = ra(p);
  if (op.p1.y > 1.5 || op.p3.x > 0.5)
    hmax = max(max(max(hmax, ra(p + ivec2(1, 0))), max(ra(p - ivec2(1, 0)), ra(p + ivec2(0, 1)))),
               ra(p - ivec2(0, 1)));
  float outside = (s < 1.0 - INSIDE_EPS && hmax > 0.00001) ? 1.0 : 0.0;
  float depth = op.p1.x;
  if (op.p1.y < 0.5)
    return bevel_part(p, depth, s);
  if (op.p1.y < 1.5)
    return bevel_part(p, depth, outside);
  float inner = s > INSIDE_EPS ? bevel_part(p, depth, s) : 0.0;
  float outer_depth = op.p1.y > 2.5 ? -depth : depth;
  return inner + bevel_part(p, outer_depth, outside) * (1.0 - min(s, 1.0));
#elif defined(ENTRY_fs_mbeveltex)
  vec4 c = pattern_sample(d);
  float l = (0.299 * c.r + 0.587 * c.g + 0.114 * c.b) * c.a;
  if (op.p0.y > 0.5)
    l = 1.0 - l;
  return ra(p) + op.p0.x * l;
#elif defined(ENTRY_fs_mstroke)
  return clamp(op.p0.x + 0.5 - ra(p), 0.0, 1.0);
#else
  return 0.0;
#endif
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
  if (OP_MODE == M_DISSOLVE) {
    s.a = dissolve_noise(d) < s.a * op.opacity * op.fill ? 1.0 : 0.0;
    return composite(M_NORMAL, b, s, 1.0);
  }
  return composite_fill(OP_MODE, b, s, op.opacity, op.fill, has(F_TEXT_GAMMA));
#elif defined(ENTRY_fs_atop)
  vec4 base = texelFetch(tex_a, t, 0);
  if (base.a <= 0.0)
    return base;
  vec4 r = composite_g(OP_MODE, vec4(base.rgb, 1.0), texelFetch(tex_b, t, 0), op.opacity,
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
#elif defined(ENTRY_fs_fxpaint)
  vec4 dst = texelFetch(tex_a, t, 0);
  float a = texelFetch(tex_b, t, 0).a;
  bool in_shape = a > INSIDE_EPS;
  float m = op.kind == 0 ? map_value(d, op.p2.w) : 1.0;
  if (has(F_KNOCKOUT))
    m *= 1.0 - a * op.p4.w;
  if (has(F_GATE) && !in_shape)
    m = 0.0;
  if (has(F_REL))
    m = in_shape ? min(m / a, 1.0) : 0.0;
  if (has(F_STROKE_OUT) && in_shape)
    m = has(F_VECTOR) ? 0.0 : 1.0;
  if (op.p2.z > 3.5 && op.p2.z < 4.5) {
    float k = min(m * op.p0.x, 1.0) * op.opacity;
    if (k <= 0.0)
      return dst;
    float g = 1.0 - clamp(m, 0.0, 1.0);
    return composite(OP_MODE, dst, vec4(lut(0, g), lut(1, g), lut(2, g), lut(3, g) * k), 1.0);
  }
  float k = m * op.opacity;
  if (k <= 0.0)
    return dst;
  vec4 c = fx_color(d);
  return composite(OP_MODE, dst, vec4(c.rgb, c.a * k), 1.0);
#elif defined(ENTRY_fs_fxinit)
  vec4 a = texelFetch(tex_a, t, 0);
  if (op.kind == 1)
    return vec4(a.rgb, 1.0);
  if (op.kind == 2)
    return vec4(a.rgb, a.a > INSIDE_EPS ? op.opacity : 0.0);
  if (op.kind == 3)
    return vec4(a.rgb, a.a * min(texelFetch(tex_b, t, 0).a, 1.0));
  if (op.kind == 4) {
    float shape = texelFetch(tex_b, t, 0).a;
    vec4 s = texelFetch(tex_c, t, 0);
    if (s.a <= 0.0 || shape <= INSIDE_EPS)
      return a;
    return composite(OP_MODE, a, vec4(s.rgb, op.opacity * min(s.a / shape, 1.0)), 1.0);
  }
  if (op.kind == 5) {
    float shape = texelFetch(tex_b, t, 0).a;
    return vec4(a.rgb, shape <= INSIDE_EPS ? 0.0 : op.opacity * min(a.a / shape, 1.0));
  }
  if (op.kind == 6)
    return vec4(0.0, a.a, 0.0, 0.0);
  if (op.kind == 7)
    return vec4(a.rgb, max(a.a, map_value(d, 0.0)));
  return vec4(a.rgb, a.a * op.opacity);
#elif defined(ENTRY_fs_fxmerge)
  vec4 w = texelFetch(tex_a, t, 0);
  vec4 layer = texelFetch(tex_b, t, 0);
  vec4 c = texelFetch(tex_c, t, 0);
  if (layer.a > 0.0 && !has(F_NO_LAYER))
    w = composite_g(OP_MODE, w, layer, 1.0, has(F_TEXT_GAMMA));
  vec4 before = has(F_ATOP) ? vec4(c.rgb, 1.0) : c;
  vec4 o = mix_premul(before, w, op.opacity);
  if (has(F_ATOP))
    return c.a > 0.0 ? vec4(o.rgb, c.a) : c;
  return o;
#elif defined(ENTRY_fs_fxstroke)
  float a = texelFetch(tex_b, t, 0).a;
  float cover = 0.0, l = 0.0;
  if (!(has(F_FIRST) && has(F_VECTOR) && !has(F_OUTLINE))) {
    vec4 c = texelFetch(tex_c, t, 0);
    cover = c.r;
    l = c.g;
  }
  float k = map_value(d, 0.0);
  if (has(F_OUTLINE))
    k *= outline_share(a, l);
  else if (a > INSIDE_EPS)
    k = has(F_VECTOR) ? 0.0 : (l >= 1.0 ? 1.0 : clamp((1.0 - clamp(a, 0.0, 1.0)) / (1.0 - l), 0.0, 1.0));
  float share = k * op.opacity * (1.0 - cover);
  if (op.kind == 1)
    return vec4(cover + share, l, 0.0, 0.0);
  vec4 acc = has(F_FIRST) ? vec4(0.0) : texelFetch(layer_tex, t, 0);
  if (share > 0.0) {
    vec4 bl = texelFetch(tex_a, t, 0);
    if (int(op.p2.z) != 3)
      bl = composite(OP_MODE, bl, fx_color(d), 1.0);
    acc += share * vec4(bl.rgb * bl.a, bl.a);
  }
  return acc;
#elif defined(ENTRY_fs_fxstrokeend)
  vec4 w = texelFetch(tex_a, t, 0);
  vec4 acc = texelFetch(tex_b, t, 0);
  float cover = texelFetch(tex_c, t, 0).r;
  if (cover <= 0.0)
    return w;
  float k = 1.0 - min(cover, 1.0);
  float alpha = w.a * k + acc.a;
  if (alpha <= 0.0)
    return w;
  return vec4((w.rgb * w.a * k + acc.rgb) / alpha, min(alpha, 1.0));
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
    vec4 m = mix_premul(a, b, k);
    return vec4(clamp(m.rgb, 0.0, 1.0), m.a);
  }
  float k = op.opacity * mask_value(d);
  float wa = a.a * (1.0 - k);
  float wb = b.a * k;
  float alpha = wa + wb;
  if (alpha <= 0.0)
    return vec4(0.0);
  return vec4((a.rgb * wa + b.rgb * wb) / alpha, alpha);
#else
  return mout(map_kernel(t, d));
#endif
}

void main() {
  ivec2 t = ivec2(gl_GlobalInvocationID.xy) + u_draw.xy;
  if (t.x >= u_draw.z || t.y >= u_draw.w)
    return;
  imageStore(target, t, kernel(t, doc_px(t)));
}
)glsl";
}

} // namespace gpu
