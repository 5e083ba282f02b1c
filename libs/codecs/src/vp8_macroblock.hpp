#pragma once
// Macroblock prediction and mode decision of the VP8 encoder. Predictions read only the
// reconstruction planes, which are kept exactly as a decoder rebuilds them.

#include "codecs/vp8_encoder.hpp"
#include "vp8_tokens.hpp"
#include "vp8_transform.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace codecs {

struct ReconPlane {
  std::vector<std::uint8_t> pixels;
  int stride = 0;

  std::uint8_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                  static_cast<std::size_t>(x)];
  }
  std::uint8_t &at(int x, int y) {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                  static_cast<std::size_t>(x)];
  }
};

enum LumaMode : std::uint8_t { kDcPred = 0, kVPred = 1, kHPred = 2, kTmPred = 3, kBPred = 4 };

struct MacroblockRecord {
  bool has_y2 = false;
  CoeffBlock y2;
  std::array<CoeffBlock, 16> y_blocks;
  std::array<CoeffBlock, 4> u_blocks;
  std::array<CoeffBlock, 4> v_blocks;
  std::array<std::uint8_t, 16> sub_modes{};
  bool skip = false;
  std::uint8_t luma_mode = kDcPred;
  std::uint8_t chroma_mode = kDcPred;
};

struct Vp8FrameContext {
  ReconPlane y, u, v;
  const YuvFrame *frame = nullptr;
  int mbw = 0, mbh = 0;
  QuantFactors quant;
  // Penalty of the 4x4 luma choice in units of lambda; 0 leaves it out altogether (a smaller
  // mode partition for frames whose modes would not fit the frame tag).
  std::uint64_t bpred_penalty = 50;
  std::vector<MacroblockRecord> records;
};

[[nodiscard]] Vp8FrameContext make_frame_context(const YuvFrame &frame, const QuantFactors &q);

// size x size predicted bytes, row-major; size is 16 or 8, mode 0..3.
[[nodiscard]] std::vector<std::uint8_t> predict_block(const ReconPlane &plane, int x, int y,
                                                      int size, int mode);

// Edges of a 4x4 subblock: above[0..7] (with above-right), left[0..3] and the corner.
struct SubblockEdges {
  std::array<int, 8> above{};
  std::array<int, 4> left{};
  int corner = 0;
};
[[nodiscard]] std::array<std::uint8_t, 16> predict_subblock(const SubblockEdges &e, int mode);

void encode_macroblock(Vp8FrameContext &ctx, int mx, int my);

} // namespace codecs
