#pragma once
// The history screen opened in the host's shell, logged in at a real server
// over a seeded database, with the desktop's real windows answering through
// ModalAnswers. Everything a test does to the screen is a click or a key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "ModalAnswers.h"
#include "host/HostShell.h"
#include "vcl/Form.h"
#include "vcl/Application.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace desktoptest {

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The operator logged in: "joao" may work for 01, 02, 04 and 06, not 03.
    static constexpr const char* kOperator = "joao";
    static constexpr const char* kUnrelatedCompany = "03";
    // Who logs in; a suite of another operator's rights says so here.
    virtual const char* Operator() const { return kOperator; }

    vcl::TForm& Screen() const { return *screen_; }
    // A control of the history screen (or of `in`) by its name.
    template <class W = QWidget>
    W* Find(const char* name, QWidget* in = nullptr) const {
        W* w = (in ? in : static_cast<QWidget*>(screen_.data()))->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit* CodeField() const { return Find<QLineEdit>("medCdEmpresa"); }
    QTableView* List() const { return Find<QTableView>("dbgPadrao"); }

    // --- what a person does -------------------------------------------------
    // A left click on `widget`, in its middle or at `at`.
    static void Click(QWidget* widget, QPoint at = {});
    // A click into an edit to the right of anything typed.
    static void ClickPastText(QLineEdit* edit);
    // Keys to whichever control has the focus.
    static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static void Type(const QString& text);
    static QWidget* Focus() { return QApplication::focusWidget(); }
    // The window named `name` once it has the keyboard (under a window
    // manager a new window takes it a moment later); null after 3 s.
    static QWidget* ActiveWindowNamed(const QString& name);
    // The help window while it shows, null otherwise.
    static QWidget* HelpWindow();
    // Whether the keyboard reaches `widget` within 3 s.
    static bool FocusComesTo(const QWidget* widget);
    // Lets queued events run (paints, deferred work).
    static void Settle();

    // Chooses `code` by hand: click into the code field, type, Tab; the filter
    // dialog that opens gets `filter`.
    void ChooseCompany(const QString& code, ModalAnswers::Answer filter);
    // In the filter dialog, from its first date: both dates typed, Tab after
    // each, which leaves the focus on the client choice.
    static void TypePeriod(const QString& from, const QString& to);
    // Answers the filter dialog by keyboard: the period typed, Enter.
    static ModalAnswers::Answer ConfirmPeriodByKeyboard(const QString& from = QStringLiteral("01012020"),
                                                        const QString& to = QStringLiteral("15062026"));
    // Rows the list shows, and the text of a column of a row.
    int ListRows() const;
    QString ListCell(int row, int column) const;
    int ListCurrentRow() const;

    // A picture of the whole screen under REC_SHOT_DIR, when set.
    static void Shot(const QString& name);
    // A file the test made, copied under REC_SHOT_DIR to look at, when set.
    static void Keep(const QString& path);

    ModalAnswers people;
    std::unique_ptr<host::HostShell> shell;
    // The operator's saved options (option sets, the last folder used), one folder a test.
    QTemporaryDir options;

private:
    QPointer<vcl::TForm> screen_;
};

// Rows of a query on the shared database connection.
std::vector<std::vector<std::string>> Query(const std::string& sqlText);

}  // namespace desktoptest
