/*
 * Passes a form marked "__web" or "__print" to the matching body, "__web" winning if both are
 * present. Without a mark, or with an empty body, nothing happens.
 */
#include "editor_ui/pending_dialog_windows.hpp"

#include "editor_ui/dialog_forms.hpp"

#include <nlohmann/json.hpp>

namespace ui {

void pending_dialog_windows(nlohmann::json &form, const void *host_token,
                            const WebOrPrintBodies &bodies) {
  const auto *body = form_has(form, "__web")     ? &bodies.save_for_web
                     : form_has(form, "__print") ? &bodies.print
                                                 : nullptr;
  if (body && *body)
    (*body)(form, host_token);
}

} // namespace ui
