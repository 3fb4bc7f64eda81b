#pragma once
#include <QPixmap>

namespace frm {

// Two-state glyphs of the base screens' buttons: the enabled picture and the
// disabled one side by side, drawn so the framework ships no image files.
enum class Glyph { Excluir, Procurar, Atualizar, Imprimir, Ajuda, Fechar, Confirmar, Cancelar, Opcoes };
QPixmap ToolbarGlyph(Glyph which);

}  // namespace frm
