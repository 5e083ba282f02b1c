// Catalogue rows of character and paragraph styles.

#include "type_cmds/type_rows.hpp"

#include "engine/availability.hpp"
#include "engine/engine.hpp"

namespace engine::type_cmds {
namespace {

constexpr CommandRow rows[] = {
    {.position = 489,
     .id = "type.characterStyle.new",
     .title = "New Character Style",
     .signature =
         R"~({"name":str?,"attrs":{model fields as in type.info ("size_pt":36,"font_family":"Inter","align":"Center",…) or Character/Paragraph panel keys as in type.setStyle ("size":36,"font":"Inter","color":"#rrggbb","align":"center",…)}?,"fromSelection":bool=true (start from the targeted text's formatting),"apply":bool=false,"layer":id? | "layers":[id]? (default: the selected type layers),"range":[startChar,endChar]? (one layer; default all text)} → {"id","name"})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 490,
     .id = "type.characterStyle.duplicate",
     .title = "Duplicate Style",
     .signature = R"~({"id":u32})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 491,
     .id = "type.characterStyle.delete",
     .title = "Delete Style",
     .signature = R"~({"id":u32} (text keeps its formatting as overrides))~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 492,
     .id = "type.characterStyle.rename",
     .title = "Rename Style",
     .signature = R"~({"id":u32,"name":str})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 493,
     .id = "type.characterStyle.set",
     .title = "Set",
     .signature = "{…}",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 494,
     .id = "type.characterStyle.apply",
     .title = "Apply Character Style",
     .signature =
         R"~({"id":u32|0|null (0/null: None / Basic Paragraph),"clearOverrides":bool=false (Alt-click),"layer":id? | "layers":[id]? (default: the selected type layers),"range":[startChar,endChar]? (one layer; default all text)})~",
     .check = check_style_target,
     .flags = flag::changes_document},
    {.position = 495,
     .id = "type.characterStyle.redefine",
     .title = "Redefine Character Style",
     .signature =
         R"~({"id":u32? (default: the targeted text's style),"layer":id? | "layers":[id]? (default: the selected type layers),"range":[startChar,endChar]? (one layer; default all text)} (the style takes the formatting of the start of the targeted text))~",
     .check = check_style_target,
     .flags = flag::changes_document},
    {.position = 496,
     .id = "type.characterStyle.clearOverride",
     .title = "Clear Override",
     .signature = "{…}",
     .check = check_style_target,
     .flags = flag::changes_document},
    {.position = 497,
     .id = "type.characterStyle.list",
     .title = "List Character Styles",
     .signature =
         R"~({"layer":id? | "layers":[id]? (default: the selected type layers),"range":[startChar,endChar]? (one layer; default all text)} → {"styles":[{"id","name",attributes,"resolved"}],"current":{"character":id|null (mixed),"characterOverride":bool,"paragraph":id|null,"paragraphOverride":bool}})~",
     .check = check_document_open},
    {.position = 498,
     .id = "type.paragraphStyle.new",
     .title = "New Paragraph Style",
     .signature =
         R"~({"name":str?,"attrs":{model fields as in type.info ("size_pt":36,"font_family":"Inter","align":"Center",…) or Character/Paragraph panel keys as in type.setStyle ("size":36,"font":"Inter","color":"#rrggbb","align":"center",…)}?,"fromSelection":bool=true (start from the targeted text's formatting),"apply":bool=false,"layer":id? | "layers":[id]? (default: the selected type layers),"range":[startChar,endChar]? (one layer; default all text)} → {"id","name"})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 499,
     .id = "type.paragraphStyle.duplicate",
     .title = "Duplicate Style",
     .signature = R"~({"id":u32})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 500,
     .id = "type.paragraphStyle.delete",
     .title = "Delete Style",
     .signature = R"~({"id":u32} (text keeps its formatting as overrides))~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 501,
     .id = "type.paragraphStyle.rename",
     .title = "Rename Style",
     .signature = R"~({"id":u32,"name":str})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 502,
     .id = "type.paragraphStyle.set",
     .title = "Set",
     .signature = "{…}",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 503,
     .id = "type.paragraphStyle.apply",
     .title = "Apply Paragraph Style",
     .signature =
         R"~({"id":u32|0|null (0/null: None / Basic Paragraph),"clearOverrides":bool=false (Alt-click),"layer":id? | "layers":[id]? (default: the selected type layers),"range":[startChar,endChar]? (one layer; default all text)})~",
     .check = check_style_target,
     .flags = flag::changes_document},
    {.position = 504,
     .id = "type.paragraphStyle.redefine",
     .title = "Redefine Paragraph Style",
     .signature =
         R"~({"id":u32? (default: the targeted text's style),"layer":id? | "layers":[id]? (default: the selected type layers),"range":[startChar,endChar]? (one layer; default all text)} (the style takes the formatting of the start of the targeted text))~",
     .check = check_style_target,
     .flags = flag::changes_document},
    {.position = 505,
     .id = "type.paragraphStyle.clearOverride",
     .title = "Clear Override",
     .signature = "{…}",
     .check = check_style_target,
     .flags = flag::changes_document},
    {.position = 506,
     .id = "type.paragraphStyle.list",
     .title = "List Paragraph Styles",
     .signature =
         R"~({"layer":id? | "layers":[id]? (default: the selected type layers),"range":[startChar,endChar]? (one layer; default all text)} → {"styles":[{"id","name",attributes,"resolved"}],"current":{"character":id|null (mixed),"characterOverride":bool,"paragraph":id|null,"paragraphOverride":bool}})~",
     .check = check_document_open},
};

} // namespace

std::span<const CommandRow> style_rows() noexcept { return rows; }

} // namespace engine::type_cmds
