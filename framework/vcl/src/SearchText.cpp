#include "vcl/SearchText.h"

namespace vcl {
namespace {

enum class Punctuation { Drop, Space };

QString Key(const QString& text, Punctuation punctuation) {
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString key;
    key.reserve(decomposed.size());
    bool gap = false;  // a word boundary waits for the next letter or digit
    for (QChar c : decomposed) {
        if (c.isLetterOrNumber()) {
            if (gap && !key.isEmpty())
                key.append(QLatin1Char(' '));
            gap = false;
            key.append(c.toCaseFolded());
        } else if (c.isSpace() || (punctuation == Punctuation::Space && !c.isMark())) {
            gap = true;
        }
    }
    return key;
}

}  // namespace

QString SearchKey(const QString& text) { return Key(text, Punctuation::Drop); }

bool SearchFinds(const QString& text, const QString& wanted) {
    const QString key = SearchKey(wanted);
    if (key.isEmpty())
        return true;
    // Punctuation inside a number or a word is nothing ("529.554"), between
    // words it is a boundary ("Maria-José"): either reading may find it.
    return SearchKey(text).contains(key) || Key(text, Punctuation::Space).contains(key);
}

}  // namespace vcl
