// links: automation
// The MCP server's speed over its stdio transport: tools/list and a trivial tools/call round
// trip through pipes once the session runs (aim: under 1 ms each), and start-up to the
// initialize reply: building the server state in-process, and the whole `sorvanta-cli mcp`
// process when SORVANTA_CLI names the program (aim: under 50 ms).

#include "automation/automation_roots.hpp"
#include "automation/mcp_server.hpp"
#include "automation/mcp_transport.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
    "\n";

automation::McpServer bench_server() {
  return automation::mcp_server_headless(std::make_shared<const automation::AutomationRoots>());
}

void write_all(int fd, const std::string &text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n <= 0)
      std::abort();
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads up to and including the next line feed.
std::string read_line(int fd, std::string &pending) {
  for (;;) {
    if (const auto lf = pending.find('\n'); lf != std::string::npos) {
      std::string line = pending.substr(0, lf);
      pending.erase(0, lf + 1);
      return line;
    }
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0)
      std::abort();
    pending.append(buffer, static_cast<std::size_t>(n));
  }
}

// A served session on pipes, initialized; each iteration sends one request and reads its reply.
void round_trip(benchmark::State &state, const std::string &request) {
  int in[2];
  int out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0)
    std::abort();
  std::thread server([&] { (void)automation::mcp_serve_stdio(bench_server(), in[0], out[1]); });
  std::string pending;
  write_all(in[1], kInitialize);
  (void)read_line(out[0], pending);
  std::size_t bytes = 0;
  for (auto _ : state) {
    write_all(in[1], request);
    bytes += read_line(out[0], pending).size();
  }
  ::close(in[1]);
  server.join();
  ::close(in[0]);
  ::close(out[0]);
  ::close(out[1]);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_ToolsListOverStdio(benchmark::State &state) {
  round_trip(state, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"
                    "\n");
}

void BM_TrivialToolCallOverStdio(benchmark::State &state) {
  round_trip(
      state,
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"session_list","arguments":{}}})"
      "\n");
}

void BM_StartupToInitializeInProcess(benchmark::State &state) {
  for (auto _ : state) {
    const auto server = bench_server();
    auto answer = automation::handle_request(server, "initialize",
                                             nlohmann::json::parse(kInitialize)["params"], {});
    benchmark::DoNotOptimize(answer);
  }
}

// The program started, initialized and ended by the end of its input.
void BM_StartupToInitializeProcess(benchmark::State &state) {
  const char *cli = std::getenv("SORVANTA_CLI");
  if (!cli) {
    state.SkipWithError("set SORVANTA_CLI to the sorvanta-cli program");
    return;
  }
  for (auto _ : state) {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
      std::abort();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(cli, cli, "mcp", static_cast<char *>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    write_all(in[1], kInitialize);
    std::string pending;
    (void)read_line(out[0], pending);
    state.PauseTiming();
    ::close(in[1]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    state.ResumeTiming();
  }
}

} // namespace

BENCHMARK(BM_ToolsListOverStdio)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrivialToolCallOverStdio)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartupToInitializeInProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToInitializeProcess)->Unit(benchmark::kMillisecond);
