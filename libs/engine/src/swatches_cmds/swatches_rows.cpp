// Catalogue rows of the "swatches." commands.

#include "swatches_cmds/swatches_rows.hpp"

#include "catalogue_pieces.hpp"
#include "engine/availability.hpp"

namespace engine::swatches_cmds {
namespace {

constexpr std::string_view add_signature[] = {
    R"~({"color":)~", pieces::swatch_colour,
    R"~(?=foreground,"name":str?="Color Swatch N","group":name?=first (created when missing),"index":n?=end,"kind":"process|global|spot"="process"} → {name,group,index})~"};
constexpr std::string_view delete_signature[] = {
    "{", pieces::swatch, R"~(; "swatch" may be a list of names} → {deleted:[names]})~"};
constexpr std::string_view rename_signature[] = {"{", pieces::swatch, R"~(,"name":str} → {name})~"};
constexpr std::string_view move_signature[] = {
    "{", pieces::swatch, R"~(,"to":group?=its own group,"position":n?=end} → {group,position})~"};
constexpr std::string_view use_signature[] = {
    "{", pieces::swatch,
    R"~(,"target":"foreground|background"="foreground"} → {swatch,target,hex}. CMYK, Lab and gray swatches are converted to the RGB working space with colour management.)~"};

constexpr CommandRow rows[] = {
    {.position = 343,
     .id = "swatches.list",
     .title = "Swatches",
     .signature = "{} → {groups:[{name,swatches:[{name,model,values,hex,kind?}]}],count}. values "
                  "are in Color Picker units; hex is the colour in the RGB working space."},
    {.position = 344,
     .id = "swatches.add",
     .title = "New Swatch…",
     .signature = Signature(add_signature),
     .flags = flag::changes_document},
    {.position = 345,
     .id = "swatches.delete",
     .title = "Delete Swatch",
     .signature = Signature(delete_signature),
     .flags = flag::changes_document},
    {.position = 346,
     .id = "swatches.rename",
     .title = "Rename Swatch…",
     .signature = Signature(rename_signature),
     .flags = flag::changes_document},
    {.position = 347,
     .id = "swatches.move",
     .title = "Move Swatch",
     .signature = Signature(move_signature),
     .flags = flag::changes_document},
    {.position = 348,
     .id = "swatches.newGroup",
     .title = "New Swatch Group…",
     .signature =
         R"~({"name":str="Group" (made unique),"swatches":[names]? (moved into the new group)} → {group,moved})~",
     .flags = flag::changes_document},
    {.position = 349,
     .id = "swatches.renameGroup",
     .title = "Rename Swatch Group…",
     .signature = R"~({"group":name,"name":str} → {group})~",
     .flags = flag::changes_document},
    {.position = 350,
     .id = "swatches.deleteGroup",
     .title = "Delete Swatch Group",
     .signature =
         R"~({"group":name,"keepSwatches":bool=false (move its swatches into the group above)} → {group,deleted|kept})~",
     .flags = flag::changes_document},
    {.position = 351,
     .id = "swatches.use",
     .title = "Use Swatch",
     .signature = Signature(use_signature),
     .flags = flag::changes_document},
    {.position = 352,
     .id = "swatches.reset",
     .title = "Reset Swatches",
     .signature =
         R"~({"append":bool=false (add the defaults instead of replacing the library)} → {groups,count})~",
     .flags = flag::changes_document},
    {.position = 353,
     .id = "swatches.import",
     .title = "Import Swatches…",
     .signature = "{…}",
     .flags = flag::changes_document},
    {.position = 354,
     .id = "swatches.export",
     .title = "Export Swatches…",
     .signature = "{…}",
     .flags = flag::changes_document},
};

} // namespace

std::span<const CommandRow> swatches_rows() noexcept { return rows; }

} // namespace engine::swatches_cmds
