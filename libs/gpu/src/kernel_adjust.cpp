/*
 * Supplies the GLSL text that applies one colour adjustment to one pixel. adjust() takes a colour
 * and a pixel position, picks a formula by OP_KIND and returns the new colour; a kind without a
 * case leaves the colour unchanged. Parameters sit in op.p0 to op.p3 and mean something different
 * for each kind, while curves and tables are read through lut and lut_at. The position serves only
 * the ordered dither of gradient map and colour lookup. Since linear1, srgb1, Lum and SetLum are
 * defined in the kernel_blend() text, that text must precede this one in the shader.
 */
#include "kernel_source.hpp"

namespace gpu {

std::string_view kernel_adjust() noexcept {
  // Take c = (0.8, 0.5, 0.2). Black and white starts from the minimum 0.2 and adds 0.3 times
  // weight 1 and 0.3 times weight 0, so weights of 60 and 40 percent give 0.5. Selective colour
  // gives ranges 0 and 1 a weight of 0.3 each and range 7 a weight of 0.4; the others get zero.
  // Posterize with n = 4 sends level 128 to bin 2 and then to 170; the cap at n - 1 matters on the
  // 32768 scale, where full white would reach bin 4. Dither offsets stay within 0.46875 of one
  // 8-bit step either way.
  return R"glsl(
float decode_g(float v, float g) { return g <= 0.0 ? linear1(max(v, 0.0)) : pow(max(v, 0.0), g); }
float encode_g(float v, float g) {
  return g <= 0.0 ? srgb1(max(v, 0.0)) : pow(max(v, 0.0), 1.0 / g);
}
vec3 decode3(vec3 c, float g) { return vec3(decode_g(c.r, g), decode_g(c.g, g), decode_g(c.b, g)); }
vec3 encode3(vec3 c, float g) { return vec3(encode_g(c.r, g), encode_g(c.g, g), encode_g(c.b, g)); }

float dither4(ivec2 p) {
  const float M[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0,
                                15.0, 7.0, 13.0, 5.0);
  return (M[4 * (p.y & 3) + (p.x & 3)] + 0.5) / 16.0 - 0.5;
}

float emod(float a, float b) { return a - b * floor(a / b); }

vec3 rgb_to_hsl(vec3 c) {
  float mx = max(max(c.r, c.g), c.b);
  float mn = min(min(c.r, c.g), c.b);
  float l = (mx + mn) / 2.0;
  if (mx - mn < 0.0000001)
    return vec3(0.0, 0.0, l);
  float d = mx - mn;
  float s = l > 0.5 ? d / (2.0 - mx - mn) : d / (mx + mn);
  float h6;
  if (mx == c.r)
    h6 = emod((c.g - c.b) / d, 6.0);
  else if (mx == c.g)
    h6 = (c.b - c.r) / d + 2.0;
  else
    h6 = (c.r - c.g) / d + 4.0;
  return vec3(h6 / 6.0, s, l);
}

float hsl_channel(float p, float q, float t0) {
  float t = emod(t0, 1.0);
  if (t < 1.0 / 6.0)
    return p + (q - p) * 6.0 * t;
  if (t < 0.5)
    return q;
  if (t < 2.0 / 3.0)
    return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
  return p;
}

vec3 hsl_to_rgb(float h, float s, float l) {
  if (s <= 0.0)
    return vec3(l);
  float q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
  float p = 2.0 * l - q;
  return vec3(hsl_channel(p, q, h + 1.0 / 3.0), hsl_channel(p, q, h), hsl_channel(p, q, h - 1.0 / 3.0));
}

vec3 adj_threshold(vec3 c) {
  bool white;
  if (op.p0.y > 0.5 && op.p0.y < 1.5) {
    vec3 v = floor(clamp(c, 0.0, 1.0) * 255.0 + 0.5);
    white = 30.0 * v.r + 59.0 * v.g + 11.0 * v.b > 100.0 * op.p0.x - 50.0;
  } else if (op.p0.y >= 1.5) {
    vec3 v = floor(clamp(c, 0.0, 1.0) * 32768.0 + 0.5);
    white = 30.0 * v.r + 59.0 * v.g + 11.0 * v.b >= 100.0 * op.p0.z;
  } else {
    white = Lum(c) * 255.0 >= op.p0.x;
  }
  return white ? vec3(1.0) : vec3(0.0);
}

float posterize1(float v) {
  float n = op.p0.x;
  if (op.p0.y > 0.5) {
    float x = floor(clamp(v, 0.0, 1.0) * 32768.0 + 0.5);
    float bin = min(floor(x * n / 32768.0), n - 1.0);
    float step_ = floor(bin * 32768.0 / (n - 1.0));
    return floor((step_ * 255.0 + 16384.0) / 32768.0) / 255.0;
  }
  float x = floor(clamp(v, 0.0, 1.0) * 255.0 + 0.5);
  float bin = min(floor(x * n / 256.0), n - 1.0);
  return floor(bin * 255.0 / (n - 1.0)) / 255.0;
}

float exposure1(float v) {
  if (has(F_HDR)) {
    float lin = v * op.p0.x + op.p0.y;
    return op.p0.z == 1.0 ? lin : sign(lin) * pow(abs(lin), 1.0 / op.p0.z);
  }
  float lin = pow(max(decode_g(v, op.p0.w) * op.p0.x + op.p0.y, 0.0), 1.0 / op.p0.z);
  return clamp(encode_g(lin, op.p0.w), 0.0, 1.0);
}

float levels_f(int k, float v) {
  float e0 = lut_at(5 * k), e1 = lut_at(5 * k + 1), e2 = lut_at(5 * k + 2);
  float e3 = lut_at(5 * k + 3), e4 = lut_at(5 * k + 4);
  float t = (v - e0) / max(e1 - e0, 0.000001);
  float m = sign(t) * pow(abs(t), 1.0 / e2);
  return e3 + m * (e4 - e3);
}

vec3 adj_hue_sat(vec3 c) {
  vec3 hsl = rgb_to_hsl(c);
  float dh = 0.0, ds = 0.0, dl = 0.0;
  if (op.p1.x > 0.5) {
    dh = lut(0, hsl.x);
    ds = lut(1, hsl.x);
    dl = lut(2, hsl.x);
  }
  float sat = clamp(op.p0.y + ds, -1.0, 1.0);
  float light = clamp(op.p0.z, -1.0, 1.0);
  if (op.p0.w > 0.5) {
    float ll = light > 0.0 ? hsl.z + (1.0 - hsl.z) * light : hsl.z * (1.0 + light);
    return hsl_to_rgb(emod(op.p0.x, 360.0) / 360.0, min(abs(sat), 1.0), ll);
  }
  vec3 lc = light > 0.0 ? c + (1.0 - c) * light : c * (1.0 + light);
  vec3 lh = rgb_to_hsl(lc);
  float hue = emod(lh.x + (op.p0.x + dh) / 360.0, 1.0);
  float s = sat > 0.0 ? clamp(lh.y / max(1.0 - sat, 1.0 / 512.0), 0.0, 1.0)
                      : clamp(lh.y * (1.0 + sat), 0.0, 1.0);
  vec3 rgb = hsl_to_rgb(hue, s, lh.z);
  float rl = clamp(dl, -1.0, 1.0);
  if (rl > 0.0)
    rgb = rgb + (max(max(rgb.r, rgb.g), rgb.b) - rgb) * rl;
  else if (rl < 0.0)
    rgb = rgb + (min(min(rgb.r, rgb.g), rgb.b) - rgb) * (-rl);
  return rgb;
}

vec3 adj_channel_mixer(vec3 c) {
  float lo = has(F_HDR) ? -F32_MAX : 0.0;
  float hi = has(F_HDR) ? F32_MAX : 1.0;
  float r = clamp(dot(op.p0.xyz, c) + op.p0.w, lo, hi);
  if (op.p3.x > 0.5)
    return vec3(r);
  return vec3(r, clamp(dot(op.p1.xyz, c) + op.p1.w, lo, hi), clamp(dot(op.p2.xyz, c) + op.p2.w, lo, hi));
}

vec3 adj_photo_filter(vec3 c) {
  if (has(F_HDR))
    return vec3(dot(op.p0.xyz, c), dot(op.p1.xyz, c), dot(op.p2.xyz, c));
  vec3 lin = decode3(c, op.p3.y);
  vec3 f = encode3(vec3(dot(op.p0.xyz, lin), dot(op.p1.xyz, lin), dot(op.p2.xyz, lin)), op.p3.y);
  if (op.p3.x > 0.5)
    f = SetLum(f, Lum(c), 1.0);
  return clamp(f, 0.0, 1.0);
}

vec3 adj_black_white(vec3 c) {
  float w[6] = float[6](op.p0.x, op.p0.y, op.p0.z, op.p0.w, op.p1.x, op.p1.y);
  float mx = max(max(c.r, c.g), c.b);
  float mn = min(min(c.r, c.g), c.b);
  float mid = c.r + c.g + c.b - mx - mn;
  int primary = (c.r >= c.g && c.r >= c.b) ? 0 : (c.g >= c.b ? 2 : 4);
  int secondary = (c.b <= c.r && c.b <= c.g) ? 1 : (c.r <= c.g ? 3 : 5);
  float grey = clamp(mn + (mid - mn) * w[secondary] / 100.0 + (mx - mid) * w[primary] / 100.0, 0.0, 1.0);
  if (op.p1.z > 0.5) {
    if (has(F_HDR))
      return SetLum(op.p2.rgb, grey, F32_MAX);
    return clamp(SetLum(op.p2.rgb, grey, 1.0), 0.0, 1.0);
  }
  return vec3(grey);
}

vec3 adj_gradient_map(vec3 c, ivec2 d) {
  float t = Lum(c);
  if (op.p0.x > 0.5)
    t = 1.0 - t;
  vec3 o = vec3(lut(0, t), lut(1, t), lut(2, t));
  if (op.p0.y > 0.5)
    o = clamp(o + dither4(d) / 255.0, 0.0, 1.0);
  return o;
}

vec3 selective_range(int r, float w, vec3 c) {
  if (w <= 0.0)
    return vec3(0.0);
  float k = lut_at(4 * r + 3) / 100.0;
  vec3 dd = vec3(lut_at(4 * r), lut_at(4 * r + 1), lut_at(4 * r + 2)) / 100.0 + k;
  if (op.p0.x > 0.5)
    dd = dd * (1.0 - c);
  else
    dd = mix(dd * min(2.0 * (1.0 - c), vec3(1.0)), dd * min(2.0 * c, vec3(1.0)),
             greaterThan(dd, vec3(0.0)));
  return dd * w;
}

vec3 adj_selective(vec3 c) {
  float mx = max(max(c.r, c.g), c.b);
  float mn = min(min(c.r, c.g), c.b);
  float md = c.r + c.g + c.b - mx - mn;
  vec3 sum = vec3(0.0);
  sum += selective_range(0, c.r >= mx ? mx - md : 0.0, c);
  sum += selective_range(1, c.b <= mn ? md - mn : 0.0, c);
  sum += selective_range(2, c.g >= mx ? mx - md : 0.0, c);
  sum += selective_range(3, c.r <= mn ? md - mn : 0.0, c);
  sum += selective_range(4, c.b >= mx ? mx - md : 0.0, c);
  sum += selective_range(5, c.g <= mn ? md - mn : 0.0, c);
  sum += selective_range(6, max((mn - 0.5) * 2.0, 0.0), c);
  sum += selective_range(7, clamp(1.0 - abs(mx - 0.5) - abs(mn - 0.5), 0.0, 1.0), c);
  sum += selective_range(8, max((0.5 - mx) * 2.0, 0.0), c);
  return clamp(c - sum, 0.0, 1.0);
}

vec3 vibrance_lin(vec3 c, float v) {
  float mx = max(max(c.r, c.g), c.b);
  float mn = min(min(c.r, c.g), c.b);
  if (mx <= 0.0 || mx - mn <= 0.000000001)
    return c;
  float t = 1.0 - mn / mx;
  float shape = t * (1.0 - t) * (2.0 - t + t * t) * mx * max(1.0 - mx, 0.0);
  float tnew;
  float vnew;
  if (v < 0.0) {
    float a = -v;
    tnew = t * (1.0 - a / 4.0) * (1.0 - a + a * t * (1.0 + t) / 2.0);
    vnew = mx - a * shape;
  } else {
    float h = rgb_to_hsl(c).x * 360.0;
    float w = h <= 30.0 ? 1.0 : (h < 45.0 ? (45.0 - h) / 15.0 : (h >= 300.0 ? (h - 300.0) / 60.0 : 0.0));
    float a = v * (1.0 - w) + 0.64 * pow(v, 1.6) * w;
    float boost = (op.p1.x * a + op.p1.y * a * a) * pow(t, op.p1.z) * pow(1.0 - t, op.p1.w) *
                  exp((op.p2.x + op.p2.y * a + op.p2.z * (1.0 - t)) * max(1.0 - mx, 0.0));
    tnew = min(t * (1.0 + boost), 1.0);
    vnew = mx + v / 4.0 * shape;
  }
  float mnew = vnew * (1.0 - tnew);
  float k = (vnew - mnew) / (mx - mn);
  return mnew + (c - mn) * k;
}

vec3 adj_vibrance(vec3 c) {
  vec3 l = decode3(c, op.p0.z);
  if (op.p0.x != 0.0)
    l = vibrance_lin(l, op.p0.x);
  if (op.p0.y != 0.0) {
    float g = 0.288 * l.r + 0.712 * l.g;
    l = clamp(g + (1.0 + op.p0.y) * (l - g), 0.0, op.p0.w);
  }
  l = clamp(l, 0.0, op.p0.w);
  return encode3(l, op.p0.z);
}

vec3 clut_entry(ivec3 g, int n) {
  int i = 3 * ((g.b * n + g.g) * n + g.r);
  return vec3(lut_at(i), lut_at(i + 1), lut_at(i + 2));
}

vec3 adj_color_lookup(vec3 c, ivec2 d) {
  int n = int(op.p0.x);
  float m = float(n - 1);
  vec3 pos = clamp(c, 0.0, 1.0) * m;
  ivec3 i0 = min(ivec3(floor(pos)), ivec3(n - 2));
  vec3 f = pos - vec3(i0);
  vec3 c000 = clut_entry(i0, n);
  vec3 c111 = clut_entry(i0 + ivec3(1, 1, 1), n);
  vec3 o;
  if (op.p0.y > 0.5) {
    vec3 c100 = clut_entry(i0 + ivec3(1, 0, 0), n), c010 = clut_entry(i0 + ivec3(0, 1, 0), n);
    vec3 c001 = clut_entry(i0 + ivec3(0, 0, 1), n), c110 = clut_entry(i0 + ivec3(1, 1, 0), n);
    vec3 c101 = clut_entry(i0 + ivec3(1, 0, 1), n), c011 = clut_entry(i0 + ivec3(0, 1, 1), n);
    if (f.r > f.g && f.g > f.b)
      o = (1.0 - f.r) * c000 + (f.r - f.g) * c100 + (f.g - f.b) * c110 + f.b * c111;
    else if (f.r > f.g && f.r > f.b)
      o = (1.0 - f.r) * c000 + (f.r - f.b) * c100 + (f.b - f.g) * c101 + f.g * c111;
    else if (f.r > f.g)
      o = (1.0 - f.b) * c000 + (f.b - f.r) * c001 + (f.r - f.g) * c101 + f.g * c111;
    else if (f.b > f.g)
      o = (1.0 - f.b) * c000 + (f.b - f.g) * c001 + (f.g - f.r) * c011 + f.r * c111;
    else if (f.b > f.r)
      o = (1.0 - f.g) * c000 + (f.g - f.b) * c010 + (f.b - f.r) * c011 + f.r * c111;
    else
      o = (1.0 - f.g) * c000 + (f.g - f.r) * c010 + (f.r - f.b) * c110 + f.b * c111;
  } else {
    vec3 c100 = clut_entry(i0 + ivec3(1, 0, 0), n), c010 = clut_entry(i0 + ivec3(0, 1, 0), n);
    vec3 c001 = clut_entry(i0 + ivec3(0, 0, 1), n), c110 = clut_entry(i0 + ivec3(1, 1, 0), n);
    vec3 c101 = clut_entry(i0 + ivec3(1, 0, 1), n), c011 = clut_entry(i0 + ivec3(0, 1, 1), n);
    vec3 x00 = mix(c000, c100, f.r), x10 = mix(c010, c110, f.r);
    vec3 x01 = mix(c001, c101, f.r), x11 = mix(c011, c111, f.r);
    o = mix(mix(x00, x10, f.g), mix(x01, x11, f.g), f.b);
  }
  if (op.p0.z > 0.5)
    o = clamp(o + dither4(d) / 255.0, 0.0, 1.0);
  return o;
}

vec3 adjust(vec3 c, ivec2 d) {
  switch (OP_KIND) {
  case 1: return 1.0 - c;
  case 2: return adj_threshold(c);
  case 3: return vec3(posterize1(c.r), posterize1(c.g), posterize1(c.b));
  case 4: {
    vec3 r = (c + op.p0.x - op.p0.z) * op.p0.y + op.p0.z + op.p0.w;
    return has(F_HDR) ? r : clamp(r, 0.0, 1.0);
  }
  case 6: return vec3(exposure1(c.r), exposure1(c.g), exposure1(c.b));
  case 7:
    return vec3(op.p0.x > 0.5 ? c.r : lut(0, c.r), op.p0.y > 0.5 ? c.g : lut(1, c.g),
                op.p0.z > 0.5 ? c.b : lut(2, c.b));
  case 8: return adj_hue_sat(c);
  case 9: return adj_vibrance(c);
  case 10: return adj_channel_mixer(c);
  case 11: return adj_photo_filter(c);
  case 12: return adj_black_white(c);
  case 13: return adj_gradient_map(c, d);
  case 15: return adj_selective(c);
  case 16: return adj_color_lookup(c, d);
  case 17:
    return vec3(levels_f(0, levels_f(1, c.r)), levels_f(0, levels_f(2, c.g)),
                levels_f(0, levels_f(3, c.b)));
  default: return c;
  }
}
)glsl";
}

} // namespace gpu
