/*
 * Reduces texts to a key of case-folded letters and digits and compares those keys, so an empty
 * key finds everything.
 */
#include "vcl/SearchText.h"

namespace vcl {

QString SearchKey(const QString& text) {
    // Decomposing splits an accented letter into base letter and mark, and the mark is then
    // dropped: "São-João 2" gives "saojoao2".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString key;
    key.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.isLetterOrNumber())
            key.append(c.toCaseFolded());
    return key;
}

bool SearchFinds(const QString& text, const QString& wanted) {
    const QString key = SearchKey(wanted);
    return key.isEmpty() || SearchKey(text).contains(key);
}

}  // namespace vcl
