// Catalogue rows of transforms and warps.

#include "edit_cmds/edit_rows.hpp"

#include "engine/availability.hpp"

namespace engine::edit_cmds {
namespace {

// Rows ascend by position with gaps between the numbers, and none names a handler. Designated
// initialisers must follow the field order of CommandRow, and a field left out, such as the menu
// of "edit.transform", takes its default. The two repeat commands need only an open document and
// are never recorded; the five turns and flips also carry edits_target. Those five share one
// signature text and the four split rows share another, so a change of wording has to be made in
// each copy. The ~ delimiter lets the raw strings hold quotes and brackets unescaped.
constexpr CommandRow rows[] = {
    {.position = 228,
     .id = "edit.transform",
     .title = "Free Transform",
     .signature =
         R"~({"layer":id?,"rect":[x0,y0,x1,y1]? (source frame; default = layer content ∩ selection),"quad":[[x,y]×4]? (where the frame's corners go, clockwise from top-left),"matrix":[a,b,c,d,e,f]? (affine alternative),"scaleX":%?,"scaleY":%?,"rotate":deg?,"dx":px?,"dy":px? (relative alternative: scale and rotate about the frame's centre, then move, as a Photoshop action records a Free Transform),"interpolation":"bicubic|bilinear|nearest"="bicubic","target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target (an unlinked mask, an alpha channel or the Quick Mask transforms alone; a linked mask moves with its layer)})~",
     .check = check_has_active_layer,
     .flags = flag::changes_document},
    {.position = 297,
     .id = "edit.transform.again",
     .title = "Again",
     .menu = "Edit>Transform",
     .signature = "{}",
     .shortcut = "Cmd+Shift+T",
     .check = check_document_open,
     .flags = flag::changes_document | flag::never_recorded},
    {.position = 298,
     .id = "edit.transform.againCopy",
     .title = "Transform Again on a Copy",
     .signature = "{} (duplicates the active layer and repeats the last transform on the copy: "
                  "step and repeat)",
     .shortcut = "Cmd+Alt+Shift+T",
     .check = check_document_open,
     .flags = flag::changes_document | flag::never_recorded},
    {.position = 400,
     .id = "edit.transform.rotate180",
     .title = "Rotate 180°",
     .menu = "Edit>Transform",
     .signature =
         R"~({"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target (an unlinked mask, an alpha channel or the Quick Mask turns alone)})~",
     .check = check_active_layer,
     .flags = flag::changes_document | flag::edits_target},
    {.position = 401,
     .id = "edit.transform.rotate90Cw",
     .title = "Rotate 90° Clockwise",
     .menu = "Edit>Transform",
     .signature =
         R"~({"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target (an unlinked mask, an alpha channel or the Quick Mask turns alone)})~",
     .check = check_active_layer,
     .flags = flag::changes_document | flag::edits_target},
    {.position = 402,
     .id = "edit.transform.rotate90Ccw",
     .title = "Rotate 90° Counter Clockwise",
     .menu = "Edit>Transform",
     .signature =
         R"~({"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target (an unlinked mask, an alpha channel or the Quick Mask turns alone)})~",
     .check = check_active_layer,
     .flags = flag::changes_document | flag::edits_target},
    {.position = 403,
     .id = "edit.transform.flipHorizontal",
     .title = "Flip Horizontal",
     .menu = "Edit>Transform",
     .signature =
         R"~({"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target (an unlinked mask, an alpha channel or the Quick Mask turns alone)})~",
     .check = check_active_layer,
     .flags = flag::changes_document | flag::edits_target},
    {.position = 404,
     .id = "edit.transform.flipVertical",
     .title = "Flip Vertical",
     .menu = "Edit>Transform",
     .signature =
         R"~({"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target (an unlinked mask, an alpha channel or the Quick Mask turns alone)})~",
     .check = check_active_layer,
     .flags = flag::changes_document | flag::edits_target},
    {.position = 706,
     .id = "edit.transform.warp",
     .title = "Warp",
     .menu = "Edit>Transform",
     .signature =
         R"~({"layer":id?,"rect":[x0,y0,x1,y1]? (warp box; default = layer content ∩ selection),"style":"custom|none|arc|arcLower|arcUpper|arch|bulge|shellLower|shellUpper|flag|wave|fish|rise|fisheye|inflate|squeeze|twist","bend":%=50,"hDistort":%,"vDistort":%,"vertical":bool,"mesh":{"us":[0,…,1],"vs":[0,…,1],"points":[[x,y]…]} ((3c+1)×(3r+1) control points, row-major, document px; on a smart object `us`/`vs` span the source contents, so points equal to the placement are an identity warp even when it is skewed),"grid":[cols,rows]?,"warp":{full warp object}?,"interpolation":"bicubic|bilinear|nearest"} — on a type layer a style (or none) sets its Warp Text and the type stays editable)~",
     .check = check_has_active_layer,
     .flags = flag::changes_document},
    {.position = 708,
     .id = "edit.transform.splitWarpCrosswise",
     .title = "Split Warp Crosswise",
     .menu = "Edit>Transform",
     .signature =
         R"~({"warp":{…}? (the warp being edited; returned split),"rect":[x0,y0,x1,y1]?,"at":[x,y]? (document point; default = middle of the patch)} — without `warp`, edits the active smart object's warp. A 1×1 custom mesh is divided at the thirds first (the guides drawn on the default grid), so splitWarpCrosswise on an identity custom warp returns a 4×4 mesh (knots at 0, 1/3, 1/2, 2/3 and 1), not a 2×2. A preset is fitted as one patch and split without that step.)~",
     .check = check_has_active_layer,
     .flags = flag::changes_document},
    {.position = 709,
     .id = "edit.transform.splitWarpHorizontally",
     .title = "Split Warp Horizontally",
     .menu = "Edit>Transform",
     .signature =
         R"~({"warp":{…}? (the warp being edited; returned split),"rect":[x0,y0,x1,y1]?,"at":[x,y]? (document point; default = middle of the patch)} — without `warp`, edits the active smart object's warp. A 1×1 custom mesh is divided at the thirds first (the guides drawn on the default grid), so splitWarpCrosswise on an identity custom warp returns a 4×4 mesh (knots at 0, 1/3, 1/2, 2/3 and 1), not a 2×2. A preset is fitted as one patch and split without that step.)~",
     .check = check_has_active_layer,
     .flags = flag::changes_document},
    {.position = 710,
     .id = "edit.transform.splitWarpVertically",
     .title = "Split Warp Vertically",
     .menu = "Edit>Transform",
     .signature =
         R"~({"warp":{…}? (the warp being edited; returned split),"rect":[x0,y0,x1,y1]?,"at":[x,y]? (document point; default = middle of the patch)} — without `warp`, edits the active smart object's warp. A 1×1 custom mesh is divided at the thirds first (the guides drawn on the default grid), so splitWarpCrosswise on an identity custom warp returns a 4×4 mesh (knots at 0, 1/3, 1/2, 2/3 and 1), not a 2×2. A preset is fitted as one patch and split without that step.)~",
     .check = check_has_active_layer,
     .flags = flag::changes_document},
    {.position = 711,
     .id = "edit.transform.removeWarpSplit",
     .title = "Remove Warp Split",
     .menu = "Edit>Transform",
     .signature =
         R"~({"warp":{…}? (the warp being edited; returned split),"rect":[x0,y0,x1,y1]?,"at":[x,y]? (document point; default = middle of the patch)} — without `warp`, edits the active smart object's warp. A 1×1 custom mesh is divided at the thirds first (the guides drawn on the default grid), so splitWarpCrosswise on an identity custom warp returns a 4×4 mesh (knots at 0, 1/3, 1/2, 2/3 and 1), not a 2×2. A preset is fitted as one patch and split without that step.)~",
     .check = check_has_active_layer,
     .flags = flag::changes_document},
    {.position = 712,
     .id = "edit.transform.warpGrid",
     .title = "Warp Grid",
     .signature =
         R"~({"warp":{…}? (the warp being edited; returned with the new mesh),"rect":[x0,y0,x1,y1]?,"size":n|"default"|"3"|"4"|"5" (square patches, 1..=64; 1 and "default" are the single-patch grid)} — without `warp`/`style`/`mesh`, edits the active smart object's warp. The surface is kept and the new lines are real splits at i/n.)~",
     .check = check_has_active_layer,
     .flags = flag::changes_document},
    {.position = 736,
     .id = "edit.puppetWarp",
     .title = "Puppet Warp",
     .menu = "Edit",
     .signature =
         R"~({"pins":[{"src":[x,y],"dst":[x,y],"rotate":deg?,"depth":n?}…],"mode":"rigid|normal|distort"="normal","density":"fewer|normal|more"="normal","expansion":px=2,"interpolation":"bicubic|bilinear|nearest","layer":id?} — mesh over the opaque region, as-rigid-as-possible; on a smart object it becomes a smart filter)~",
     .check = check_warp_layer,
     .flags = flag::changes_document},
    {.position = 738,
     .id = "edit.perspectiveWarp",
     .title = "Perspective Warp",
     .menu = "Edit",
     .signature =
         R"~({"planes":[{"src":[[x,y]×4],"dst":[[x,y]×4]}…] (corners clockwise from top-left; corners that coincide in src are linked),"straighten":"horizontal|vertical|auto"?,"interpolation":"bicubic|bilinear|nearest","layer":id?})~",
     .check = check_warp_layer,
     .flags = flag::changes_document},
};

} // namespace

// The span views a constant array with static storage, so it stays valid for the whole run and the
// caller owns nothing. Its length comes from the array, so an added row is included without
// changing a count.
std::span<const CommandRow> transform_rows() noexcept { return rows; }

} // namespace engine::edit_cmds
