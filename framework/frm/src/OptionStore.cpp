/*
 * Keeps named option texts in INI files through QSettings. Operator, screen code and option name
 * are all percent-encoded: the first becomes part of the file name, the second the group, the
 * third the key. No settings stay open between calls; each method opens the file itself, and the
 * writing ones sync and check before returning.
 */
#include "frm/OptionStore.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

#include "rtl/Exceptions.h"

namespace frm {
namespace {

std::function<QString()>& OperatorSource() {
    static std::function<QString()> source;
    return source;
}

// Names become file names and settings keys: keep letters, digits and a few
// marks, encode the rest, so no name can reach outside the folder.
QString Encoded(const QString& name) {
    // "A/B 1" becomes "A%2FB%201". A bare slash would make QSettings open a subgroup, and % itself
    // is encoded so that Decoded gives back the exact name.
    return QString::fromLatin1(QUrl::toPercentEncoding(name, QByteArray(), QByteArrayLiteral("/\\:*?\"<>|% ")));
}

QString Decoded(const QString& key) { return QUrl::fromPercentEncoding(key.toLatin1()); }

QString Folder() {
    const QString configured = qEnvironmentVariable("REC_OPTIONS_DIR");
    if (!configured.isEmpty())
        return configured;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

// Meant to follow sync(), since a failed write shows in the status only then.
void Check(const QSettings& settings) {
    if (settings.status() != QSettings::NoError)
        throw rtl::Exception(
            QStringLiteral("Não foi possível gravar as opções em %1.").arg(settings.fileName()).toStdString());
}

}  // namespace

void SetOperatorSource(std::function<QString()> source) { OperatorSource() = std::move(source); }

QString CurrentOperator() {
    // No source, or a blank name from it, gives the default.
    const auto& source = OperatorSource();
    QString name = source ? source().trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("padrao") : name;
}

OptionStore::OptionStore(QString screenCode, QString operatorName)
    : screenCode_(std::move(screenCode)), operator_(std::move(operatorName)) {}

QString OptionStore::FilePath() const {
    // Lower case makes "Ana" and "ANA" share opcoes_ana.ini.
    return QDir(Folder()).filePath(QStringLiteral("opcoes_%1.ini").arg(Encoded(operator_.toLower())));
}

QStringList OptionStore::Names() const {
    QSettings settings(FilePath(), QSettings::IniFormat);
    settings.beginGroup(Encoded(screenCode_));
    QStringList names;
    for (const QString& key : settings.childKeys())
        names.append(Decoded(key));
    // Sorted by the user's locale, so accented names stand where a reader expects them.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
    return names;
}

bool OptionStore::Contains(const QString& name) const { return Load(name).has_value(); }

std::optional<QString> OptionStore::Load(const QString& name) const {
    QSettings settings(FilePath(), QSettings::IniFormat);
    settings.beginGroup(Encoded(screenCode_));
    const QVariant value = settings.value(Encoded(name));
    // A missing key gives an invalid QVariant, which sets it apart from a set saved with an empty
    // text.
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

// Replaces a set of the same name without asking and throws rtl::Exception when the file cannot be
// written.
void OptionStore::Save(const QString& name, const QString& text) {
    QDir().mkpath(Folder());
    QSettings settings(FilePath(), QSettings::IniFormat);
    settings.beginGroup(Encoded(screenCode_));
    settings.setValue(Encoded(name), text);
    settings.endGroup();
    settings.sync();
    Check(settings);
}

// `name` must not be empty: QSettings::remove with an empty key clears the whole current group,
// here all sets of the screen.
void OptionStore::Remove(const QString& name) {
    QSettings settings(FilePath(), QSettings::IniFormat);
    settings.beginGroup(Encoded(screenCode_));
    settings.remove(Encoded(name));
    settings.endGroup();
    settings.sync();
    Check(settings);
}

}  // namespace frm
