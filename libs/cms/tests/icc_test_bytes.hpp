#pragma once
// Small hand-assembled ICC byte images for the tests: a header, a tag table and tag elements
// written big-endian, so every reader path can be driven by a few lines.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace icc_test {

using Bytes = std::vector<std::uint8_t>;

inline void put_u16(Bytes &b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

inline void put_u32(Bytes &b, std::uint32_t v) {
  put_u16(b, v >> 16);
  put_u16(b, v & 0xFFFF);
}

inline void put_sig(Bytes &b, const std::string &sig) {
  for (std::size_t i = 0; i < 4; ++i)
    b.push_back(i < sig.size() ? static_cast<std::uint8_t>(sig[i]) : ' ');
}

inline void put_s15f16(Bytes &b, double v) {
  put_u32(b, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 65536.0))));
}

inline void pad4(Bytes &b) {
  while (b.size() % 4)
    b.push_back(0);
}

inline void set_u32(Bytes &b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 24);
  b[at + 1] = static_cast<std::uint8_t>(v >> 16);
  b[at + 2] = static_cast<std::uint8_t>(v >> 8);
  b[at + 3] = static_cast<std::uint8_t>(v);
}

inline Bytes typed(const std::string &type) {
  Bytes b;
  put_sig(b, type);
  put_u32(b, 0);
  return b;
}

inline Bytes xyz_tag(double x, double y, double z, const std::string &type = "XYZ ") {
  Bytes b = typed(type);
  put_s15f16(b, x);
  put_s15f16(b, y);
  put_s15f16(b, z);
  return b;
}

inline Bytes curv_gamma_raw(std::uint16_t u8f8) {
  Bytes b = typed("curv");
  put_u32(b, 1);
  put_u16(b, u8f8);
  return b;
}

inline Bytes curv_table(const std::vector<std::uint16_t> &values) {
  Bytes b = typed("curv");
  put_u32(b, static_cast<std::uint32_t>(values.size()));
  for (auto v : values)
    put_u16(b, v);
  return b;
}

inline Bytes curv_identity() { return curv_table({}); }

inline Bytes para(std::uint16_t type, const std::vector<double> &params) {
  Bytes b = typed("para");
  put_u16(b, type);
  put_u16(b, 0);
  for (double p : params)
    put_s15f16(b, p);
  return b;
}

inline Bytes srgb_para() {
  return para(3, {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045});
}

inline Bytes desc_tag(const std::string &text) {
  Bytes b = typed("desc");
  put_u32(b, static_cast<std::uint32_t>(text.size() + 1));
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
  return b;
}

struct MlucRecord {
  std::string lang, country;
  std::u16string text;
};

inline Bytes mluc_tag(const std::vector<MlucRecord> &records) {
  Bytes b = typed("mluc");
  put_u32(b, static_cast<std::uint32_t>(records.size()));
  put_u32(b, 12);
  std::uint32_t offset = 16 + 12 * static_cast<std::uint32_t>(records.size());
  for (const auto &r : records) {
    b.push_back(static_cast<std::uint8_t>(r.lang[0]));
    b.push_back(static_cast<std::uint8_t>(r.lang[1]));
    b.push_back(static_cast<std::uint8_t>(r.country[0]));
    b.push_back(static_cast<std::uint8_t>(r.country[1]));
    put_u32(b, static_cast<std::uint32_t>(r.text.size() * 2));
    put_u32(b, offset);
    offset += static_cast<std::uint32_t>(r.text.size() * 2);
  }
  for (const auto &r : records)
    for (char16_t c : r.text)
      put_u16(b, c);
  return b;
}

// A lut16 (or lut8) tag with identity input/output tables, the given matrix and CLUT samples.
struct LutSpec {
  bool lut16 = true;
  std::uint8_t in = 3, out = 3, grid = 2;
  std::uint16_t in_entries = 2, out_entries = 2;
  std::vector<double> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<double> clut; // 0..1 values, grid^in * out of them
};

inline std::uint16_t unorm16(double v) {
  return static_cast<std::uint16_t>(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 65535.0));
}

inline Bytes lut_tag(const LutSpec &s) {
  Bytes b = typed(s.lut16 ? "mft2" : "mft1");
  b.push_back(s.in);
  b.push_back(s.out);
  b.push_back(s.grid);
  b.push_back(0);
  for (double m : s.matrix)
    put_s15f16(b, m);
  const std::size_t in_n = s.lut16 ? s.in_entries : 256, out_n = s.lut16 ? s.out_entries : 256;
  if (s.lut16) {
    put_u16(b, s.in_entries);
    put_u16(b, s.out_entries);
  }
  const auto sample = [&](double v) {
    if (s.lut16)
      put_u16(b, unorm16(v));
    else
      b.push_back(static_cast<std::uint8_t>(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255)));
  };
  for (std::size_t t = 0; t < s.in; ++t)
    for (std::size_t k = 0; k < in_n; ++k)
      sample(static_cast<double>(k) / static_cast<double>(in_n - 1));
  for (double v : s.clut)
    sample(v);
  for (std::size_t t = 0; t < s.out; ++t)
    for (std::size_t k = 0; k < out_n; ++k)
      sample(static_cast<double>(k) / static_cast<double>(out_n - 1));
  return b;
}

// A CLUT whose node values are computed by fn(coordinates) -> outputs.
template <class Fn>
std::vector<double> sample_grid(std::size_t inputs, std::size_t grid, std::size_t outputs, Fn fn) {
  std::size_t nodes = 1;
  for (std::size_t i = 0; i < inputs; ++i)
    nodes *= grid;
  std::vector<double> data;
  data.reserve(nodes * outputs);
  std::vector<double> x(inputs);
  for (std::size_t j = 0; j < nodes; ++j) {
    std::size_t r = j;
    for (std::size_t i = inputs; i-- > 0;) {
      x[i] = static_cast<double>(r % grid) / static_cast<double>(grid - 1);
      r /= grid;
    }
    const std::vector<double> v = fn(x);
    data.insert(data.end(), v.begin(), v.begin() + static_cast<std::ptrdiff_t>(outputs));
  }
  return data;
}

// lutAtoB / lutBtoA: elements are given as raw bytes and placed in the tag in the order given,
// each offset recorded in its slot (0 = absent).
struct AbElement {
  enum Slot { B = 0, Matrix = 1, M = 2, Clut = 3, A = 4 } slot;
  Bytes bytes;
};

inline Bytes lut_ab_tag(bool atob, std::uint8_t in, std::uint8_t out,
                        const std::vector<AbElement> &elements) {
  Bytes b = typed(atob ? "mAB " : "mBA ");
  b.push_back(in);
  b.push_back(out);
  put_u16(b, 0);
  for (int k = 0; k < 5; ++k)
    put_u32(b, 0);
  for (const auto &e : elements) {
    pad4(b);
    set_u32(b, 12 + 4 * static_cast<std::size_t>(e.slot), static_cast<std::uint32_t>(b.size()));
    b.insert(b.end(), e.bytes.begin(), e.bytes.end());
  }
  return b;
}

inline Bytes curve_set(std::size_t n, const Bytes &curve) {
  Bytes b;
  for (std::size_t i = 0; i < n; ++i) {
    b.insert(b.end(), curve.begin(), curve.end());
    pad4(b);
  }
  return b;
}

inline Bytes ab_matrix(const std::vector<double> &twelve) {
  Bytes b;
  for (double v : twelve)
    put_s15f16(b, v);
  return b;
}

inline Bytes ab_clut(const std::vector<std::uint8_t> &grid, std::uint8_t precision,
                     const std::vector<double> &values) {
  Bytes b;
  for (std::size_t i = 0; i < 16; ++i)
    b.push_back(i < grid.size() ? grid[i] : 0);
  b.push_back(precision);
  b.push_back(0);
  b.push_back(0);
  b.push_back(0);
  for (double v : values) {
    if (precision == 1)
      b.push_back(static_cast<std::uint8_t>(std::lround(v * 255)));
    else
      put_u16(b, unorm16(v));
  }
  return b;
}

struct Tag {
  std::string sig;
  Bytes data;
};

struct Profile {
  std::string device_class = "mntr";
  std::string space = "RGB ";
  std::string pcs = "XYZ ";
  std::uint8_t version = 4;
  std::uint32_t intent = 0;
  std::optional<std::uint32_t> declared_size;
  std::vector<Tag> tags;

  Profile &tag(std::string sig, Bytes data) {
    tags.push_back({std::move(sig), std::move(data)});
    return *this;
  }

  Bytes build() const {
    Bytes b(128, 0);
    b[8] = version;
    const auto sig_at = [&](std::size_t at, const std::string &s) {
      for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = i < s.size() ? static_cast<std::uint8_t>(s[i]) : ' ';
    };
    sig_at(12, device_class);
    sig_at(16, space);
    sig_at(20, pcs);
    sig_at(36, "acsp");
    set_u32(b, 64, intent);
    put_u32(b, static_cast<std::uint32_t>(tags.size()));
    const std::size_t table_at = b.size();
    b.resize(b.size() + 12 * tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
      pad4(b);
      const std::size_t entry = table_at + 12 * i;
      for (std::size_t k = 0; k < 4; ++k)
        b[entry + k] = static_cast<std::uint8_t>(tags[i].sig[k]);
      set_u32(b, entry + 4, static_cast<std::uint32_t>(b.size()));
      set_u32(b, entry + 8, static_cast<std::uint32_t>(tags[i].data.size()));
      b.insert(b.end(), tags[i].data.begin(), tags[i].data.end());
    }
    set_u32(b, 0, declared_size.value_or(static_cast<std::uint32_t>(b.size())));
    return b;
  }
};

// A version-2 matrix/TRC display profile: D50 white, the three primaries as rXYZ, gXYZ, bXYZ
// and one tone curve for every channel.
inline Profile matrix_trc(const double (&primaries)[9], const Bytes &trc) {
  Profile p;
  p.version = 2;
  p.tag("wtpt", xyz_tag(0.9642, 1.0, 0.8249))
      .tag("rXYZ", xyz_tag(primaries[0], primaries[1], primaries[2]))
      .tag("gXYZ", xyz_tag(primaries[3], primaries[4], primaries[5]))
      .tag("bXYZ", xyz_tag(primaries[6], primaries[7], primaries[8]))
      .tag("rTRC", trc)
      .tag("gTRC", trc)
      .tag("bTRC", trc);
  return p;
}

// D50-adapted primaries of sRGB and of an Adobe-RGB-compatible space.
inline Profile srgb_like() {
  Profile p = matrix_trc({0.4361, 0.2225, 0.0139, 0.3851, 0.7169, 0.0971, 0.1431, 0.0606, 0.7141},
                         srgb_para());
  p.tag("desc", desc_tag("sRGB-like"));
  return p;
}

inline Profile adobe_like() {
  return matrix_trc({0.6097, 0.3111, 0.0195, 0.2053, 0.6257, 0.0609, 0.1492, 0.0632, 0.7446},
                    curv_gamma_raw(0x0233));
}

inline Profile gray_gamma22(const std::string &pcs = "XYZ ") {
  Profile p;
  p.device_class = "mntr";
  p.space = "GRAY";
  p.pcs = pcs;
  p.tag("kTRC", curv_gamma_raw(0x0233));
  return p;
}

} // namespace icc_test
