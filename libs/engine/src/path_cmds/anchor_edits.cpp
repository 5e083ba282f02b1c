// The six anchor-editing entries of paths: each signature is the shared name/layer piece, the
// entry's own piece and "} → {name,path}".

#include "path_cmds/path_rows.hpp"

#include "catalogue_pieces.hpp"

#include "engine/catalogue.hpp"
#include "engine/engine.hpp"

#include <array>

namespace engine::path_cmds {
namespace {

// One row of the table below. own_piece is just the middle of a signature, the arguments peculiar
// to this command, so it carries no outer braces; path_edit_entry supplies the rest.
struct AnchorEdit {
  std::uint16_t position;
  std::string_view id;
  std::string_view title;
  std::string_view own_piece;
};

// Positions 269 to 274 come after those of path_rows, which end at 250. The array length is
// spelled out: a seventh row fails to compile until it is raised, while removing a row without
// lowering it would leave a blank entry with position 0.
constexpr std::array<AnchorEdit, 6> anchor_edits{{
    {269, "path.moveAnchors", R"~(Drag Anchor Points)~",
     R"~("anchors":[[subpath,knot],…],"move":[dx,dy],"curvature":bool=false (anchors move with their handles; Direct Selection drag. curvature = the Curvature Pen's drag: every smooth knot of the touched subpaths gets its handles recomputed so the curve flows through the anchors))~"},
    {270, "path.moveHandle", R"~(Drag Direction Point)~",
     R"~("subpath":i,"knot":j,"handle":"in|out","to":[x,y],"independent":bool=false (a smooth point turns its other handle to stay collinear; independent = ⌥ / Convert Point, makes a corner))~"},
    {271, "path.bendSegment", R"~(Drag Segment)~",
     R"~("subpath":i,"knot":j (the segment leaving it),"t":0..1=0.5 (where it was grabbed),"move":[dx,dy] (a straight segment moves with its anchors; a curve reshapes through the dragged point))~"},
    {272, "path.convertPoint", R"~(Convert Point)~",
     R"~("subpath":i,"knot":j,"out":[x,y]? (none: corner with retracted handles; given: smooth with this out handle and its mirror),"curvature":bool=false (the Curvature Pen's double-click: toggles smooth/corner and reflows the smooth knots of the subpath; out ignored))~"},
    {273, "path.addAnchor", R"~(Add Anchor Point)~",
     R"~("subpath":i,"knot":j (the segment leaving it),"t":0<t<1=0.5 (where on the segment) (a curve is split there without changing its shape and gets a smooth anchor; a straight segment gets a corner) (the result also has anchor:{subpath,knot}))~"},
    {274, "path.deleteAnchor", R"~(Delete Anchor Point)~",
     R"~("subpath":i,"knot":j (its neighbours are joined, keeping their handles; a subpath's last anchor removes the subpath; the path's only anchor is refused) (the result also has subpathRemoved:bool))~"},
}};

} // namespace

// Appends to out without clearing it, so entries already there stay ahead of these, which follow
// in table order.
void anchor_edit_entries(std::vector<CatalogueEntry> &out) {
  // path_edit_entry makes the text at run time from the row's id, title and own piece; all six
  // commands are marked as changing the document.
  for (const AnchorEdit &edit : anchor_edits)
    out.push_back({edit.position,
                   path_edit_entry(edit.id, edit.title, edit.own_piece, {}),
                   {flag::changes_document, nullptr, {}}});
}

} // namespace engine::path_cmds
