// The `.3dl` reader: rows of three integers (or floats) in blue-fastest order, scaled by the
// bit depth that the largest value suggests.

#include "cms/lut_file.hpp"
#include "lut_text.hpp"

#include "base/ascii.hpp"

#include <fmt/format.h>

#include <cmath>

namespace cms {
namespace {

double scale_for(double largest) {
  for (double depth : {1.0, 1023.0, 4095.0, 16383.0, 65535.0})
    if (largest <= depth)
      return depth;
  return largest;
}

} // namespace

base::Result<Lut3D, LutError> parse_3dl(std::string_view text) {
  std::vector<double> rows;
  for (std::string_view line : lut_text::content_lines(text)) {
    if (base::is_ascii_letter(line.front()))
      continue;
    double row[3];
    int count = 0;
    for (std::string_view token : lut_text::tokens(line))
      if (auto v = lut_text::parse_number(token)) {
        if (count < 3)
          row[count] = *v;
        ++count;
      }
    if (count == 3)
      rows.insert(rows.end(), row, row + 3);
  }

  const std::uint64_t k = rows.size() / 3;
  const auto n = static_cast<std::uint64_t>(std::round(std::cbrt(static_cast<double>(k))));
  if (!(n > 1 && n * n * n == k))
    return base::fail(fmt::format("{} rows is not a cube", k));

  double largest = 0.0;
  for (double v : rows)
    if (!std::isnan(v) && v > largest)
      largest = v;
  const double scale = scale_for(largest);

  Lut3D table;
  table.size = n;
  table.data.resize(rows.size());
  for (std::uint64_t j = 0; j < k; ++j) {
    const std::uint64_t r = j / (n * n), g = (j / n) % n, b = j % n;
    const std::uint64_t entry = r + n * g + n * n * b;
    for (int c = 0; c < 3; ++c)
      table.data[entry * 3 + c] = static_cast<float>(rows[j * 3 + c] / scale);
  }
  return lut3d_new(std::move(table));
}

} // namespace cms
