// Catalogue rows of the "actions." commands.

#include "actions_cmds/actions_rows.hpp"

#include "actions_cmds/actions_handlers.hpp"

#include "engine/availability.hpp"

namespace engine::actions_cmds {
namespace {

// Rows stand in ascending position, in two runs, 335 to 342 and 909 to 918. The changes_document
// flag also affects recording, because is_recordable_command passes it on when judging a logged
// command; actions.play carries always_recorded instead. Signatures are plain text that nothing
// here checks against the handlers, so a changed parameter must be changed in both places. The
// R"~( form lets them hold quotes and brackets unescaped. The named fields must keep the order in
// which CommandRow declares them, or the table does not compile.
constexpr CommandRow rows[] = {
    {.position = 335,
     .id = "actions.load",
     .title = "Load Actions…",
     .signature =
         R"~({"path":".atn file"?,"data":base64 bytes?,"set":name? (override the file's set name),"replace":bool=true (replace the actions of a set of the same name)} → {set, actions:[names], steps, unsupported:[{action, step, event, name}], functionKeys:[{action, key}], warnings}.)~"
         R"~( Photoshop steps Sorvanta cannot play become actions.photoshopStep steps (kept for Save Actions; they fail at playback with the step's name); tool selections and other steps with no document effect are imported switched off. Layer references by name replay in any document.)~",
     .handler = load_actions},
    {.position = 336, .id = "actions.save", .title = "Save", .signature = "{…}"},
    {.position = 337,
     .id = "actions.stopMessage",
     .title = "Stop",
     .signature =
         R"~({"message":str,"allowContinue":bool=false} (Photoshop's Insert Stop: a step that shows the message; headless playback continues when allowContinue is set and otherwise stops the action with the message))~",
     .handler = stop_message,
     .flags = flag::changes_document},
    {.position = 338,
     .id = "actions.photoshopStep",
     .title = "Photoshop Step",
     .signature =
         R"~({"event":id,"name":str,"descriptor":base64?} (a step from a .atn file Sorvanta has no command for: fails at playback, written back by actions.save))~",
     .handler = photoshop_step,
     .flags = flag::changes_document},
    {.position = 339,
     .id = "actions.insert",
     .title = "Insert Step",
     .signature =
         R"~({"action":name|index, "id":command id, "params":{}?, "at":index?=end} → {action, step, id, steps}. Inserts a step at the 0-based position (Photoshop's Insert Stop… with id actions.stopMessage, Insert Menu Item… with any command). Pending recorded steps count; flags of the steps after it follow them.)~",
     .handler = insert_action_step},
    {.position = 340,
     .id = "actions.dialog",
     .title = "Toggle Step Dialog",
     .signature =
         R"~({"action":name|index, "step":index?, "enabled":bool?} → {action, dialogs:[step…]}. The Actions panel's dialog toggle: the desktop shell shows the step's dialog, seeded with its recorded params, and resumes playback when it is confirmed; headless playback runs the recorded params. Omitted enabled flips it; without step, every step: on unless all already are, or as enabled says.)~",
     .handler = set_step_dialogs},
    {.position = 341,
     .id = "actions.conditional",
     .title = "Conditional",
     .signature =
         R"~({"if":condition, "then":action name|null, "else":action name|null} → {if, holds, played, ran?, failed?}. Photoshop's Insert Conditional: conditions always|never|isOpen|landscape|square|portrait|modeIsRGB|modeIsCMYK|modeIsGrayscale|modeIsLab|modeIsBitmap|modeIsIndexed|modeIsDuotone|modeIsMultichannel|depth8|depth16|depth32|unsaved|hasSelection|hasLayers|hasAlphaChannels|isBackground|isPixelLayer|isAdjustmentLayer|isShapeLayer|isTypeLayer|isSmartObject|isLayerGroup|isLocked|isVisible|hasPixelMask|hasVectorMask|hasEffects (layer conditions test the active layer). The branch plays as actions.play does; its failure stops the calling action.)~",
     .flags = flag::changes_document},
    {.position = 342,
     .id = "actions.assignSet",
     .title = "Move to Set",
     .signature =
         R"~({"action":name|index, "set":name|null} → {action, set}. The set folder the Actions panel shows the action under (what Load Actions fills and Save Actions writes); null takes it out of any set.)~",
     .handler = assign_action_set},
    {.position = 909,
     .id = "actions.move",
     .title = "Move Action or Step",
     .signature =
         R"~({"action":name|index, "step":index?, "to":index}. Move a step within its action, or the action itself. to is the final zero-based index. Pending recorded steps can be moved.)~",
     .handler = move_action},
    {.position = 910,
     .id = "actions.list",
     .title = "List Actions",
     .signature = "{} → {actions:[{name, steps:count, set:name|null}], recording:name|null}",
     .handler = list_actions},
    {.position = 911,
     .id = "actions.get",
     .title = "Get Action",
     .signature =
         R"~({"action":name|index} → {name, steps:[[id, params]…], disabled:[step…], dialogs:[step…], set:name|null, color:str} (steps is the shape file.automate.batch and droplets take; disabled lists the 0-based steps playback skips; dialogs the steps whose dialog Photoshop would show; set the action set from Load Actions; color is the Button Mode swatch, or empty))~",
     .handler = get_action},
    {.position = 912,
     .id = "actions.record",
     .title = "Record Action",
     .signature =
         R"~({"name":str? (new action, default "Action N")} or {"action":name|index} (append) → {action, index})~",
     .handler = record_action},
    {.position = 913,
     .id = "actions.stop",
     .title = "Stop Recording",
     .signature = "{} → {action, steps:count} (steps recorded since actions.record, queries and "
                  "action-editing commands omitted)",
     .handler = stop_recording},
    {.position = 914,
     .id = "actions.play",
     .title = "Play Action",
     .signature =
         R"~({"action":name|index, "from":step?} → {action, ran, failed?:{step, id, error}}. step and from are 0-based; steps switched off with actions.toggle are skipped. Stops at the first error (the command still returns ok, with failed set) and leaves one history step per step that ran. Nested calls are supported up to 16 levels; cycles are rejected. Recording stores a named call rather than its expanded commands. Each step is checked with Session::authorize when one is installed.)~",
     .handler = play_action,
     .flags = flag::always_recorded},
    {.position = 915,
     .id = "actions.delete",
     .title = "Delete Action",
     .signature =
         R"~({"action":name|index, "step":index?} → {deleted:name} or {action, deletedStep, steps:count}. step is 0-based, including pending recorded steps. Whole-action deletion is refused while recording.)~",
     .handler = delete_action},
    {.position = 916,
     .id = "actions.toggle",
     .title = "Toggle Action Steps",
     .signature =
         R"~({"action":name|index, "step":index?, "enabled":bool?} → {action, disabled:[step…]}. Switch one 0-based step (including pending recorded steps) on or off for playback, Batch and droplets; omitted enabled flips it. Without step, switch every step: on unless all already are, or as enabled says.)~",
     .handler = toggle_action_steps},
    {.position = 917,
     .id = "actions.rename",
     .title = "Rename Action",
     .signature =
         R"~({"action":name|index, "name":str} → {action, index}. The name must not be empty or whitespace-only and must be unique. Nested Play Action steps and the action's function key follow the rename.)~",
     .handler = rename_action},
    {.position = 918,
     .id = "actions.setColor",
     .title = "Set Action Color",
     .signature =
         R"~({"action":name|index, "color":""|"red"|"orange"|"yellow"|"green"|"blue"|"violet"|"gray"} → {action, color}. The Button Mode colour. Empty clears it.)~",
     .handler = set_action_color},
};

} // namespace

// The span views the constant table itself, so it stays valid for the whole run, and its length
// follows the table when a row is added.
std::span<const CommandRow> actions_rows() noexcept { return rows; }

} // namespace engine::actions_cmds
