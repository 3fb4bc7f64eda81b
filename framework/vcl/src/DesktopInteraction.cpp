/*
 * Shows messages, questions, pick lists, prompts and modal forms, each call blocking in a nested
 * event loop until the user is done. These calls create a FocusComesBack object first, so the
 * focus returns to the earlier window on every way out. Where a value is asked for, nullopt means
 * the user cancelled. The busy panel works differently: it does not wait, and a depth counter lets
 * nested calls share one panel.
 */
#include "vcl/DesktopInteraction.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "PickDialogs.h"
#include "db/DataSet.h"
#include "vcl/Form.h"
#include "vcl/HelpKey.h"

namespace vcl {
namespace {

// Prefers the active window, which may itself be a dialog, so that a new box opens above it. The
// result can be null when there is no main form either.
QWidget* DialogParent() {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return Application().MainForm();
}

// The switch has no default, so a compiler can warn when a kind is added without a title. The
// final return serves only values outside the enum.
QString TitleOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Error: return QStringLiteral("Erro");
        case MessageKind::Warning: return QStringLiteral("Atenção");
        case MessageKind::Information: return QStringLiteral("Informação");
    }
    return {};
}

QMessageBox::Icon IconOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Error: return QMessageBox::Critical;
        case MessageKind::Warning: return QMessageBox::Warning;
        case MessageKind::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

db::TDataSet* DataSetOf(db::TDataSource* source) { return source ? source->DataSet() : nullptr; }

// A question or message explains itself with the help of the window the
// person was working in.
void HelpOfTheWindowUnder(QWidget& dialog) {
    // Read now, while the focus is still in the window underneath; once the dialog is open the
    // focus is inside it. The lambda therefore keeps a copy of the topic instead of looking it up
    // when the key is pressed.
    const QString topic = HelpTopicAround(QApplication::focusWidget());
    if (!topic.isEmpty())
        BindHelpKey(&dialog, [topic] { return topic; });
}

// While a box or dialog waits, the window under it keeps the focus that was
// set before it opened (a refusal puts the focus back into the refused
// field). Once it closes that window is active again with that focus, whether
// or not a window manager activates anything.
class FocusComesBack {
public:
    // Declare this before the dialog: it then records the state from before the dialog opens and,
    // as locals are destroyed in reverse order, acts after the dialog is gone. The QPointers turn
    // null if either widget is deleted meanwhile.
    FocusComesBack() : window_(QApplication::activeWindow()), focus_(QApplication::focusWidget()) {}
    ~FocusComesBack() { GiveFocusBack(window_, focus_); }

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
};

}  // namespace

DesktopInteraction::DesktopInteraction() = default;
DesktopInteraction::~DesktopInteraction() = default;

DesktopInteraction& Desktop() {
    static DesktopInteraction desktop;
    return desktop;
}

void DesktopInteraction::ShowMessage(MessageKind kind, const QString& text) { ShowDetailedMessage(kind, text, {}); }

void DesktopInteraction::ShowDetailedMessage(MessageKind kind, const QString& text, const QString& details) {
    FocusComesBack focus;
    QMessageBox box(IconOf(kind), TitleOf(kind), text, QMessageBox::Ok, DialogParent());
    box.setObjectName(QStringLiteral("msgBox"));
    // Setting a detailed text adds a button that unfolds it, so this is skipped when there is
    // nothing to show.
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    SetDialogFrame(&box);
    HelpOfTheWindowUnder(box);
    box.exec();
}

bool DesktopInteraction::Confirm(const QString& text) {
    FocusComesBack focus;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmação"), text,
                    QMessageBox::Yes | QMessageBox::No, DialogParent());
    box.setObjectName(QStringLiteral("msgConfirma"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Não"));
    // Enter alone does not confirm: most questions here are about deleting.
    box.setDefaultButton(QMessageBox::No);
    SetDialogFrame(&box);
    HelpOfTheWindowUnder(box);
    // Only the Yes button confirms; dismissing the box with Escape counts as a refusal.
    return box.exec() == QMessageBox::Yes;
}

std::optional<std::size_t> DesktopInteraction::PickRow(const PickRequest& request) {
    FocusComesBack focus;
    // The false asks for a single choice, so there are no preselected rows to hand over.
    PickDialog dialog(request.title, DataSetOf(request.source), false, {});
    SetDialogFrame(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.PickedRow();
}

std::optional<std::vector<std::size_t>> DesktopInteraction::PickRows(const MultiPickRequest& request) {
    FocusComesBack focus;
    PickDialog dialog(request.title, DataSetOf(request.source), true, request.preselected);
    SetDialogFrame(&dialog);
    // Cancelling returns nullopt rather than the preselected rows, so the caller can tell it from
    // an accepted choice.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.PickedRows();
}

int DesktopInteraction::RunModal(TForm& form) {
    FocusComesBack focus;
    QPointer<TForm> guard(&form);
    form.BeginModal();
    // BeginModal may already have ended the modal state or destroyed the form. Entering the loop
    // then would wait for a signal that has already gone by. The guard is tested first because
    // Modal must not be called on a destroyed form.
    if (guard && form.Modal()) {
        QEventLoop loop;
        QObject::connect(&form, &TForm::ModalEnded, &loop, &QEventLoop::quit);
        // A form deleted while modal might not send ModalEnded, so its destruction also ends the
        // loop; the result is then mrCancel.
        QObject::connect(&form, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::DialogExec);
    }
    return guard ? form.ModalResult() : mrCancel;
}

// Calls have to be paired. On, on, off, off takes the depth through 1, 2, 1, 0: the first builds
// the panel and the last removes it. An off at depth 0 is ignored and does not make the counter
// wrong for the next on.
void DesktopInteraction::BusyChanged(bool on) {
    if (on) {
        if (busyDepth_++ > 0)
            return;
        QWidget* host = Application().MainForm();
        // Inside the main form the panel is an ordinary child; without one it becomes a frameless
        // window of its own, and the centring below is skipped.
        auto* panel = new QWidget(host, host ? Qt::Widget : Qt::Tool | Qt::FramelessWindowHint);
        panel->setObjectName(QStringLiteral("aviBusy"));
        panel->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(panel);
        auto* label = new QLabel(QStringLiteral("Aguarde, processando..."), panel);
        label->setAlignment(Qt::AlignCenter);
        auto* bar = new QProgressBar(panel);
        bar->setRange(0, 0);  // moves on its own: work of unknown length
        bar->setTextVisible(false);
        layout->addWidget(label);
        layout->addWidget(bar);
        panel->resize(240, 70);
        // In a form of 800 by 600 the panel of 240 by 70 goes to 280, 265.
        if (host)
            panel->move((host->width() - panel->width()) / 2, (host->height() - panel->height()) / 2);
        panel->show();
        panel->raise();
        busy_ = panel;
        // The call that follows blocks the loop; paint the indicator first.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } else {
        if (busyDepth_ == 0 || --busyDepth_ > 0)
            return;
        // Deleting the panel takes its label, bar and layout with it, as they are its children.
        delete busy_.data();
    }
}

std::optional<QString> DesktopInteraction::AskText(const QString& title, const QString& prompt,
                                                   const QString& initial) {
    FocusComesBack focus;
    QInputDialog dialog(DialogParent());
    dialog.setObjectName(QStringLiteral("frmPergunta"));
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Cancelar"));
    SetDialogFrame(&dialog);
    HelpOfTheWindowUnder(dialog);
    // An accepted but empty field returns an empty string, which is not the same as the nullopt of
    // a cancelled prompt.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> DesktopInteraction::AskSaveFileName(const QString& title, const QString& suggestedPath,
                                                           const QString& filter) {
    FocusComesBack focus;
    const QString path = QFileDialog::getSaveFileName(DialogParent(), title, suggestedPath, filter);
    // Qt reports a cancelled file dialog as an empty path, turned here into nullopt like the other
    // prompts.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

}  // namespace vcl
