/*
 * Checks the life of a form: creation, closing, modal runs, and what happens to exceptions thrown
 * in its handlers. Small form classes log their events so that the order can be compared.
 * ScriptedInteraction replaces dialogs and message boxes with queued callbacks and a record, while
 * the tests that use Desktop() run a real nested event loop, ended by a timer set beforehand. The
 * last tests cover the wait cursor, the application's locale and the message table.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QPointer>
#include <QTimer>

#include "GuiSupport.h"
#include "rtl/Exceptions.h"
#include "vcl/DesktopInteraction.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Form.h"
#include "vcl/Handler.h"
#include "vcl/Messages.h"
#include "vcl/StdCtrls.h"
#include "vcl/testing/ScriptedInteraction.h"

using namespace vcl;

namespace {

// Logs its events in order and closes with whatever closeAction says, so one class serves the
// hide, free and keep-open cases.
class TfrmBase : public TForm {
public:
    // The panel is made in the constructor and found by name in the derived class, so it exists
    // before the derived constructor's body runs.
    TfrmBase() : TForm(nullptr, "frmBase") { new TPanel(this, "panBase"); }
    void FormCreate(QObject*) override { log << "base create"; }
    void FormClose(QObject*, TCloseAction& action) override {
        log << "close";
        action = closeAction;
    }
    void FormActivate(QObject*) override { log << "activate"; }
    QStringList log;
    TCloseAction closeAction = caHide;
};

class TfrmDerived : public TfrmBase {
public:
    TfrmDerived() { extra = new TEdit(findChild<TPanel*>("panBase"), "edtDerivado"); }
    void FormCreate(QObject* sender) override {
        // The base handler runs first, which gives the fixed order "base create", "derived
        // create".
        TfrmBase::FormCreate(sender);
        // The derived component tree is complete when the handler runs.
        log << (extra && extra->parentWidget()->objectName() == "panBase" ? "derived create" : "too early");
    }
    TEdit* extra = nullptr;
};

class TfrmFailing : public TForm {
public:
    void FormCreate(QObject*) override { throw rtl::Exception("falha na criação"); }
};

// A virtual call made from a base constructor wouldn't reach the derived FormCreate. CreateForm
// therefore has to call it once the whole object is built, and "too early" in the log would show
// that it didn't.
TEST(FormCreation, RunsTheDerivedFormCreateOnTheFinishedObject) {
    auto* form = CreateForm<TfrmDerived>(nullptr);
    EXPECT_EQ(form->log, (QStringList{"base create", "derived create"}));
    delete form;
}

TEST(FormCreation, FailureInFormCreatePropagatesAndDisposesOfTheWindow) {
    // The caller gets no pointer when creation fails, so the screen's count of forms is how a
    // window left behind would show.
    const auto before = Screen().Forms().size();
    EXPECT_THROW(CreateForm<TfrmFailing>(nullptr), rtl::Exception);
    EXPECT_EQ(Screen().Forms().size(), before);
}

TEST(FormCreation, OwnerDisposesOfTheWindow) {
    auto* owner = new QObject();
    // A QPointer turns null when its object is destroyed, so it can be tested safely after the
    // owner is gone.
    QPointer<TfrmBase> form = CreateForm<TfrmBase>(owner);
    delete owner;
    EXPECT_TRUE(form.isNull());

    QPointer<TfrmBase> owned = CreateForm<TfrmBase>(&Application());
    const auto forms = Application().OwnedForms();
    EXPECT_NE(std::find(forms.begin(), forms.end(), owned.data()), forms.end());
    // The application object outlives this test, so the form is deleted by hand and not left to
    // its owner.
    delete owned.data();
}

TEST(FormClose, HideKeepsTheWindowAndFreeDisposesOfIt) {
    QPointer<TfrmBase> form = CreateForm<TfrmBase>(nullptr);
    form->Show();
    form->closeAction = caHide;
    form->close();  // as the window's close button does
    // Deletions asked for on close may be deferred; this carries them out, so a form that is still
    // there was really kept.
    guitest::FlushDeletes();
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isHidden());
    EXPECT_EQ(form->log.count("close"), 1);

    form->Show();
    form->closeAction = caFree;
    form->Close();
    // Right after Close the form is hidden but still exists, which lets code still running in it
    // finish. It goes only with the flush below.
    EXPECT_TRUE(form->isHidden());
    guitest::FlushDeletes();
    EXPECT_TRUE(form.isNull());
}

TEST(FormClose, NoneKeepsTheWindowOpen) {
    TfrmBase form;
    form.Show();
    form.closeAction = caNone;
    form.close();
    EXPECT_FALSE(form.isHidden());
}

TEST(FormClose, MdiChildOpensInTheMainWindowAndIsDisposedOfWithItsFrame) {
    TMdiMainForm main;
    // Must be set before Show, since an MDI child looks for its frame in the application's main
    // form.
    Application().SetMainForm(&main);
    main.show();
    QPointer<TfrmBase> form = CreateForm<TfrmBase>(nullptr);
    form->SetFormStyle(fsMDIChild);
    form->SetCaption("Histórico");
    form->resize(897, 400);
    form->Show();
    ASSERT_NE(form->SubWindow(), nullptr);
    EXPECT_EQ(form->size(), QSize(897, 400));  // the frame fits around the designed size
    EXPECT_EQ(main.MDIChildren(), std::vector<TForm*>{form.data()});
    EXPECT_EQ(form->SubWindow()->windowTitle(), "Histórico");

    form->SetWindowState(wsMaximized);
    EXPECT_EQ(form->WindowState(), wsMaximized);

    QPointer<QMdiSubWindow> frame = form->SubWindow();
    form->closeAction = caFree;
    // Closing the frame has to ask the form's FormClose for the action. With caFree both go, so
    // both pointers must be null and the main window's list empty.
    frame->close();  // the frame's close button
    guitest::FlushDeletes();
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(main.MDIChildren().empty());
    Application().SetMainForm(nullptr);
}

TEST(FormModal, ScriptedModalShowsActivatesAndReturnsTheResult) {
    ScriptedInteraction ui;
    TfrmBase form;
    form.SetCaption("Filtro");
    // The callback runs in place of the user while ShowModal is in progress; the result it sets
    // ends the modal run.
    ui.QueueModal([](TForm& f) {
        EXPECT_TRUE(f.Modal());
        EXPECT_TRUE(f.isVisible());
        f.SetModalResult(mrOk);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_TRUE(form.isHidden());
    EXPECT_FALSE(form.Modal());
    EXPECT_EQ(form.log, (QStringList{"activate", "close"}));

    // Nothing queued: closed as cancelled, through its close handler.
    form.log.clear();
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(form.log, (QStringList{"activate", "close"}));
    EXPECT_EQ(ui.Titles(), (QStringList{"Filtro", "Filtro"}));
}

TEST(FormModal, TheOpenerIsActiveAgainAfterTheDialogCloses) {
    ScriptedInteraction ui;
    TForm opener(nullptr, "frmAbre");
    auto* edit = new TEdit(&opener, "edtAbre");
    ASSERT_TRUE(guitest::Activate(&opener));
    edit->setFocus();
    TfrmBase dialog;
    // Checked while the dialog is open: it has to be the active window first, or getting the
    // opener back afterwards would prove nothing.
    ui.QueueModal([](TForm& f) { EXPECT_EQ(QApplication::activeWindow(), &f); });
    dialog.ShowModal();
    EXPECT_EQ(QApplication::activeWindow(), &opener);
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

// A window manager's focus event for a dialog that has just closed may come
// after the dialog has gone: the keyboard must not stay with a hidden window.
TEST(FormModal, AClosedDialogActivatedLateGivesTheKeyboardBackToItsOpener) {
    TForm opener(nullptr, "frmAbre");
    auto* edit = new TEdit(&opener, "edtAbre");
    ASSERT_TRUE(guitest::Activate(&opener));
    edit->setFocus();
    TfrmBase dialog;
    // RunModal doesn't return until the dialog closes, so the closing is arranged beforehand. A
    // timer of 0 fires as soon as the nested loop handles events.
    QTimer::singleShot(0, &dialog, [&] { dialog.SetModalResult(mrOk); });
    ASSERT_EQ(Desktop().RunModal(dialog), mrOk);
    ASSERT_TRUE(dialog.isHidden());

    QApplication::setActiveWindow(&dialog);  // as the late event would
    // Two passes, so that work posted while the first one runs is handled too.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &opener);
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST(FormModal, DesktopRunsANestedLoopUntilTheWindowCloses) {
    TfrmBase form;
    QTimer::singleShot(0, &form, [&] { form.SetModalResult(mrOk); });
    EXPECT_EQ(Desktop().RunModal(form), mrOk);
    EXPECT_FALSE(form.Modal());
    EXPECT_TRUE(form.isHidden());
}

TEST(FormModal, EscAndEnterWorkInAModalWindowAsInAnyDialogAndNowhereElse) {
    TfrmBase form;
    auto* edit = new TEdit(&form, "edtNome");
    auto* button = new TButton(&form, "btnConsultar", "&Consultar");
    edit->SetBounds(5, 5, 100, 22);
    button->SetBounds(5, 40, 100, 25);
    // Esc is tried from an edit and from a button, as either control might keep the key for
    // itself. Each round is a modal run of its own and must end as cancelled, through the close
    // handler.
    for (QWidget* focus : {static_cast<QWidget*>(edit), static_cast<QWidget*>(button)}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        form.log.clear();
        QTimer::singleShot(0, &form, [focus] {
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Escape);
        });
        EXPECT_EQ(Desktop().RunModal(form), mrCancel);
        EXPECT_TRUE(form.isHidden());
        EXPECT_EQ(form.log, (QStringList{"activate", "close"}));
    }

    // Enter presses the focused push button, or else the default one.
    auto* other = new TButton(&form, "btnFechar", "&Fechar");
    other->SetBounds(110, 40, 100, 25);
    button->setDefault(true);
    QStringList pressed;
    button->OnClick = [&](QObject*) { pressed << "consultar"; };
    other->OnClick = [&](QObject*) {
        pressed << "fechar";
        form.SetModalResult(mrOk);
    };
    // Return in the edit presses the default button, btnConsultar, which logs and leaves the
    // window open. Return on btnFechar then presses that button and not the default one, and
    // closes with mrOk.
    QTimer::singleShot(0, &form, [&] {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        other->setFocus();
        QTest::keyClick(other, Qt::Key_Return);
    });
    EXPECT_EQ(Desktop().RunModal(form), mrOk);
    EXPECT_EQ(pressed, (QStringList{"consultar", "fechar"}));

    // Shown without waiting for it, the window keeps Esc for its controls.
    form.log.clear();
    ASSERT_TRUE(guitest::Activate(&form));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.log.isEmpty());
    form.Hide();
}

TEST(HandlerBoundary, AbortIsSilentOtherFailuresAreShownOnceAndNothingEscapes) {
    ScriptedInteraction ui;
    TForm form;
    auto* button = new TButton(&form, "btnTeste");
    int after = 0;
    struct Case {
        std::function<void()> raise;
        QStringList shown;
    };
    // Four kinds of failure: the silent abort, the program's own exception, a standard exception,
    // and a thrown int, which carries no text and gets the general message.
    const Case cases[] = {
        {[] { rtl::Abort(); }, {}},
        {[] { throw rtl::Exception("Empresa não cadastrada."); }, {"Empresa não cadastrada."}},
        {[] { throw std::runtime_error("disco cheio"); }, {"disco cheio"}},
        {[] { throw 42; }, {"Erro inesperado."}},
    };
    for (const auto& c : cases) {
        ui.ClearRecord();
        button->OnClick = [&](QObject*) {
            c.raise();
            // Reached only if raise() returned, so the count must still be 0 at the end.
            ++after;
        };
        button->click();  // through Qt's signal: must not throw
        EXPECT_EQ(ui.Errors(), c.shown);
        // Messages are counted as well as errors, so a failure shown a second time in another kind
        // of box would be noticed.
        EXPECT_EQ(ui.Messages().size(), static_cast<std::size_t>(c.shown.size()));
    }
    EXPECT_EQ(after, 0);
}

// Failures are caught where Qt calls a handler, not around each handler. The inner failure
// therefore stops the outer handler before "after" and is shown once, at the outer button's
// signal.
TEST(HandlerBoundary, HandlersCallingEachOtherPropagateFailures) {
    ScriptedInteraction ui;
    TForm form;
    auto* inner = new TButton(&form, "btnDentro");
    auto* outer = new TButton(&form, "btnFora");
    QStringList steps;
    inner->OnClick = [&](QObject*) { throw rtl::Exception("falhou dentro"); };
    outer->OnClick = [&](QObject*) {
        steps << "before";
        inner->Click();  // a plain call: the failure comes back here
        steps << "after";
    };
    outer->click();
    EXPECT_EQ(steps, QStringList{"before"});
    EXPECT_EQ(ui.Errors(), QStringList{"falhou dentro"});
}

TEST(HandlerBoundary, TimerFailuresAreShownToo) {
    ScriptedInteraction ui;
    TTimer timer(nullptr, "tmrTeste");
    int runs = 0;
    timer.OnTimer = [&](QObject*) {
        ++runs;
        // Switched off before the throw; otherwise the timer would go on firing every millisecond,
        // and neither the run nor the message would stay single.
        timer.SetEnabled(false);
        throw rtl::Exception("tempo esgotado");
    };
    timer.SetInterval(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 2000));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ui.Errors(), QStringList{"tempo esgotado"});
}

TEST(ScreenCursor, WaitAndDefaultAreReadableAndReachTheApplication) {
    Screen().SetCursor(crHourGlass);
    EXPECT_EQ(Screen().Cursor(), crHourGlass);
    // Stops here if no override cursor is set, because the next line follows the pointer.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen().SetCursor(crHourGlass);  // twice, then one reset restores all
    // Qt keeps override cursors on a stack, and restoring takes off one at a time. Setting the
    // same cursor twice must not leave one behind after this single reset.
    Screen().SetCursor(crDefault);
    EXPECT_EQ(Screen().Cursor(), crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Locale, NumbersFollowBrazilianPortugueseByDefault) {
    Application();
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 2), "1.234,50");
    qputenv("REC_LOCALE", "en_US");
    SetApplicationLocale();
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 2), "1,234.50");
    qunsetenv("REC_LOCALE");
    // The variable takes effect only when this is called, so it is called again after the unset;
    // later tests would otherwise run with American number formats.
    SetApplicationLocale();
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 2), "1.234,50");
}

TEST(MessageTable, LooksUpTheTextByKeyAndRefusesUnknownKeys) {
    TMessages messages(nullptr, "msgPadrao");
    // An item splits at its first bar only: the second one has the key Conta_Baixa and the text
    // "Operação Bloqueada. A|B", bar included. Keys match in any letter case, and an unknown key
    // throws instead of giving an empty text.
    messages.SetItems({"Emp_ni|Empresa deve ser informada.", "Conta_Baixa|Operação Bloqueada. A|B"});
    EXPECT_EQ(messages.Msg("Emp_ni"), "Empresa deve ser informada.");
    EXPECT_EQ(messages.Msg("emp_NI"), "Empresa deve ser informada.");
    EXPECT_EQ(messages.Msg("Conta_Baixa"), "Operação Bloqueada. A|B");
    EXPECT_THROW(messages.Msg("Nada"), rtl::Exception);
}

}  // namespace
