#include "host/HelpWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "frm/Help.h"
#include "vcl/Application.h"
#include "vcl/Form.h"

namespace host {
namespace {

QPointer<QDialog> g_window;

void Show(const QString& code, const QString& page) {
    // Over a modal dialog the help must be the dialog's own, or it could not
    // be used or closed until the dialog is.
    QWidget* over = QApplication::activeModalWidget();
    if (!over)
        over = vcl::Application().MainForm();
    if (g_window && g_window->parentWidget() != over)
        delete g_window.data();
    if (!g_window) {
        g_window = new QDialog(over);
        g_window->setObjectName(QStringLiteral("frmAjuda"));
        g_window->setAttribute(Qt::WA_DeleteOnClose);
        auto* text = new QTextBrowser(g_window);
        text->setObjectName(QStringLiteral("txtAjuda"));
        text->setOpenExternalLinks(false);
        auto* buttons = new QDialogButtonBox(g_window);
        buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::RejectRole);
        QObject::connect(buttons, &QDialogButtonBox::rejected, g_window.data(), &QDialog::close);
        auto* layout = new QVBoxLayout(g_window);
        layout->addWidget(text);
        layout->addWidget(buttons);
        g_window->resize(560, 480);
    }
    // Closing the help gives the keyboard back to where the person was, with
    // or without a window manager to activate it.
    QPointer<QWidget> backTo = QApplication::activeWindow();
    QPointer<QWidget> focus = QApplication::focusWidget();
    QObject::disconnect(g_window, &QDialog::finished, nullptr, nullptr);
    QObject::connect(g_window, &QDialog::finished, g_window, [backTo, focus] { vcl::GiveFocusBack(backTo, focus); });
    auto* text = g_window->findChild<QTextBrowser*>(QStringLiteral("txtAjuda"));
    text->setSource(QUrl::fromLocalFile(page));
    // The page says what it is about; a screen's page starts with its code.
    const QString about = text->documentTitle().trimmed();
    g_window->setWindowTitle(QStringLiteral("Ajuda - %1").arg(about.isEmpty() ? code : about));
    vcl::SetDialogFrame(g_window);
    g_window->setWindowModality(QApplication::activeModalWidget() ? Qt::WindowModal : Qt::NonModal);
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    QApplication::setActiveWindow(g_window);
    text->setFocus(Qt::OtherFocusReason);
}

}  // namespace

void InstallHelpWindow() { frm::SetHelpViewer(Show); }

}  // namespace host
