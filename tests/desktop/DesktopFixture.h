#pragma once
// The history screen opened in the host's shell, logged in at a real server
// over a seeded database, with the desktop's real windows answering through
// ModalAnswers. Everything a test does to the screen is a click or a key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QString>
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
    // Lets queued events run (paints, deferred work).
    static void Settle();

    // Chooses `code` by hand: click into the code field, type, Tab; the filter
    // dialog that opens gets `filter`.
    void ChooseCompany(const QString& code, ModalAnswers::Answer filter);
    // Answers the filter dialog by keyboard: the period typed, Enter.
    static ModalAnswers::Answer ConfirmPeriodByKeyboard(const QString& from = QStringLiteral("01012020"),
                                                        const QString& to = QStringLiteral("15062026"));
    // Rows the list shows, and the text of a column of a row.
    int ListRows() const;
    QString ListCell(int row, int column) const;
    int ListCurrentRow() const;

    // A picture of the whole screen under REC_SHOT_DIR, when set.
    static void Shot(const QString& name);

    ModalAnswers people;
    std::unique_ptr<host::HostShell> shell;

private:
    QPointer<vcl::TForm> screen_;
};

// Rows of a query on the shared database connection.
std::vector<std::vector<std::string>> Query(const std::string& sqlText);

}  // namespace desktoptest
