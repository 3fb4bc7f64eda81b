#pragma once
#include <QPixmap>
#include <QRect>

namespace vcl {
class TPanel;
class TSpeedButton;
}  // namespace vcl

namespace frm {

// Two-state glyphs of the base screens' buttons: the enabled picture and the
// disabled one side by side, drawn so the framework ships no image files.
enum class Glyph { Excluir, Procurar, Atualizar, Imprimir, Ajuda, Fechar, Confirmar, Cancelar, Opcoes };
QPixmap ToolbarGlyph(Glyph which);

// A flat button of a base screen's bar or strip, showing `which` and `hint`.
vcl::TSpeedButton* GlyphButton(vcl::TPanel* bar, const char* name, const QRect& bounds, Glyph which,
                               const char* hint);

}  // namespace frm
