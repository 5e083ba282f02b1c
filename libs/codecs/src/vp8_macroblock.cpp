#include "vp8_macroblock.hpp"

#include <algorithm>
#include <limits>

namespace codecs {
namespace {

using Pixels16 = std::array<std::uint8_t, 256>;
using Pixels8 = std::array<std::uint8_t, 64>;

std::uint8_t clamp255(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

template <std::size_t N>
std::array<std::uint8_t, N * N> load_source(const std::vector<std::uint8_t> &plane, int pw, int ph,
                                            int x0, int y0) {
  std::array<std::uint8_t, N * N> out{};
  for (int j = 0; j < static_cast<int>(N); ++j) {
    const auto row =
        static_cast<std::size_t>(std::min(y0 + j, ph - 1)) * static_cast<std::size_t>(pw);
    for (int i = 0; i < static_cast<int>(N); ++i)
      out[static_cast<std::size_t>(j) * N + static_cast<std::size_t>(i)] =
          plane[row + static_cast<std::size_t>(std::min(x0 + i, pw - 1))];
  }
  return out;
}

// Sum of squared differences of an n x n block inside a larger row-major source.
std::uint64_t sse(std::span<const std::uint8_t> a, int a_stride, std::span<const std::uint8_t> b,
                  int b_stride, int n) {
  std::uint64_t total = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int d = a[static_cast<std::size_t>(j * a_stride + i)] -
                    b[static_cast<std::size_t>(j * b_stride + i)];
      total += static_cast<std::uint64_t>(d * d);
    }
  return total;
}

int above_at(const ReconPlane &p, int x, int y) { return y == 0 ? 127 : p.at(x, y - 1); }
int left_at(const ReconPlane &p, int x, int y) { return x == 0 ? 129 : p.at(x - 1, y); }
int corner_at(const ReconPlane &p, int x, int y) {
  if (y == 0)
    return 127;
  return x == 0 ? 129 : p.at(x - 1, y - 1);
}

// Adds a dequantised residual block to its prediction inside the plane.
void reconstruct(ReconPlane &plane, int x, int y, std::span<const std::uint8_t> pred,
                 int pred_stride, const Block16 &dequantised) {
  const Block16 residual = inverse_dct(dequantised);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i)
      plane.at(x + i, y + j) = clamp255(pred[static_cast<std::size_t>(j * pred_stride + i)] +
                                        residual[static_cast<std::size_t>(4 * j + i)]);
}

Block16 residual_of(std::span<const std::uint8_t> src, std::span<const std::uint8_t> pred,
                    int stride, int bx, int by) {
  Block16 r{};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const auto at = static_cast<std::size_t>((by + j) * stride + bx + i);
      r[static_cast<std::size_t>(4 * j + i)] = src[at] - pred[at];
    }
  return r;
}

// Quantises a whole block (DC at `dc_step`, AC at `ac_step`) and returns the levels and the
// dequantised coefficients.
std::pair<Block16, Block16> quantise_block(const Block16 &coeffs, std::int32_t dc_step,
                                           std::int32_t ac_step) {
  Block16 levels{}, deq{};
  for (std::size_t k = 0; k < 16; ++k) {
    const std::int32_t step = k == 0 ? dc_step : ac_step;
    levels[k] = quantise(coeffs[k], step, k == 0);
    deq[k] = dequantise(levels[k], step);
  }
  return {levels, deq};
}

SubblockEdges subblock_edges(const ReconPlane &p, int mx, int my, int sx, int sy, int mbw) {
  SubblockEdges e;
  const int x = 16 * mx + 4 * sx, y = 16 * my + 4 * sy;
  for (int i = 0; i < 4; ++i) {
    e.above[static_cast<std::size_t>(i)] = above_at(p, x + i, y);
    e.left[static_cast<std::size_t>(i)] = left_at(p, x, y + i);
  }
  e.corner = corner_at(p, x, y);
  for (int i = 0; i < 4; ++i) {
    int v = 127;
    if (sx < 3) {
      if (y > 0)
        v = p.at(x + 4 + i, y - 1);
    } else if (my > 0) {
      const int row = 16 * my - 1;
      v = mx + 1 < mbw ? p.at(16 * mx + 16 + i, row) : p.at(16 * mx + 15, row);
    }
    e.above[static_cast<std::size_t>(4 + i)] = v;
  }
  return e;
}

struct LumaTrial {
  std::uint64_t cost = 0;
  std::array<CoeffBlock, 16> blocks;
  std::array<std::uint8_t, 16> modes{};
};

// Predicts, codes and reconstructs the 16 subblocks one by one (each reads its predecessors).
LumaTrial bpred_trial(Vp8FrameContext &ctx, int mx, int my, const Pixels16 &src) {
  LumaTrial t;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) {
      const auto edges = subblock_edges(ctx.y, mx, my, sx, sy, ctx.mbw);
      const std::span<const std::uint8_t> src_at(src.data() + 64 * sy + 4 * sx, 52);
      std::array<std::uint8_t, 16> best{};
      std::uint64_t best_sse = std::numeric_limits<std::uint64_t>::max();
      int best_mode = 0;
      for (int mode = 0; mode < 10; ++mode) {
        const auto pred = predict_subblock(edges, mode);
        const std::uint64_t s = sse(src_at, 16, pred, 4, 4);
        if (s < best_sse) {
          best_sse = s;
          best_mode = mode;
          best = pred;
        }
      }
      const int k = 4 * sy + sx;
      t.modes[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(best_mode);
      t.cost += best_sse;
      Block16 residual{};
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
          residual[static_cast<std::size_t>(4 * j + i)] =
              src_at[static_cast<std::size_t>(16 * j + i)] -
              best[static_cast<std::size_t>(4 * j + i)];
      const auto [levels, deq] =
          quantise_block(forward_dct(residual), ctx.quant.y1_dc, ctx.quant.y1_ac);
      t.blocks[static_cast<std::size_t>(k)] = make_coeff_block(levels, 0);
      reconstruct(ctx.y, 16 * mx + 4 * sx, 16 * my + 4 * sy, best, 4, deq);
    }
  return t;
}

// Codes the luma macroblock with one whole-block mode: residual DCs through the Y2 block.
void code_whole_luma(Vp8FrameContext &ctx, int mx, int my, const Pixels16 &src,
                     std::span<const std::uint8_t> pred, MacroblockRecord &rec) {
  std::array<Block16, 16> coeffs{};
  Block16 dcs{};
  for (int k = 0; k < 16; ++k) {
    coeffs[static_cast<std::size_t>(k)] =
        forward_dct(residual_of(src, pred, 16, 4 * (k % 4), 4 * (k / 4)));
    dcs[static_cast<std::size_t>(k)] = coeffs[static_cast<std::size_t>(k)][0];
  }
  const auto [y2_levels, y2_deq] =
      quantise_block(forward_wht(dcs), ctx.quant.y2_dc, ctx.quant.y2_ac);
  rec.y2 = make_coeff_block(y2_levels, 0);
  const Block16 dc_back = inverse_wht(y2_deq);
  for (int k = 0; k < 16; ++k) {
    auto [levels, deq] =
        quantise_block(coeffs[static_cast<std::size_t>(k)], ctx.quant.y1_ac, ctx.quant.y1_ac);
    levels[0] = 0;
    deq[0] = dc_back[static_cast<std::size_t>(k)];
    rec.y_blocks[static_cast<std::size_t>(k)] = make_coeff_block(levels, 1);
    const int bx = 4 * (k % 4), by = 4 * (k / 4);
    reconstruct(ctx.y, 16 * mx + bx, 16 * my + by,
                pred.subspan(static_cast<std::size_t>(by * 16 + bx)), 16, deq);
  }
}

[[nodiscard]] bool try_bpred(Vp8FrameContext &ctx, int mx, int my, const Pixels16 &src,
                             std::uint64_t cost16, std::uint64_t lambda, MacroblockRecord &rec);

void code_luma(Vp8FrameContext &ctx, int mx, int my, MacroblockRecord &rec) {
  const YuvFrame &f = *ctx.frame;
  const auto src =
      load_source<16>(f.y, static_cast<int>(f.width), static_cast<int>(f.height), 16 * mx, 16 * my);
  const std::uint64_t lambda =
      static_cast<std::uint64_t>(ctx.quant.y1_ac) * static_cast<std::uint64_t>(ctx.quant.y1_ac) >>
      3;
  std::vector<std::uint8_t> best_pred;
  std::uint64_t best_sse = std::numeric_limits<std::uint64_t>::max();
  int best_mode = 0;
  for (int mode = 0; mode < 4; ++mode) {
    auto pred = predict_block(ctx.y, 16 * mx, 16 * my, 16, mode);
    const std::uint64_t s = sse(src, 16, pred, 16, 16);
    if (s < best_sse) {
      best_sse = s;
      best_mode = mode;
      best_pred = std::move(pred);
    }
  }
  const std::uint64_t cost16 = best_sse + 3 * lambda;

  if (ctx.bpred_penalty > 0 && try_bpred(ctx, mx, my, src, cost16, lambda, rec))
    return;
  rec.has_y2 = true;
  rec.luma_mode = static_cast<std::uint8_t>(best_mode);
  code_whole_luma(ctx, mx, my, src, best_pred, rec);
}

// Runs the subblock trial; keeps it when it beats cost16, else restores the luma plane.
bool try_bpred(Vp8FrameContext &ctx, int mx, int my, const Pixels16 &src, std::uint64_t cost16,
               std::uint64_t lambda, MacroblockRecord &rec) {
  Pixels16 saved{};
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i)
      saved[static_cast<std::size_t>(16 * j + i)] = ctx.y.at(16 * mx + i, 16 * my + j);
  LumaTrial trial = bpred_trial(ctx, mx, my, src);
  if (trial.cost + ctx.bpred_penalty * lambda < cost16) {
    rec.has_y2 = false;
    rec.luma_mode = kBPred;
    rec.y_blocks = trial.blocks;
    rec.sub_modes = trial.modes;
    return true;
  }
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i)
      ctx.y.at(16 * mx + i, 16 * my + j) = saved[static_cast<std::size_t>(16 * j + i)];
  return false;
}

void code_chroma_plane(ReconPlane &plane, const Pixels8 &src, std::span<const std::uint8_t> pred,
                       int x0, int y0, const QuantFactors &q, std::array<CoeffBlock, 4> &out) {
  for (int k = 0; k < 4; ++k) {
    const int bx = 4 * (k % 2), by = 4 * (k / 2);
    const auto [levels, deq] =
        quantise_block(forward_dct(residual_of(src, pred, 8, bx, by)), q.uv_dc, q.uv_ac);
    out[static_cast<std::size_t>(k)] = make_coeff_block(levels, 0);
    reconstruct(plane, x0 + bx, y0 + by, pred.subspan(static_cast<std::size_t>(by * 8 + bx)), 8,
                deq);
  }
}

void code_chroma(Vp8FrameContext &ctx, int mx, int my, MacroblockRecord &rec) {
  const YuvFrame &f = *ctx.frame;
  const int cw = static_cast<int>(f.width - f.width / 2);
  const int ch = static_cast<int>(f.height - f.height / 2);
  const auto src_u = load_source<8>(f.u, cw, ch, 8 * mx, 8 * my);
  const auto src_v = load_source<8>(f.v, cw, ch, 8 * mx, 8 * my);
  std::vector<std::uint8_t> best_u, best_v;
  std::uint64_t best_cost = std::numeric_limits<std::uint64_t>::max();
  int best_mode = 0;
  for (int mode = 0; mode < 4; ++mode) {
    auto pu = predict_block(ctx.u, 8 * mx, 8 * my, 8, mode);
    auto pv = predict_block(ctx.v, 8 * mx, 8 * my, 8, mode);
    const std::uint64_t cost = sse(src_u, 8, pu, 8, 8) + sse(src_v, 8, pv, 8, 8);
    if (cost < best_cost) {
      best_cost = cost;
      best_mode = mode;
      best_u = std::move(pu);
      best_v = std::move(pv);
    }
  }
  rec.chroma_mode = static_cast<std::uint8_t>(best_mode);
  code_chroma_plane(ctx.u, src_u, best_u, 8 * mx, 8 * my, ctx.quant, rec.u_blocks);
  code_chroma_plane(ctx.v, src_v, best_v, 8 * mx, 8 * my, ctx.quant, rec.v_blocks);
}

bool all_empty(std::span<const CoeffBlock> blocks) {
  return std::all_of(blocks.begin(), blocks.end(),
                     [](const CoeffBlock &b) { return b.end <= b.first; });
}

int avg3(int x, int y, int z) { return (x + y + y + z + 2) >> 2; }
int avg2(int x, int y) { return (x + y + 1) >> 1; }

} // namespace

Vp8FrameContext make_frame_context(const YuvFrame &frame, const QuantFactors &q) {
  Vp8FrameContext ctx;
  ctx.frame = &frame;
  ctx.mbw = static_cast<int>((frame.width + 15) / 16);
  ctx.mbh = static_cast<int>((frame.height + 15) / 16);
  ctx.quant = q;
  const auto mbs = static_cast<std::size_t>(ctx.mbw) * static_cast<std::size_t>(ctx.mbh);
  ctx.y.stride = 16 * ctx.mbw;
  ctx.y.pixels.assign(mbs * 256, 0);
  ctx.u.stride = ctx.v.stride = 8 * ctx.mbw;
  ctx.u.pixels.assign(mbs * 64, 0);
  ctx.v.pixels.assign(mbs * 64, 0);
  ctx.records.reserve(mbs);
  return ctx;
}

std::vector<std::uint8_t> predict_block(const ReconPlane &plane, int x, int y, int size, int mode) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size * size));
  const int shift = size == 16 ? 4 : 3;
  auto fill = [&](auto value_at) {
    for (int j = 0; j < size; ++j)
      for (int i = 0; i < size; ++i)
        out[static_cast<std::size_t>(j * size + i)] = clamp255(value_at(i, j));
  };
  switch (mode) {
  case kDcPred: {
    int sum_a = 0, sum_l = 0;
    for (int i = 0; i < size; ++i) {
      sum_a += y > 0 ? plane.at(x + i, y - 1) : 0;
      sum_l += x > 0 ? plane.at(x - 1, y + i) : 0;
    }
    int dc = 128;
    if (y > 0 && x > 0)
      dc = (sum_a + sum_l + size) >> (shift + 1);
    else if (y > 0)
      dc = (sum_a + size / 2) >> shift;
    else if (x > 0)
      dc = (sum_l + size / 2) >> shift;
    fill([&](int, int) { return dc; });
    break;
  }
  case kVPred:
    fill([&](int i, int) { return above_at(plane, x + i, y); });
    break;
  case kHPred:
    fill([&](int, int j) { return left_at(plane, x, y + j); });
    break;
  default: {
    const int p = corner_at(plane, x, y);
    fill([&](int i, int j) { return left_at(plane, x, y + j) + above_at(plane, x + i, y) - p; });
    break;
  }
  }
  return out;
}

std::array<std::uint8_t, 16> predict_subblock(const SubblockEdges &e, int mode) {
  const auto &A = e.above;
  const auto &L = e.left;
  const int P = e.corner;
  // Edge pixels from bottom-left up to the corner and along the top.
  const std::array<int, 9> E = {L[3], L[2], L[1], L[0], P, A[0], A[1], A[2], A[3]};
  std::array<int, 16> b{};
  auto B = [&](int r, int c) -> int & { return b[static_cast<std::size_t>(4 * r + c)]; };
  auto a = [&](int i) { return i < 0 ? P : A[static_cast<std::size_t>(i)]; };
  auto l = [&](int i) { return i < 0 ? P : L[static_cast<std::size_t>(i)]; };
  auto e3 = [&](int i) {
    return avg3(E[static_cast<std::size_t>(i - 1)], E[static_cast<std::size_t>(i)],
                E[static_cast<std::size_t>(i + 1)]);
  };
  auto e2 = [&](int i) {
    return avg2(E[static_cast<std::size_t>(i)], E[static_cast<std::size_t>(i + 1)]);
  };
  auto a3 = [&](int i) { return avg3(a(i - 1), a(i), a(i + 1)); };
  auto a2 = [&](int i) { return avg2(a(i), a(i + 1)); };
  switch (mode) {
  case 0: { // B_DC_PRED
    int v = 4;
    for (int i = 0; i < 4; ++i)
      v += A[static_cast<std::size_t>(i)] + L[static_cast<std::size_t>(i)];
    b.fill(v >> 3);
    break;
  }
  case 1: // B_TM_PRED
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        B(r, c) = std::clamp(l(r) + a(c) - P, 0, 255);
    break;
  case 2: // B_VE_PRED
    for (int c = 0; c < 4; ++c)
      B(0, c) = B(1, c) = B(2, c) = B(3, c) = a3(c);
    break;
  case 3: { // B_HE_PRED
    for (int r = 0; r < 3; ++r) {
      const int v = avg3(l(r - 1), l(r), l(r + 1));
      B(r, 0) = B(r, 1) = B(r, 2) = B(r, 3) = v;
    }
    const int v = avg3(L[2], L[3], L[3]);
    B(3, 0) = B(3, 1) = B(3, 2) = B(3, 3) = v;
    break;
  }
  case 4: // B_LD_PRED
    B(0, 0) = a3(1);
    B(0, 1) = B(1, 0) = a3(2);
    B(0, 2) = B(1, 1) = B(2, 0) = a3(3);
    B(0, 3) = B(1, 2) = B(2, 1) = B(3, 0) = a3(4);
    B(1, 3) = B(2, 2) = B(3, 1) = a3(5);
    B(2, 3) = B(3, 2) = a3(6);
    B(3, 3) = avg3(A[6], A[7], A[7]);
    break;
  case 5: // B_RD_PRED
    B(3, 0) = e3(1);
    B(3, 1) = B(2, 0) = e3(2);
    B(3, 2) = B(2, 1) = B(1, 0) = e3(3);
    B(3, 3) = B(2, 2) = B(1, 1) = B(0, 0) = e3(4);
    B(2, 3) = B(1, 2) = B(0, 1) = e3(5);
    B(1, 3) = B(0, 2) = e3(6);
    B(0, 3) = e3(7);
    break;
  case 6: // B_VR_PRED
    B(3, 0) = e3(2);
    B(2, 0) = e3(3);
    B(3, 1) = B(1, 0) = e3(4);
    B(2, 1) = B(0, 0) = e2(4);
    B(3, 2) = B(1, 1) = e3(5);
    B(2, 2) = B(0, 1) = e2(5);
    B(3, 3) = B(1, 2) = e3(6);
    B(2, 3) = B(0, 2) = e2(6);
    B(1, 3) = e3(7);
    B(0, 3) = e2(7);
    break;
  case 7: // B_VL_PRED
    B(0, 0) = a2(0);
    B(1, 0) = a3(1);
    B(2, 0) = B(0, 1) = a2(1);
    B(1, 1) = B(3, 0) = a3(2);
    B(2, 1) = B(0, 2) = a2(2);
    B(3, 1) = B(1, 2) = a3(3);
    B(2, 2) = B(0, 3) = a2(3);
    B(3, 2) = B(1, 3) = a3(4);
    B(2, 3) = a3(5);
    B(3, 3) = a3(6);
    break;
  case 8: // B_HD_PRED
    B(3, 0) = e2(0);
    B(3, 1) = e3(1);
    B(2, 0) = B(3, 2) = e2(1);
    B(2, 1) = B(3, 3) = e3(2);
    B(2, 2) = B(1, 0) = e2(2);
    B(2, 3) = B(1, 1) = e3(3);
    B(1, 2) = B(0, 0) = e2(3);
    B(1, 3) = B(0, 1) = e3(4);
    B(0, 2) = e3(5);
    B(0, 3) = e3(6);
    break;
  default: // B_HU_PRED
    B(0, 0) = avg2(L[0], L[1]);
    B(0, 1) = avg3(L[0], L[1], L[2]);
    B(0, 2) = B(1, 0) = avg2(L[1], L[2]);
    B(0, 3) = B(1, 1) = avg3(L[1], L[2], L[3]);
    B(1, 2) = B(2, 0) = avg2(L[2], L[3]);
    B(1, 3) = B(2, 1) = avg3(L[2], L[3], L[3]);
    B(2, 2) = B(2, 3) = B(3, 0) = B(3, 1) = B(3, 2) = B(3, 3) = L[3];
    break;
  }
  std::array<std::uint8_t, 16> out{};
  for (std::size_t k = 0; k < 16; ++k)
    out[k] = static_cast<std::uint8_t>(b[k]);
  return out;
}

void encode_macroblock(Vp8FrameContext &ctx, int mx, int my) {
  MacroblockRecord rec;
  code_luma(ctx, mx, my, rec);
  code_chroma(ctx, mx, my, rec);
  const bool luma_empty = all_empty(rec.y_blocks) && (!rec.has_y2 || rec.y2.end <= rec.y2.first);
  rec.skip = luma_empty && all_empty(rec.u_blocks) && all_empty(rec.v_blocks);
  ctx.records.push_back(rec);
}

} // namespace codecs
