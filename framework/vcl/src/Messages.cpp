/*
 * Looks up message texts in a list of "key|text" entries. Both lookups scan from the start, so the
 * first entry with a matching key wins; a missing key makes Msg throw.
 */
#include "vcl/Messages.h"

#include <optional>

#include "rtl/Exceptions.h"

namespace vcl {

TMessages::TMessages(QObject* owner, const QString& name) : QObject(owner) { setObjectName(name); }

namespace {
// The text of `entry` when its key is `key`.
std::optional<QString> TextOf(const QString& entry, const QString& key) {
    // Only the first bar separates, so the text may contain more of them. "Nome | a|b" has the key
    // "Nome" and the text " a|b", leading space kept.
    const auto bar = entry.indexOf(u'|');
    if (bar < 0)
        return std::nullopt;
    if (entry.left(bar).trimmed().compare(key.trimmed(), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return entry.mid(bar + 1);
}
}  // namespace

bool TMessages::Contains(const QString& key) const {
    for (const auto& entry : items_)
        if (TextOf(entry, key))
            return true;
    return false;
}

QString TMessages::Msg(const QString& key) const {
    for (const auto& entry : items_)
        if (auto text = TextOf(entry, key))
            return *text;
    throw rtl::Exception(QStringLiteral("Mensagem \"%1\" não cadastrada em %2.")
                             .arg(key, objectName())
                             .toStdString());
}

}  // namespace vcl
