// The bridge client against the headless control server over TCP, the same protocol a running
// editor's control server speaks.
#include "automation/control_server.hpp"
#include "automation/mcp_bridge_client.hpp"
#include "mcp_test_support.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using mcp_test::call;
using mcp_test::is_error;
using mcp_test::Json;
using mcp_test::text_of;
using mcp_test::value_of;

const std::string kLoopbackToken(64, 'c');

// A control server that accepts for the rest of the test program.
std::string start_control_server() {
  auto listener = automation::listen_loopback(0);
  EXPECT_TRUE(listener);
  auto shared = std::make_shared<automation::SharedSession>();
  shared->session = automation::new_headless_session(automation::FileAccess::not_granted());
  std::thread(automation::serve_tcp, *listener, shared, kLoopbackToken).detach();
  return automation::listener_address(**listener);
}

automation::McpServer loopback_server(const std::string &address, const std::string &token) {
  auto server = automation::mcp_server_bridge(address, token, automation::new_loopback_bridge);
  EXPECT_TRUE(server) << server.error();
  return std::move(*server);
}

TEST(McpLoopbackBridge, RequestsReachTheControlServer) {
  const auto server = loopback_server(start_control_server(), std::string(64, 'C'));
  const Json listed = value_of(call(server, "command_list", Json{{"filter", "jobs."}}));
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed[0]["id"].get<std::string>().substr(0, 5), "jobs.");
  EXPECT_EQ(value_of(call(server, "jobs_list")), (Json{{"jobs", Json::array()}}));
  EXPECT_EQ(value_of(call(server, "command_run", Json{{"id", "jobs.cancel"}})),
            (Json{{"cancelled", 0}}));
  // The editor's own errors come back after "app: ".
  EXPECT_TRUE(text_of(call(server, "ui_inspect")).starts_with("app: unknown method `ui.inspect`"));
  EXPECT_EQ(text_of(call(server, "command_run", Json{{"id", "no.such"}})),
            "app: unknown command `no.such`");
}

TEST(McpLoopbackBridge, ConnectionFailuresSayWhetherTheRequestLeft) {
  const auto wrong = loopback_server(start_control_server(), std::string(64, 'd'));
  const Json refused = call(wrong, "jobs_cancel");
  EXPECT_TRUE(is_error(refused));
  EXPECT_NE(text_of(refused).find("auth"), std::string::npos) << text_of(refused);

  // Nothing listens on the port of a server that was closed again.
  std::string address;
  {
    auto listener = automation::listen_loopback(0);
    ASSERT_TRUE(listener);
    address = automation::listener_address(**listener);
  }
  const auto absent = loopback_server(address, kLoopbackToken);
  const std::string text = text_of(call(absent, "jobs_list"));
  EXPECT_TRUE(text.starts_with("bridge: `jobs.list` failed: ")) << text;
  EXPECT_TRUE(text.ends_with("; the request was not sent")) << text;
}

} // namespace
