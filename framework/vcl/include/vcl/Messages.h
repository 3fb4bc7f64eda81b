#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

namespace vcl {

// A window's message table: entries "key|text", looked up by key (keys
// compare without case, the first entry with the key wins).
class TMessages : public QObject {
    Q_OBJECT
public:
    explicit TMessages(QObject* owner = nullptr, const QString& name = {});
    const QStringList& Items() const { return items_; }
    void SetItems(const QStringList& entries) { items_ = entries; }
    void Add(const QString& entry) { items_.append(entry); }
    void Add(const QString& key, const QString& text) { items_.append(key + u'|' + text); }
    bool Contains(const QString& key) const;
    // The text of `key`; throws rtl::Exception when the table has no such key,
    // since a missing entry is a defect of the screen, not of the user's input.
    QString Msg(const QString& key) const;

private:
    QStringList items_;
};

}  // namespace vcl
