#pragma once
#include <QString>

namespace vcl {

// What a search compares: letters without accents and in lower case, and
// digits; a run of blanks between words is one space, so words stay apart;
// other punctuation goes. "Luíza  Alves" gives "luiza alves", the CPF
// "529.554.780-12" gives "52955478012".
QString SearchKey(const QString& text);

// Whether `text` holds `wanted` as a person searching means it: accents,
// case and punctuation ignored, words kept apart ("luiza" does not find
// "Luiz Alves"; "maria jose" finds "Maria-José"). An empty search finds all.
bool SearchFinds(const QString& text, const QString& wanted);

}  // namespace vcl
