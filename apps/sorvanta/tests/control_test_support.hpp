#pragma once
// The automation services of a control server whose write root is a fresh temporary folder.

#include "app/file_services.hpp"

#include "automation/automation_roots.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace app_test {

// Empties (or makes) the folder; none when the roots cannot be opened there.
inline app::AutomationServices write_root_services(const std::filesystem::path &root) {
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  auto roots = automation::AutomationRoots::open(std::nullopt, root.string());
  EXPECT_TRUE(roots);
  if (!roots)
    return {};
  return app::automation_services(std::make_shared<const automation::AutomationRoots>(*roots));
}

} // namespace app_test
