/*
 * Finds the help page of a screen code and shows it in the host's viewer, or as a plain-text
 * message when no viewer is installed. The help button and F1 both end in ShowHelp; F1 gets there
 * through the handler given to vcl while statics are initialised.
 */
#include "frm/Help.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextDocument>
#include <QWidget>

#include "vcl/HelpKey.h"
#include "vcl/Interaction.h"

namespace frm {
namespace {

// A local static is built on first use, so it is ready even for a call made during static
// initialisation.
HelpViewer& Viewer() {
    static HelpViewer viewer;
    return viewer;
}

// F1 in any window of the framework (vcl's dialogs too) shows a page here.
const bool kAnswersF1 = (vcl::SetHelpRequest([](const QString& topic) { ShowHelp(topic); }), true);

// An unreadable file and a blank one both give empty text, which HelpPage treats as no page.
QString PageText(const QString& page) {
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString content = QString::fromUtf8(file.readAll());
    if (!page.endsWith(QStringLiteral(".html")))
        return content.trimmed();
    QTextDocument document;
    document.setHtml(content);
    return document.toPlainText().trimmed();
}

}  // namespace

QString HelpFolder() {
    const QString configured = qEnvironmentVariable("REC_HELP_DIR");
    if (!configured.isEmpty())
        return configured;
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../share/rec22000/ajuda"));
}

QString HelpPage(const QString& code) {
    static const QRegularExpression plainCode(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!plainCode.match(code).hasMatch())
        return {};
    const QDir folder(HelpFolder());
    for (const char* suffix : {".html", ".txt"}) {
        const QString path = folder.filePath(code + QLatin1String(suffix));
        if (QFileInfo(path).isFile() && !PageText(path).isEmpty())
            return QDir::cleanPath(path);
    }
    return {};
}

void SetHelpViewer(HelpViewer viewer) { Viewer() = std::move(viewer); }

void ShowHelp(const QString& rawCode) {
    const QString code = rawCode.trimmed();
    const QString page = code.isEmpty() ? QString() : HelpPage(code);
    if (!page.isEmpty()) {
        if (Viewer()) {
            Viewer()(code, page);
            return;
        }
        vcl::CurrentInteraction().ShowMessage(vcl::MessageKind::Information, PageText(page));
        return;
    }
    vcl::CurrentInteraction().ShowMessage(
        vcl::MessageKind::Information,
        code.isEmpty() ? QStringLiteral("Não há ajuda disponível para esta tela.")
                       : QStringLiteral("Não há ajuda disponível para a tela %1.").arg(code));
}

void BindHelpKey(QWidget* window, std::function<QString()> code) {
    (void)kAnswersF1;
    vcl::BindHelpKey(window, std::move(code));
}

}  // namespace frm
