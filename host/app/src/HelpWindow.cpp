#include "host/HelpWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <memory>
#include <QVBoxLayout>

#include "frm/Help.h"
#include "vcl/Application.h"
#include "vcl/Form.h"

namespace host {
namespace {

QPointer<QDialog> g_window;
constexpr int kWidth = 560, kHeight = 480;

// As tall as the page, within most of the screen: a scroll bar then shows
// only when there is more to read than the screen can hold, never for a
// few pixels of margin. Measured on a copy of the page at the width it will
// have, since a window not yet shown has not laid its page out.
void FitToPage(QDialog& window, const QTextBrowser& text) {
    window.layout()->invalidate();
    window.layout()->activate();
    const std::unique_ptr<QTextDocument> copy(text.document()->clone());
    copy->setTextWidth(text.width() - 2 * text.frameWidth());
    const QScreen* screen = window.screen();
    const int most = screen ? screen->availableGeometry().height() * 85 / 100 : 2 * kHeight;
    const int page = int(std::ceil(copy->size().height())) + 2 * text.frameWidth();
    const int height = std::clamp(window.height() + page - text.height(), kHeight, std::max(most, kHeight));
    if (height != window.height())
        window.resize(window.width(), height);
}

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
        g_window->resize(kWidth, kHeight);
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
    // Sized before it shows: a window manager keeps the size it is first shown with.
    FitToPage(*g_window, *text);
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    QApplication::setActiveWindow(g_window);
    text->setFocus(Qt::OtherFocusReason);
}

}  // namespace

void InstallHelpWindow() { frm::SetHelpViewer(Show); }

}  // namespace host
