// One VP8 key frame: the macroblock pass, token statistics and probability adaptation, then the
// first partition (header and modes) and the single token partition.

#include "vp8_frame.hpp"
#include "vp8_macroblock.hpp"

#include <fmt/format.h>

namespace codecs {
namespace {

std::uint8_t rgb_to_y(int r, int g, int b) {
  return static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

// Walks every coded block of the frame in bitstream order with its non-zero context, keeping
// the above and left flags as the decoder does.
template <class Visit>
void walk_frame_tokens(const std::vector<MacroblockRecord> &records, int mbw, Visit &&visit) {
  using Flags = std::array<std::uint8_t, 9>;
  std::vector<Flags> above(static_cast<std::size_t>(mbw), Flags{});
  Flags left{};
  for (std::size_t n = 0; n < records.size(); ++n) {
    const auto mx = static_cast<std::size_t>(static_cast<int>(n) % mbw);
    if (mx == 0)
      left = Flags{};
    const MacroblockRecord &rec = records[n];
    Flags &up = above[mx];
    if (rec.skip) {
      for (std::size_t k = 0; k < 8; ++k)
        up[k] = left[k] = 0;
      if (rec.has_y2)
        up[8] = left[8] = 0;
      continue;
    }
    auto code = [&](const CoeffBlock &b, BlockType type, std::size_t a, std::size_t l) {
      visit(b, type, up[a] + left[l]);
      up[a] = left[l] = b.end > b.first ? 1 : 0;
    };
    if (rec.has_y2)
      code(rec.y2, BlockType::Y2, 8, 8);
    const BlockType luma = rec.has_y2 ? BlockType::LumaAfterY2 : BlockType::LumaWithDc;
    for (std::size_t k = 0; k < 16; ++k)
      code(rec.y_blocks[k], luma, k % 4, k / 4);
    for (std::size_t k = 0; k < 4; ++k)
      code(rec.u_blocks[k], BlockType::Chroma, 4 + k % 2, 4 + k / 2);
    for (std::size_t k = 0; k < 4; ++k)
      code(rec.v_blocks[k], BlockType::Chroma, 6 + k % 2, 6 + k / 2);
  }
}

std::uint8_t implied_sub_mode(std::uint8_t luma_mode) {
  static constexpr std::array<std::uint8_t, 4> kImplied = {0, 2, 3, 1}; // B_DC, B_VE, B_HE, B_TM
  return kImplied[luma_mode];
}

std::uint8_t sub_mode_at(const MacroblockRecord &rec, std::size_t k) {
  return rec.luma_mode == kBPred ? rec.sub_modes[k] : implied_sub_mode(rec.luma_mode);
}

void write_modes(BoolEncoder &e, const Vp8FrameContext &ctx, std::uint8_t prob_skip_false) {
  for (int my = 0; my < ctx.mbh; ++my)
    for (int mx = 0; mx < ctx.mbw; ++mx) {
      const auto index = static_cast<std::size_t>(my * ctx.mbw + mx);
      const MacroblockRecord &rec = ctx.records[index];
      put_bool(e, prob_skip_false, rec.skip);
      write_tree(e, vp8::kf_ymode_tree, vp8::kf_ymode_prob, rec.luma_mode);
      if (rec.luma_mode == kBPred)
        for (std::size_t k = 0; k < 16; ++k) {
          const std::size_t x = k % 4, y = k / 4;
          const std::uint8_t above =
              y > 0    ? rec.sub_modes[k - 4]
              : my > 0 ? sub_mode_at(ctx.records[index - static_cast<std::size_t>(ctx.mbw)], 12 + x)
                       : 0;
          const std::uint8_t left = x > 0    ? rec.sub_modes[k - 1]
                                    : mx > 0 ? sub_mode_at(ctx.records[index - 1], 4 * y + 3)
                                             : 0;
          write_tree(e, vp8::bmode_tree, vp8::kf_bmode_probs[above][left], rec.sub_modes[k]);
        }
      write_tree(e, vp8::uv_mode_tree, vp8::kf_uv_mode_prob, rec.chroma_mode);
    }
}

std::vector<std::uint8_t> first_partition(const Vp8FrameContext &ctx, const QuantChoice &q,
                                          const TokenProbs &probs, std::uint8_t prob_skip_false) {
  BoolEncoder e;
  put_literal(e, 0, 1); // colour space
  put_literal(e, 0, 1); // clamping type
  put_literal(e, 0, 1); // no segmentation
  put_literal(e, 0, 1); // normal loop filter
  put_literal(e, static_cast<std::uint32_t>(q.filter_level), 6);
  put_literal(e, 0, 3); // sharpness
  put_literal(e, 0, 1); // no loop-filter deltas
  put_literal(e, 0, 2); // one token partition
  put_literal(e, static_cast<std::uint32_t>(q.index), 7);
  put_literal(e, 0, 5); // no quantiser deltas
  put_literal(e, 1, 1); // refresh entropy probabilities
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 8; ++j)
      for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t l = 0; l < 11; ++l) {
          const bool update = probs[i][j][k][l] != vp8::default_coeff_probs[i][j][k][l];
          put_bool(e, vp8::coeff_update_probs[i][j][k][l], update);
          if (update)
            put_literal(e, probs[i][j][k][l], 8);
        }
  put_literal(e, 1, 1); // macroblocks may be skipped
  put_literal(e, prob_skip_false, 8);
  write_modes(e, ctx, prob_skip_false);
  return bool_encoder_flush(e);
}

std::uint8_t skip_probability(const std::vector<MacroblockRecord> &records) {
  const std::uint64_t n = records.size();
  std::uint64_t coded = 0;
  for (const auto &r : records)
    coded += r.skip ? 0 : 1;
  const std::uint64_t num = coded * 256 + n / 2;
  if (num < n)
    return 1;
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(num / n, 255));
}

void put_le(std::vector<std::uint8_t> &out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> assemble_frame(const YuvFrame &frame,
                                         const std::vector<std::uint8_t> &header,
                                         const std::vector<std::uint8_t> &token_bytes) {
  std::vector<std::uint8_t> out;
  out.reserve(10 + header.size() + token_bytes.size());
  put_le(out, static_cast<std::uint32_t>(header.size()) << 5 | 0x10u, 3);
  out.insert(out.end(), {0x9d, 0x01, 0x2a});
  put_le(out, frame.width, 2);
  put_le(out, frame.height, 2);
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), token_bytes.begin(), token_bytes.end());
  return out;
}

} // namespace

YuvFrame yuv_frame_from_rgb(std::span<const std::uint8_t> pixels, std::uint32_t width,
                            std::uint32_t height, int channels) {
  YuvFrame f;
  f.width = width;
  f.height = height;
  const std::size_t w = width, h = height, cw = w - w / 2, ch = h - h / 2;
  const auto px = [&](std::size_t x, std::size_t y, std::size_t c) -> int {
    return pixels[(y * w + x) * static_cast<std::size_t>(channels) + c];
  };
  f.y.resize(w * h);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x)
      f.y[y * w + x] = rgb_to_y(px(x, y, 0), px(x, y, 1), px(x, y, 2));
  f.u.resize(cw * ch);
  f.v.resize(cw * ch);
  for (std::size_t cy = 0; cy < ch; ++cy)
    for (std::size_t cx = 0; cx < cw; ++cx) {
      const std::size_t x0 = std::min(2 * cx, w - 1), x1 = std::min(2 * cx + 1, w - 1);
      const std::size_t y0 = std::min(2 * cy, h - 1), y1 = std::min(2 * cy + 1, h - 1);
      std::array<int, 3> avg{};
      for (std::size_t c = 0; c < 3; ++c)
        avg[c] = (px(x0, y0, c) + px(x1, y0, c) + px(x0, y1, c) + px(x1, y1, c) + 2) >> 2;
      const auto [r, g, b] = avg;
      f.u[cy * cw + cx] = static_cast<std::uint8_t>(((112 * b - 38 * r - 74 * g + 128) >> 8) + 128);
      f.v[cy * cw + cx] = static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    }
  return f;
}

std::expected<std::vector<std::uint8_t>, Vp8Error> encode_vp8_frame(const YuvFrame &frame,
                                                                    int quality) {
  return encode_vp8_frame_within(frame, quality, kVp8MaxFirstPartition);
}

std::expected<std::vector<std::uint8_t>, Vp8Error>
encode_vp8_frame_within(const YuvFrame &frame, int quality, std::size_t max_first_partition) {
  if (frame.width == 0 || frame.height == 0 || frame.width > kVp8MaxSide ||
      frame.height > kVp8MaxSide)
    return std::unexpected(
        Vp8Error{fmt::format("VP8 frames are 1 to {} pixels per side", kVp8MaxSide)});
  const std::size_t w = frame.width, h = frame.height;
  const std::size_t chroma = (w - w / 2) * (h - h / 2);
  if (frame.y.size() != w * h || frame.u.size() != chroma || frame.v.size() != chroma)
    return std::unexpected(Vp8Error{"plane sizes do not match the dimensions"});

  const QuantChoice q = select_quantiser(quality);
  for (const std::uint64_t penalty : {50, 200, 800, 0}) {
    Vp8FrameContext ctx = make_frame_context(frame, q.factors);
    ctx.bpred_penalty = penalty;
    for (int my = 0; my < ctx.mbh; ++my)
      for (int mx = 0; mx < ctx.mbw; ++mx)
        encode_macroblock(ctx, mx, my);

    TokenCounts counts{};
    walk_frame_tokens(ctx.records, ctx.mbw, [&](const CoeffBlock &b, BlockType t, int c) {
      count_block_tokens(counts, b, t, c);
    });
    const TokenProbs probs = adapt_token_probs(counts);
    const std::uint8_t prob_skip_false = skip_probability(ctx.records);
    const std::vector<std::uint8_t> header = first_partition(ctx, q, probs, prob_skip_false);
    if (header.size() > max_first_partition)
      continue;
    BoolEncoder tokens;
    walk_frame_tokens(ctx.records, ctx.mbw, [&](const CoeffBlock &b, BlockType t, int c) {
      write_block_tokens(tokens, probs, b, t, c);
    });
    return assemble_frame(frame, header, bool_encoder_flush(tokens));
  }
  return std::unexpected(Vp8Error{"the frame's modes do not fit one VP8 frame"});
}

} // namespace codecs
