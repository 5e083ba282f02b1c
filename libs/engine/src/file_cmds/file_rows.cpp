// Catalogue rows of documents: new, close, revert, place and file info.

#include "file_cmds/file_rows.hpp"

#include "edit_cmds/clipboard_new_document.hpp"
#include "engine/availability.hpp"
#include "engine/place_file.hpp"
#include "file_cmds/new_document_command.hpp"

namespace engine::file_cmds {
namespace {

// Designated initializers must follow the member order of CommandRow, so a new row names its
// fields in the order used here: position, id, title, menu, signature, shortcut, check, handler,
// flags. A field left out takes its default, as with the menu of "file.revealInFinder" or the
// handler of "file.close". Positions rise down the table with gaps between groups, and no two rows
// share one. The "~" delimiter of the raw strings lets a signature hold quotes and parentheses
// freely. The limits in the "file.new" signature repeat those its validator enforces, so change
// both together.
constexpr CommandRow rows[] = {
    {.position = 1,
     .id = "file.new",
     .title = "New…",
     .menu = "File",
     .signature =
         R"~({"width":1..300000=1920,"height":1..300000=1080 (pixel counts are rounded),"mode":"rgb|gray|grayscale|cmyk|lab"="rgb","depth":8|16|32=8,"background":"white|black|backgroundColor|transparent|#rrggbb"="white","backgroundColor":[r,g,b]? (0..1; defaults to toolbox colour),"resolution":1..30000=72 (ppi),"name":str})~",
     .shortcut = "Cmd+N",
     .handler = new_document_command,
     .flags = flag::changes_document | flag::busy_exempt},
    {.position = 2,
     .id = "file.close",
     .title = "Close",
     .menu = "File",
     .signature = R"~({"document":index?})~",
     .shortcut = "Cmd+W",
     .check = check_document_open,
     .flags = flag::changes_document | flag::busy_exempt | flag::closes_document},
    {.position = 288,
     .id = "file.newFromClipboard",
     .title = "New from Clipboard",
     .menu = "File",
     .signature = "{} (a new document the size of the clipboard image, holding it as one layer)",
     .check = check_clipboard,
     .handler = edit_cmds::file_new_from_clipboard,
     .flags = flag::changes_document},
    {.position = 433,
     .id = "file.closeAll",
     .title = "Close All",
     .menu = "File",
     .signature = "{}",
     .shortcut = "Cmd+Alt+W",
     .check = check_document_open,
     .flags = flag::changes_document | flag::busy_exempt | flag::closes_document},
    {.position = 434,
     .id = "file.closeOthers",
     .title = "Close Others",
     .menu = "File",
     .signature = R"~({"document":index? (the one to keep; default active)})~",
     .shortcut = "Cmd+Alt+P",
     .check = check_document_open,
     .flags = flag::changes_document | flag::closes_document},
    {.position = 435,
     .id = "file.revealInFinder",
     .title = "Reveal in Finder",
     .signature = R"~({"document":index? (default active),"dryRun":bool=false})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 436,
     .id = "file.revert",
     .title = "Revert",
     .menu = "File",
     .signature = "{} (reloads the saved file as one undoable step)",
     .shortcut = "F12",
     .check = check_revert_available,
     .flags = flag::changes_document},
    {.position = 437,
     .id = "file.saveACopy",
     .title = "Save a Copy…",
     .menu = "File",
     .signature =
         R"~({"path":str (format from the extension),"quality":0..12? (JPEG),"layers":bool=true,"overwrite":bool=false (replace the document's own file),"tiffLayers":bool=false (TIFF: keep the layers; flat by default),"tgaBits":24|32? (TGA: 32 writes the alpha channel, or else the transparency, as the alpha; unset, 32 with an alpha channel or transparency, else 24),"dpxBits":8|10|12|16? (DPX: bits per sample; unset, 8 for an 8-bit document, else 16)})~",
     .shortcut = "Cmd+Alt+S",
     .check = check_document_open,
     .flags = flag::changes_document | flag::always_recorded},
    {.position = 438,
     .id = "file.openAs",
     .title = "Open As…",
     .menu = "File",
     .signature = "{…}",
     .shortcut = "Cmd+Alt+Shift+O",
     .flags = flag::changes_document},
    {.position = 439,
     .id = "file.placeEmbedded",
     .title = "Place Embedded…",
     .menu = "File",
     .signature =
         R"~({"path":str,"scale":%? (default: fit when larger than the canvas),"fit":bool? (default: Preferences > General > Resize Image During Place),"smartObject":bool? (default: Preferences > General > Always Create Smart Objects When Placing),"center":[x,y]?})~",
     .check = check_document_open,
     .handler = place_embedded,
     .flags = flag::changes_document},
    {.position = 440,
     .id = "file.placeLinked",
     .title = "Place Linked…",
     .menu = "File",
     .signature =
         R"~({"path":str,"scale":%?,"fit":bool? (default: Preferences > General > Resize Image During Place),"center":[x,y]?})~",
     .check = check_document_open,
     .handler = place_linked,
     .flags = flag::changes_document},
    {.position = 441,
     .id = "file.fileInfo",
     .title = "File Info…",
     .menu = "File",
     .signature =
         R"~({"title":str?,"author":str?,"authorTitle":str?,"description":str?,"keywords":[str]|"a; b"?,"copyright":str?,"copyrightStatus":"unknown|copyrighted|publicDomain"?,"copyrightUrl":str?} (no keys: read; the result also has read-only "camera":{"make","model","dateTaken","exposure","fNumber","iso","focalLength","focalLength35mm","lens"}, present keys only))~",
     .shortcut = "Cmd+Alt+Shift+I",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 454,
     .id = "file.exrParts",
     .title = "EXR Parts Info",
     .signature = R"~({"path":str (the EXR file)})~",
     .flags = flag::changes_document},
    {.position = 455,
     .id = "file.openExrParts",
     .title = "Open EXR Parts…",
     .menu = "File",
     .signature =
         R"~({"path":str (the EXR file),"view":"both|left|right"="both","part/<name>":bool (import this part as a layer),"group/<name>":bool (import this channel group as a layer),"precomp":bool=false (add the additive beauty precomp from the AOVs)})~",
     .flags = flag::changes_document},
};

} // namespace

// The span views the constexpr table, which has static storage, so callers may keep it for the
// whole run of the program and nothing is copied. Its length comes from the array type: a row
// added to the table is returned without any change here.
std::span<const CommandRow> file_rows() noexcept { return rows; }

} // namespace engine::file_cmds
