/*
 * Supplies the GLSL text for colour conversion, blend modes and alpha compositing. Bc computes the
 * modes that need the whole colour itself and sends the rest to B1 channel by channel; the
 * composite functions then weight its result by coverage. Colours go in and come out without alpha
 * multiplied in, which is why the sums are divided by the output alpha ao. When gamma mixing is
 * on, Bc still sees the plain colours and only the weighted sum runs on values encoded with
 * op.p4.w, which must not be zero. blend_if_weight stands apart and turns packed tonal ranges into
 * a factor from 0 to 1.
 */
#include "kernel_source.hpp"

namespace gpu {

std::string_view kernel_blend() noexcept {
  // Each blend-if limit packs two levels as low * 256 + high. A black limit of 12900 means 50 and
  // 100, so level 75 gets weight 0.5; a white limit of 51420 means 200 and 220, so level 210 also
  // gets 0.5. Equal levels make a hard step, where ramp must avoid dividing by zero. level_values
  // snaps near-integers, so rounding noise cannot push a pixel across such a step. A fully
  // transparent side is skipped and does not affect the weight. dissolve_noise depends on position
  // alone, so a pixel gets the same value on each run, from 0 to just below 1.
  return R"glsl(
float gray(vec3 c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }
float Lum(vec3 c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }

float linear1(float v) { return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4); }
float srgb1(float v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * pow(v, 1.0 / 2.4) - 0.055; }
vec3 linear3(vec3 c) { return vec3(linear1(c.r), linear1(c.g), linear1(c.b)); }
vec3 srgb3(vec3 c) { return vec3(srgb1(c.r), srgb1(c.g), srgb1(c.b)); }

float lab_f(float t) { return t > 0.008856452 ? pow(t, 1.0 / 3.0) : t / 0.12841855 + 0.13793103; }
float lab_finv(float t) { return t > 0.20689656 ? t * t * t : 0.12841855 * (t - 0.13793103); }

vec3 rgb_to_lab(vec3 c) {
  vec3 l = linear3(c);
  float X = (0.436074 * l.r + 0.385064 * l.g + 0.143080 * l.b) / 0.96422;
  float Y = 0.222504 * l.r + 0.716878 * l.g + 0.060618 * l.b;
  float Z = (0.013932 * l.r + 0.097104 * l.g + 0.714173 * l.b) / 0.82521;
  float fx = lab_f(X), fy = lab_f(Y), fz = lab_f(Z);
  return vec3(116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz));
}

vec3 lab_to_rgb(vec3 lab) {
  float fy = (lab.x + 16.0) / 116.0;
  float fx = fy + lab.y / 500.0;
  float fz = fy - lab.z / 200.0;
  float X = lab_finv(fx) * 0.96422, Y = lab_finv(fy), Z = lab_finv(fz) * 0.82521;
  vec3 rgb = vec3(3.133856 * X - 1.616867 * Y - 0.490615 * Z,
                  -0.978768 * X + 1.916142 * Y + 0.033454 * Z,
                  0.071945 * X - 0.228991 * Y + 1.405243 * Z);
  return srgb3(clamp(rgb, 0.0, 1.0));
}

vec3 lab_mix(vec3 b, float wb, vec3 s, float ws) {
  return lab_to_rgb(rgb_to_lab(b) * wb + rgb_to_lab(s) * ws);
}

vec3 ClipColor(vec3 c, float top) {
  float l = Lum(c);
  float n = min(min(c.r, c.g), c.b);
  float x = max(max(c.r, c.g), c.b);
  vec3 r = c;
  if (n < 0.0) {
    if (l > 0.0 && l - n > 0.0)
      r = l + (c - l) * l / (l - n);
    else
      r = vec3(l);
  }
  if (x > top) {
    float d = x - l;
    if (l < top && d > 0.0)
      r = l + (r - l) * (top - l) / d;
    else
      r = vec3(l);
  }
  return r;
}

vec3 SetLum(vec3 c, float l, float top) { return ClipColor(c + (l - Lum(c)), top); }
float Sat(vec3 c) { return max(max(c.r, c.g), c.b) - min(min(c.r, c.g), c.b); }
vec3 SetSat(vec3 c, float s) {
  float mx = max(max(c.r, c.g), c.b);
  float mn = min(min(c.r, c.g), c.b);
  if (mx > mn)
    return (c - mn) * s / (mx - mn);
  return vec3(0.0);
}

float vivid_edge(float cb, float cs) {
  if (cs <= 0.5) {
    if (cb >= 1.0 - EDGE)
      return 1.0;
    if (cs <= 0.0)
      return 0.0;
    return 1.0 - min((1.0 - cb) / (2.0 * cs), 1.0);
  }
  if (cb <= EDGE)
    return 0.0;
  if (cs >= 1.0)
    return 1.0;
  return min(cb / (2.0 * (1.0 - cs)), 1.0);
}

float xor8(float v) { return floor(clamp(v, 0.0, 1.0) * 255.0 + 0.5); }

float B1(int m, float cb, float cs, float hi) {
  switch (m) {
  case 3: return min(cb, cs);
  case 4: return cb * cs;
  case 5:
    if (cb >= 1.0 - EDGE) return 1.0;
    if (cs <= 0.0) return 0.0;
    return 1.0 - min((1.0 - cb) / cs, 1.0);
  case 6: return max(cb + cs - 1.0, 0.0);
  case 8: return max(cb, cs);
  case 9: return cb + cs - cb * cs;
  case 10:
    if (cb <= EDGE) return 0.0;
    if (cs >= 1.0) return 1.0;
    return min(cb / (1.0 - cs), 1.0);
  case 11: return min(cb + cs, hi);
  case 13: {
    if (cb <= 0.5) return 2.0 * cs * cb;
    float t = 2.0 * cb - 1.0;
    return cs + t - cs * t;
  }
  case 14:
    if (cs <= 0.5) return 2.0 * cb * cs + cb * cb * (1.0 - 2.0 * cs);
    return 2.0 * cb * (1.0 - cs) + sqrt(max(cb, 0.0)) * (2.0 * cs - 1.0);
  case 15: {
    if (cs <= 0.5) return 2.0 * cb * cs;
    float t = 2.0 * cs - 1.0;
    return cb + t - cb * t;
  }
  case 16:
    if (cs <= 0.5) {
      if (cs <= 0.0) return 0.0;
      return 1.0 - min((1.0 - cb) / (2.0 * cs), 1.0);
    }
    if (cs >= 1.0) return 1.0;
    return min(cb / (2.0 * (1.0 - cs)), 1.0);
  case 17: return clamp(cb + 2.0 * cs - 1.0, 0.0, 1.0);
  case 18:
    if (cs <= 0.5) return min(cb, 2.0 * cs);
    return max(cb, 2.0 * cs - 1.0);
  case 19: return vivid_edge(cb, cs) >= 0.5 - 0.000001 ? 1.0 : 0.0;
  case 20: return abs(cb - cs);
  case 21: return cb + cs - 2.0 * cb * cs;
  case 22: return max(cb - cs, 0.0);
  case 23:
    if (cs <= 0.0) return cb <= 0.0 ? 0.0 : 1.0;
    return min(cb / cs, hi);
  case 28:
    if (cs >= 1.0) return 1.0;
    return min(cb * cb / (1.0 - cs), 1.0);
  case 29:
    if (cb >= 1.0) return 1.0;
    return min(cs * cs / (1.0 - cb), 1.0);
  case 30: return 1.0 - abs(1.0 - cb - cs);
  case 31: return float(uint(xor8(cb)) ^ uint(xor8(cs))) / 255.0;
  case 32:
    if (cs <= 0.0) return 0.0;
    return max(1.0 - (1.0 - cb) / cs, 0.0);
  case 33:
    if (cs >= 1.0) return 1.0;
    return min(cb / (1.0 - cs), 1.0);
  default: return cs;
  }
}

vec3 Bc(int m, vec3 cb, vec3 cs) {
  float top = has(F_HDR) ? F32_MAX : 1.0;
  switch (m) {
  case 24: return SetLum(SetSat(cs, Sat(cb)), Lum(cb), top);
  case 25: return SetLum(SetSat(cb, Sat(cs)), Lum(cb), top);
  case 26: return SetLum(cs, Lum(cb), top);
  case 27: return SetLum(cb, Lum(cs), top);
  case 7: return Lum(cs) < Lum(cb) ? cs : cb;
  case 12: return Lum(cs) > Lum(cb) ? cs : cb;
  default:
    return vec3(B1(m, cb.r, cs.r, top), B1(m, cb.g, cs.g, top), B1(m, cb.b, cs.b, top));
  }
}

vec4 composite(int m, vec4 b, vec4 s, float opacity) {
  float ab = b.a;
  float as_ = s.a * opacity;
  if (as_ <= 0.0)
    return b;
  float ao = as_ + ab * (1.0 - as_);
  if (has(F_LAB) && m == M_NORMAL && ab > 0.0)
    return vec4(lab_mix(b.rgb, ab * (1.0 - as_) / ao, s.rgb, as_ / ao), ao);
  vec3 bl = Bc(m, b.rgb, s.rgb);
  if (ao <= 0.0)
    return vec4(0.0);
  return vec4(((1.0 - as_) * ab * b.rgb + (1.0 - ab) * as_ * s.rgb + as_ * ab * bl) / ao, ao);
}

vec3 gamma_enc(vec3 c, float g) { return pow(linear3(max(c, vec3(0.0))), vec3(1.0 / g)); }
vec3 gamma_dec(vec3 v, float g) { return srgb3(pow(max(v, vec3(0.0)), vec3(g))); }

vec4 composite_g(int m, vec4 b, vec4 s, float opacity, bool on) {
  if (!on)
    return composite(m, b, s, opacity);
  float g = op.p4.w;
  float ab = b.a;
  float as_ = s.a * opacity;
  if (as_ <= 0.0)
    return b;
  vec3 bl = Bc(m, b.rgb, s.rgb);
  float ao = as_ + ab * (1.0 - as_);
  if (ao <= 0.0)
    return vec4(0.0);
  vec3 mixed = ((1.0 - as_) * ab * gamma_enc(b.rgb, g) + (1.0 - ab) * as_ * gamma_enc(s.rgb, g) +
                as_ * ab * gamma_enc(bl, g)) / ao;
  return vec4(gamma_dec(mixed, g), ao);
}

bool fill_special(int m) {
  return m == 5 || m == 6 || m == 10 || m == 11 || m == 16 || m == 17 || m == 19 || m == 20;
}

vec4 composite_fill(int m, vec4 b, vec4 s, float opacity, float fill, bool gamma_on) {
  float f = clamp(fill, 0.0, 1.0);
  bool special = f < 1.0 && fill_special(m);
  float ab = b.a;
  float alone = s.a * opacity * f;
  float over = special ? s.a * opacity : alone;
  if (over <= 0.0)
    return b;
  float ao = ab + (1.0 - ab) * alone;
  if (ao <= 0.0)
    return vec4(0.0);
  if (!special && !gamma_on && has(F_LAB) && m == M_NORMAL && ab > 0.0)
    return vec4(lab_mix(b.rgb, ab * (1.0 - over) / ao, s.rgb, over / ao), ao);
  float neutral = (m == 5 || m == 6) ? 1.0 : ((m == 16 || m == 17) ? 0.5 : 0.0);
  vec3 cs = special ? neutral + (s.rgb - neutral) * f : s.rgb;
  vec3 bl = Bc(m, b.rgb, cs);
  if (special && m == 19)
    bl = clamp((b.rgb - f * (1.0 - s.rgb)) / (1.0 - f), 0.0, 1.0);
  float wb = ab * (1.0 - over) / ao;
  float wbs = ab * over / ao;
  float ws = (1.0 - ab) * alone / ao;
  if (!gamma_on)
    return vec4(wb * b.rgb + wbs * bl + ws * s.rgb, ao);
  float g = op.p4.w;
  return vec4(gamma_dec(wb * gamma_enc(b.rgb, g) + wbs * gamma_enc(bl, g) + ws * gamma_enc(s.rgb, g), g),
              ao);
}

float dissolve_noise(ivec2 d) {
  uint h = (uint(d.x) * 0x8da6b343u) ^ (uint(d.y) * 0xd8163841u) ^ 0x9e3779b9u;
  h = h ^ (h >> 15);
  h = h * 0x2c1b3c6du;
  h = h ^ (h >> 12);
  return float(h & 0xffffu) / 65536.0;
}

float ramp(float lo, float hi, float x) {
  if (x >= lo && hi <= lo)
    return 1.0;
  if (hi <= lo)
    return 0.0;
  return clamp((x - lo) / (hi - lo), 0.0, 1.0);
}

float blend_if_range(float f[16], int e, int s, float v) {
  float black = f[4 * e + 2 * s];
  float white = f[4 * e + 2 * s + 1];
  float b_lo = floor(black / 256.0), b_hi = black - 256.0 * b_lo;
  float w_lo = floor(white / 256.0), w_hi = white - 256.0 * w_lo;
  return ramp(b_lo, b_hi, v) * ramp(255.0 - w_hi, 255.0 - w_lo, 255.0 - v);
}

vec3 level_values(vec3 rgb) {
  vec3 v = clamp(rgb, 0.0, 1.0) * 255.0;
  vec3 r = roundEven(v);
  return mix(v, r, lessThanEqual(abs(v - r), vec3(0.0001)));
}

float blend_if_weight(vec4 own, vec4 under) {
  float f[16] = float[16](op.p0.x, op.p0.y, op.p0.z, op.p0.w, op.p1.x, op.p1.y, op.p1.z, op.p1.w,
                          op.p2.x, op.p2.y, op.p2.z, op.p2.w, op.p3.x, op.p3.y, op.p3.z, op.p3.w);
  float k = 1.0;
  for (int s = 0; s < 2; ++s) {
    vec4 c = s == 0 ? own : under;
    if (c.a <= 0.0)
      continue;
    vec3 v = level_values(c.rgb);
    if (op.p4.x >= 0.5) {
      k *= blend_if_range(f, 0, s, v.r) * blend_if_range(f, 1, s, v.r);
    } else {
      float g = 0.299 * v.r + 0.587 * v.g + 0.114 * v.b;
      k *= blend_if_range(f, 0, s, g) * blend_if_range(f, 1, s, v.r) *
           blend_if_range(f, 2, s, v.g) * blend_if_range(f, 3, s, v.b);
    }
    if (k <= 0.0)
      return 0.0;
  }
  return k;
}
)glsl";
}

} // namespace gpu
