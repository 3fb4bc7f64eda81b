#pragma once
#include <QString>

namespace vcl {

// What a search compares: letters without accents and in lower case, and
// digits; spaces and punctuation go. "Luíza" gives "luiza", the CPF
// "529.554.780-12" gives "52955478012".
QString SearchKey(const QString& text);

// Whether `text` holds `wanted` as a person searching means it: accents,
// case and punctuation ignored. An empty search (after the key) finds all.
bool SearchFinds(const QString& text, const QString& wanted);

}  // namespace vcl
