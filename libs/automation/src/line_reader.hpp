#pragma once
// Request lines from a file descriptor through an 8 KiB buffer: bytes up to and including the
// next LF, at most one byte over the line limit (so an over-long line is told apart without
// holding more). A last line ended by the end of input without an LF is still a line.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace automation {

class LineReader {
public:
  enum class Status { Line, TooLong, End, Error };
  // Reads into the buffer; returns the count, 0 at the end, -1 with errno set on failure.
  using Read = std::function<long(char *buffer, std::size_t size)>;

  LineReader(Read read, std::size_t limit) : read_(std::move(read)), limit_(limit) {}

  Status next(std::string &line);
  // After TooLong: drops the rest of the line up to and including its LF.
  Status discard_rest();
  int error() const noexcept { return error_; }

private:
  bool fill();

  Read read_;
  std::size_t limit_;
  std::vector<char> buffer_ = std::vector<char>(8192);
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  int error_ = 0;
  bool line_ended_ = true;
};

} // namespace automation
