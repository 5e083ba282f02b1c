#pragma once
// The bodies of the Save for Web ("__web") and print ("__print") dialogs, which the export
// dialogs draw themselves. The dialog host hands the form and its own token (which pending
// dialog is drawn) through unchanged; a form holding both markers is Save for Web.

#include <nlohmann/json_fwd.hpp>

#include <functional>

namespace ui {

struct WebOrPrintBodies {
  std::function<void(nlohmann::json &form, const void *host_token)> save_for_web;
  std::function<void(nlohmann::json &form, const void *host_token)> print;
};

// Draws the body the form asks for at the cursor; nothing for other forms or an absent body.
void pending_dialog_windows(nlohmann::json &form, const void *host_token,
                            const WebOrPrintBodies &bodies);

} // namespace ui
