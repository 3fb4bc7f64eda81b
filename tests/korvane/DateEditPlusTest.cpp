/*
 * Tests the date edit by typing keys, setting dates and picking from its calendar, with messages
 * caught by a ScriptedInteraction. CheckValidDate and GetDate both answer a bad text with an error
 * message and an EAbort, while an empty field passes and reads as day zero. The two
 * DateEditPlusExit tests use a TForm in place of the plain window, because they depend on OnExit
 * being raised when the focus moves. Focus only works in an active window, so ShowActive has to
 * come before any focus change.
 */
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QTest>
#include <QWidget>

#include "Fixtures.h"
#include "korvane/DateEditPlus.h"
#include "korvane/TextRoutines.h"
#include "rtl/Exceptions.h"
#include "vcl/Application.h"
#include "vcl/Form.h"
#include "vcl/StdCtrls.h"
#include "vcl/testing/ScriptedInteraction.h"

namespace {

class DateEditPlusTest : public ::testing::Test {
protected:
    DateEditPlusTest() {
        field = new korvane::TDateEditPlus(&window, "depPeriodoIni");
        other = new vcl::TEdit(&window, "edtOutro");
        other->move(0, 40);
        field->SetValidDateColor(Qt::blue);
        EXPECT_TRUE(korvane_test::ShowActive(window));
    }

    // Sends real key events from position 0, so the text goes through the field's own input
    // handling. The separators are not typed: "01012025" reads as 1 January 2025.
    void Type(const QString& text) {
        field->clear();
        field->setFocus();
        field->setCursorPosition(0);
        QTest::keyClicks(field, text);
    }

    vcl::ScriptedInteraction ui;
    QWidget window;
    korvane::TDateEditPlus* field;
    vcl::TEdit* other;
};

TEST_F(DateEditPlusTest, CheckValidDateRejectsTextsThatAreNoDate) {
    struct Case {
        const char* typed;
        bool valid;
    };
    // The rejected texts each fail for another reason: 31 February does not exist, "12ab2024" has
    // letters for the month, "1302" stops before the year, and "00012024" has day 0.
    const Case cases[] = {
        {"29022024", true}, {"31122026", true}, {"", true},  // empty passes
        {"31022024", false}, {"12ab2024", false}, {"1302", false}, {"00012024", false},
    };
    for (const auto& c : cases) {
        // One recorder serves the whole loop; without this, the error of an earlier case would be
        // counted in the next.
        ui.ClearRecord();
        Type(QString::fromLatin1(c.typed));
        // The focus is moved away first, so finding it on the field afterwards proves that the
        // check put it there.
        other->setFocus();
        if (c.valid) {
            EXPECT_NO_THROW(field->CheckValidDate()) << c.typed;
            EXPECT_TRUE(ui.Messages().empty()) << c.typed;
        } else {
            EXPECT_THROW(field->CheckValidDate(), rtl::EAbort) << c.typed;
            EXPECT_EQ(ui.Errors(), QStringList{"Data inválida."}) << c.typed;
            EXPECT_EQ(QApplication::focusWidget(), field) << c.typed << ": focus goes back to the field";
        }
    }
}

TEST_F(DateEditPlusTest, SetDateGetDateRoundTripWithoutTime) {
    // With SaveTime off, the 17:45:10 set below is dropped and GetDate gives the bare day.
    ASSERT_FALSE(field->SaveTime());
    field->SetDate(rtl::TDateTime::FromDateTime(2024, 3, 5, 17, 45, 10));
    EXPECT_EQ(field->EditText(), "05/03/2024");
    EXPECT_EQ(field->GetDate(), rtl::TDateTime::FromDate(2024, 3, 5));

    Type("01012025");
    EXPECT_EQ(field->GetDate(), rtl::TDateTime::FromDate(2025, 1, 1));
}

TEST_F(DateEditPlusTest, SaveTimeKeepsTheTimeOfDay) {
    field->SetSaveTime(true);
    const auto when = rtl::TDateTime::FromDateTime(2024, 3, 5, 17, 45, 0);
    field->SetDate(when);
    // Day and time are compared as separate whole numbers; 17:45:00 is 63,900,000 milliseconds
    // into the day.
    EXPECT_EQ(field->GetDate().DayNumber(), when.DayNumber());
    EXPECT_EQ(field->GetDate().MillisecondsOfDay(), when.MillisecondsOfDay());
}

TEST_F(DateEditPlusTest, EmptyFieldGivesDayZeroAndBlankText) {
    EXPECT_TRUE(field->IsEmptyDate());
    EXPECT_TRUE(korvane::EmptyString(field->Text()));
    EXPECT_EQ(field->GetDate(), rtl::TDateTime(0));
    field->SetDate(rtl::TDateTime::FromDate(2024, 1, 1));
    EXPECT_EQ(field->Text(), "01/01/2024");
    // Clearing a field that held a date must give the same result as one that was never filled.
    field->clear();
    EXPECT_EQ(field->GetDate(), rtl::TDateTime(0));
    EXPECT_TRUE(korvane::EmptyString(field->Text()));
}

TEST_F(DateEditPlusTest, GetDateOfAnInvalidTextAbortsLikeTheCheck) {
    Type("31022024");
    other->setFocus();
    EXPECT_THROW(field->GetDate(), rtl::EAbort);
    EXPECT_EQ(ui.Errors(), QStringList{"Data inválida."});
}

TEST_F(DateEditPlusTest, ValidDateShowsColourAndWeekday) {
    field->SetDate(rtl::TDateTime::FromDate(2024, 1, 1));  // a Monday
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_EQ(field->WeekdayName(), "Segunda");
    EXPECT_EQ(field->toolTip(), "Segunda");

    // Half a date is not valid, so the colour, the weekday and the tooltip left by the date before
    // it must all go.
    Type("3102");
    EXPECT_NE(field->palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_EQ(field->WeekdayName(), "");
    EXPECT_EQ(field->toolTip(), "");

    // The names start with Sunday, so 6 January 2024, a Saturday, takes the seventh. A list with a
    // single name is refused with an exception.
    field->SetNomeSemana({"D", "S", "T", "Q", "Q", "S", "Sáb"});
    field->SetDate(rtl::TDateTime::FromDate(2024, 1, 6));
    EXPECT_EQ(field->WeekdayName(), "Sáb");
    EXPECT_THROW(field->SetNomeSemana({"Domingo"}), rtl::Exception);
}

TEST(DateEditPlusExit, DialogBindsExitToTheCheck) {
    // As the filter dialog does: leaving the field runs CheckValidDate, and
    // the framework raises the exit when the focus moves on in the window.
    vcl::ScriptedInteraction ui;
    vcl::Application();
    vcl::TForm form(nullptr, "frmTeste");
    auto* field = new korvane::TDateEditPlus(&form, "depPeriodoFin");
    auto* other = new vcl::TEdit(&form, "edtOutro");
    other->move(0, 40);
    field->OnExit = [field](QObject*) { field->CheckValidDate(); };
    ASSERT_TRUE(korvane_test::ShowActive(form));

    field->setFocus();
    QTest::keyClicks(field, "12ab2024");
    // The check runs inside this focus change. Its abort does not reach the test; what remains is
    // the one message and the focus back in the field.
    other->setFocus();
    EXPECT_EQ(ui.Errors(), QStringList{"Data inválida."});
    EXPECT_EQ(QApplication::focusWidget(), field);

    ui.ClearRecord();
    field->clear();
    other->setFocus();
    EXPECT_TRUE(ui.Messages().empty()) << "an empty field passes";
    EXPECT_EQ(QApplication::focusWidget(), other);
}

TEST(DateEditPlusExit, CalendarIsNoExitFromTheField) {
    vcl::ScriptedInteraction ui;
    vcl::TForm form(nullptr, "frmTeste");
    auto* field = new korvane::TDateEditPlus(&form, "depPeriodoIni");
    auto* other = new vcl::TEdit(&form, "edtOutro");
    other->move(0, 40);
    int exits = 0;
    field->OnExit = [&](QObject*) { ++exits; };
    ASSERT_TRUE(korvane_test::ShowActive(form));
    field->setFocus();
    QTest::keyClicks(field, "0102");  // half a date: an exit would reject it

    field->DropDown();
    ASSERT_NE(field->Calendar(), nullptr);
    // Moving the focus from the field into its own calendar is the step that must not count as an
    // exit.
    field->Calendar()->setFocus();
    QApplication::processEvents();
    // A calendar can hand the focus to one of its inner widgets, so the calendar itself and its
    // descendants are both accepted.
    ASSERT_TRUE(field->Calendar()->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == field->Calendar());
    // Emitted directly in place of a click on a day. The picked date replaces the half-typed
    // "0102" as a whole.
    emit field->Calendar()->clicked(QDate(2025, 2, 1));
    QApplication::processEvents();
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(field->Text(), "01/02/2025");
    // Only leaving for another control raises the exit, and it does so once.
    other->setFocus();
    EXPECT_EQ(exits, 1);
}

TEST_F(DateEditPlusTest, CalendarPickSetsTheDate) {
    field->SetDate(rtl::TDateTime::FromDate(2024, 5, 10));
    field->DropDown();
    QCalendarWidget* calendar = field->Calendar();
    ASSERT_NE(calendar, nullptr);
    // The calendar opens on the date the field holds, so a pick starts from there.
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 5, 10));
    EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Sunday);
    emit calendar->clicked(QDate(2024, 5, 21));
    EXPECT_EQ(field->EditText(), "21/05/2024");
    EXPECT_EQ(field->GetDate(), rtl::TDateTime::FromDate(2024, 5, 21));
}

}  // namespace
