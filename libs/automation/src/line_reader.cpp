/*
 * Splits input into lines of limited length. next and discard_rest share the buffer, its unread
 * range from start_ to end_, and line_ended_. After TooLong, discard_rest must run before the next
 * line is read, or the remainder would be taken for a new line.
 */
#include "line_reader.hpp"

#include <cerrno>
#include <cstring>

namespace automation {

bool LineReader::fill() {
  for (;;) {
    const long n = read_(buffer_.data(), buffer_.size());
    // A signal interrupted the read before any data came, so it is tried again and not recorded as
    // an error.
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      error_ = errno;
      return false;
    }
    start_ = 0;
    end_ = static_cast<std::size_t>(n);
    return n > 0;
  }
}

LineReader::Status LineReader::next(std::string &line) {
  line.clear();
  for (;;) {
    if (start_ == end_ && !fill()) {
      if (error_ != 0)
        return Status::Error;
      return line.empty() ? Status::End : Status::Line;
    }
    const char *begin = buffer_.data() + start_;
    const std::size_t available = end_ - start_;
    const void *lf = std::memchr(begin, '\n', available);
    const std::size_t take =
        lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - begin) + 1 : available;
    // At least 1, since the loop returns once the line is over the limit.
    const std::size_t room = limit_ + 1 - line.size();
    if (take > room) {
      line.append(begin, room);
      start_ += room;
      line_ended_ = false;
      return Status::TooLong;
    }
    line.append(begin, take);
    start_ += take;
    if (lf) {
      line_ended_ = true;
      // With limit 4, "abcd" plus LF is 5 bytes and too long, but its LF is already consumed, so
      // discard_rest returns at once.
      return line.size() > limit_ ? Status::TooLong : Status::Line;
    }
    // One byte past the limit settles it: waiting for more would stall a peer that sent
    // exactly that much and now waits for the answer.
    if (line.size() > limit_) {
      line_ended_ = false;
      return Status::TooLong;
    }
  }
}

LineReader::Status LineReader::discard_rest() {
  while (!line_ended_) {
    if (start_ == end_ && !fill())
      return error_ != 0 ? Status::Error : Status::End;
    const char *begin = buffer_.data() + start_;
    const void *lf = std::memchr(begin, '\n', end_ - start_);
    if (lf) {
      start_ += static_cast<std::size_t>(static_cast<const char *>(lf) - begin) + 1;
      line_ended_ = true;
    } else {
      start_ = end_;
    }
  }
  return Status::Line;
}

} // namespace automation
