#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace frm {

// Named option sets of the filter dialogs, kept in one settings file (INI)
// per operator, grouped by screen code. The folder is REC_OPTIONS_DIR when set,
// else the user's configuration folder.
class OptionStore {
public:
    OptionStore(QString screenCode, QString operatorName);

    QStringList Names() const;  // sorted
    bool Contains(const QString& name) const;
    std::optional<QString> Load(const QString& name) const;
    void Save(const QString& name, const QString& text);
    void Remove(const QString& name);

    QString FilePath() const;

private:
    QString screenCode_;
    QString operator_;
};

// Who is working: the session's operator, as the host framework knows it.
// The host context installs the source; without one the name is "padrao".
void SetOperatorSource(std::function<QString()> source);
QString CurrentOperator();

}  // namespace frm
