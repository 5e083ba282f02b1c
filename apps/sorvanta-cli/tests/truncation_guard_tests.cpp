/*
 * Checks the guard that turns a read beyond the end of a shortened mapped file into a message and
 * an exit. One test provokes the fault in a child process; the other confirms that the guard
 * leaves the SIGBUS handler as it found it.
 */
#include "truncation_guard.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// A page of a mapped file read after the file was cut short: the guard's message and status 1.
TEST(TruncationGuardDeathTest, AFileCutShortUnderItsMappingEndsWithTheMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("cli-truncated-" + std::to_string(::getpid()));
  const long page = ::sysconf(_SC_PAGESIZE);
  // Reading the third page after the file shrinks to nothing raises SIGBUS. The volatile pointer
  // keeps the unused read from being optimised away. Codes 3, 4 and 5 differ from the expected 1,
  // so neither a failed set-up nor a read that succeeds can pass.
  EXPECT_EXIT(
      {
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::ftruncate(fd, 4 * page) != 0)
          std::_Exit(3);
        void *at = ::mmap(nullptr, 4 * page, PROT_READ, MAP_PRIVATE, fd, 0);
        if (at == MAP_FAILED || ::ftruncate(fd, 0) != 0)
          std::_Exit(4);
        const cli::TruncationGuard guard("error: in.tif was cut short\n");
        const volatile char *bytes = static_cast<const char *>(at);
        (void)bytes[2 * page];
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(1), "error: in.tif was cut short");
  std::filesystem::remove(file);
}

TEST(TruncationGuard, ThePreviousHandlerComesBack) {
  struct sigaction before {};
  ::sigaction(SIGBUS, nullptr, &before);
  { const cli::TruncationGuard guard("x"); }
  struct sigaction after {};
  ::sigaction(SIGBUS, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

} // namespace
