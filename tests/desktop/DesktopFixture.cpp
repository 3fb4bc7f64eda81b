/*
 * Drives the host's main window and one open screen with mouse and key events for GoogleTest
 * cases. SetUp logs in at the shared demo server, builds the shell, opens the screen and requires
 * the focus in the code field; TearDown checks for unused answers and takes the shell down. Click
 * works on a given widget, while Key and Type go to whichever one has the focus, and all three end
 * in Settle so that a test can read the outcome at once. Answers for dialogs are queued in
 * `people` before the key that opens them.
 */
#include "DesktopFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTableView>
#include <cstdlib>
#include <filesystem>

#include "host/LoginService.h"
#include "host/ModuleCatalog.h"
#include "sql/DBGeral.h"
#include "support/DemoLogin.h"
#include "vcl/Interaction.h"

namespace desktoptest {

std::vector<std::vector<std::string>> Query(const std::string& sqlText) {
    const db::RowTable rows = sql::dtmDBGeral.Current().Select(sqlText, {});
    // One inner vector a row from the start, so out[r] is valid below and a query without rows
    // gives an empty result.
    std::vector<std::vector<std::string>> out(rows.RowCount());
    for (std::size_t r = 0; r < rows.RowCount(); ++r)
        for (std::size_t c = 0; c < rows.FieldCount(); ++c)
            out[r].push_back(rows.AsString(r, c));
    return out;
}

void DesktopTest::SetUp() {
    const support::DemoBackend& backend = support::DemoBackend::Shared();
    // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still runs.
    ASSERT_NE(backend.server, nullptr) << "no application server for this test: " << backend.failure;
    vcl::SetInteraction(nullptr);  // the desktop's own windows
    qputenv("REC_OPTIONS_DIR", options.path().toUtf8());
    const net::Session session = host::LogIn(support::DemoLogin(backend, backend.server->Port(), Operator()));

    // The catalogue the built host reads: the screen and the libraries it requires.
    const std::filesystem::path catalog = std::filesystem::path(std::getenv("REC_BIN_DIR")) / "modules.ini";
    shell = std::make_unique<host::HostShell>(host::ModuleCatalog::FromFile(catalog),
                                              session, QStringLiteral("127.0.0.1:%1").arg(backend.server->Port()));
    QWidget& main = shell->MainWindow();
    main.show();
    main.activateWindow();
    QApplication::setActiveWindow(&main);
    // Qt reports no focus widget while none of its windows is active, so keys would have no target
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, 5000));
    ASSERT_TRUE(shell->OpenScreen(QStringLiteral("REC22000")));
    auto* mdi = shell->MainWindow().MdiArea();
    for (auto* form : shell->MainWindow().MDIChildren())
        if (form->objectName() == QStringLiteral("frmRenegociacao"))
            screen_ = form;
    ASSERT_TRUE(screen_);
    ASSERT_TRUE(mdi->activeSubWindow());
    Settle();
    ASSERT_EQ(Focus(), CodeField()) << "the screen opens with the focus in the company code";
}

void DesktopTest::TearDown() {
    // EXPECT rather than ASSERT, so the shutdown below runs even when a check fails.
    EXPECT_EQ(people.Pending(), 0u) << "answers left for windows that never showed";
    EXPECT_TRUE(people.Unexpected().isEmpty()) << people.Unexpected().join('\n').toStdString();
    // Null when SetUp stopped before building the shell.
    if (shell)
        shell->Shutdown();
    shell.reset();
    // Objects released with deleteLater wait for an event loop; processEvents alone does not
    // delete them here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void DesktopTest::Click(QWidget* widget, QPoint at) {
    ASSERT_NE(widget, nullptr);
    // QPoint(0, 0) counts as null, so it means the middle too.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
    Settle();
}

void DesktopTest::ClickPastText(QLineEdit* edit) {
    // Three pixels in from the right edge: an edit of 100 by 20 is clicked at (97, 10).
    Click(edit, QPoint(edit->width() - 3, edit->height() / 2));
}

void DesktopTest::Key(int key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = Focus();
    ASSERT_NE(target, nullptr) << "no control has the focus";
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    Settle();
}

void DesktopTest::Type(const QString& text) {
    for (QChar c : text) {
        // Asked again for each character, since a typed one may move the focus.
        QWidget* target = Focus();
        ASSERT_NE(target, nullptr) << "no control has the focus";
        QTest::keyClick(target, c.toLatin1());
    }
    Settle();
}

void DesktopTest::Settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Under a window manager the window under a closed dialog gets the
    // keyboard back a moment later; a person's next key comes after that.
    auto keyboardSettled = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->window()->isVisible();
    };
    // Offscreen there is no window manager to wait for. Running out of the second is no failure
    // here; Key and Type check the focus themselves.
    if (!keyboardSettled() && !QGuiApplication::platformName().startsWith(QLatin1String("offscreen")))
        (void)QTest::qWaitFor(keyboardSettled, 1000);
}

void DesktopTest::ChooseCompany(const QString& code, ModalAnswers::Answer filter) {
    ClickPastText(CodeField());
    // Select what is there first, as a person would, and type over it.
    Key(Qt::Key_Home);
    Key(Qt::Key_End, Qt::ShiftModifier);
    Type(code);
    // Queued before the Tab that leaves the field and opens the dialog; an empty answer queues
    // nothing.
    if (filter)
        people.Queue(std::move(filter));
    Key(Qt::Key_Tab);
}

void DesktopTest::TypePeriod(const QString& from, const QString& to) {
    Key(Qt::Key_Home);
    Type(from);
    Key(Qt::Key_Tab);
    Type(to);
    Key(Qt::Key_Tab);
}

ModalAnswers::Answer DesktopTest::ConfirmPeriodByKeyboard(const QString& from, const QString& to) {
    // The dates are captured by value because the answer runs after this function has returned.
    return [from, to](QWidget&) {
        // The dialog opens with the focus in the first date.
        TypePeriod(from, to);
        Key(Qt::Key_Return);
    };
}

int DesktopTest::ListRows() const { return List()->model()->rowCount(); }

QString DesktopTest::ListCell(int row, int column) const {
    const auto* model = List()->model();
    return model->data(model->index(row, column)).toString();
}

int DesktopTest::ListCurrentRow() const { return List()->currentIndex().row(); }

void DesktopTest::Shot(const QString& name) {
    const QString dir = qEnvironmentVariable("REC_SHOT_DIR");
    if (dir.isEmpty())
        return;
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(60);  // the window manager draws its frames
        Settle();
    }
    // Counts on through all tests of the process, so the pictures sort in the order taken: 01-,
    // 02- and so on.
    static int counter = 0;
    const QString file = QStringLiteral("%1/%2-%3.png").arg(dir).arg(++counter, 2, 10, QLatin1Char('0')).arg(name);
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
}

QWidget* DesktopTest::ActiveWindowNamed(const QString& name) {
    auto active = [&name] {
        QWidget* w = QApplication::activeWindow();
        return w && w->objectName() == name ? w : nullptr;
    };
    return QTest::qWaitFor([&] { return active() != nullptr; }, 3000) ? active() : nullptr;
}

QWidget* DesktopTest::HelpWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("frmAjuda") && w->isVisible())
            return w;
    return nullptr;
}

bool DesktopTest::FocusComesTo(const QWidget* widget) {
    return QTest::qWaitFor([widget] { return Focus() == widget; }, 3000);
}

void DesktopTest::Keep(const QString& path) {
    const QString dir = qEnvironmentVariable("REC_SHOT_DIR");
    if (!dir.isEmpty())
        QFile::copy(path, QDir(dir).filePath(QFileInfo(path).fileName()));
}

}  // namespace desktoptest
