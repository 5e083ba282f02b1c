#include "truncation_guard.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace cli {
namespace {

// Written before the handler is installed, read only by it: the handler may call nothing that
// allocates or locks.
char message_bytes[1024];
std::size_t message_length = 0;
struct sigaction previous {};

void on_bus_error(int) {
  (void)!::write(STDERR_FILENO, message_bytes, message_length);
  ::_exit(1);
}

} // namespace

TruncationGuard::TruncationGuard(const std::string &message) {
  message_length = std::min(message.size(), sizeof message_bytes);
  std::memcpy(message_bytes, message.data(), message_length);
  struct sigaction action {};
  action.sa_handler = on_bus_error;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previous);
}

TruncationGuard::~TruncationGuard() { ::sigaction(SIGBUS, &previous, nullptr); }

} // namespace cli
