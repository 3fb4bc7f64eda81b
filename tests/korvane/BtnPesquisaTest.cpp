/*
 * Runs a lookup button against scripted answers instead of a real pick window, and finally checks
 * the picture and hint of a flat button. The fixture ties the lookup button to a masked edit and a
 * three-row company set, and its handlers write each step to a log. A test queues its answer
 * first, because the lookup asks for it while running, then starts the lookup by call, click or
 * key. The full path is before handler, check for an empty set, pick, write to the associate,
 * after handler. A veto, an empty set or a cancelled pick ends it early, without the after step.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "Fixtures.h"
#include "korvane/BtnPesquisa.h"
#include "rtl/Exceptions.h"
#include "vcl/StdCtrls.h"
#include "vcl/testing/ScriptedInteraction.h"

namespace {

using korvane_test::TextSet;

class BtnPesquisaTest : public ::testing::Test {
protected:
    BtnPesquisaTest()
        : companies({"CDEMPRESA", "NMEMPRESA"}, {{"01", "Matriz"}, {"02", "Filial Norte"}, {"03", "Filial Sul"}}) {
        // The window is the Qt parent of both controls and deletes them, so the fixture holds
        // plain pointers.
        code = new vcl::TMaskEdit(&window, "medCdEmpresa");
        code->SetEditMask("99;0; ");
        button = new korvane::TBtnPesquisa(&window, "btnEmpresa");
        button->SetAssociate(code);
        button->SetTitle("Empresa");
        button->SetDataSource(&companies.source);
        button->SetEmptyError("Não há empresa cadastrada.");
        // `proceed` works both ways: it arrives as true, and setting it to false calls the lookup
        // off.
        button->OnBeforePesq = [this](QObject* sender, bool& proceed) {
            log.push_back("before");
            EXPECT_EQ(sender, button);
            EXPECT_TRUE(proceed) << "the button passes true in";
            if (cancelBefore) proceed = false;
        };
        button->OnAfterPesq = [this](QObject* sender) {
            EXPECT_EQ(sender, button);
            // Records the set's current row and the edit's text together. "after:02:02" means that
            // the set stood on the picked row and the edit had already been written.
            log.push_back("after:" + companies.set.FieldByName("CDEMPRESA").AsString() + ":" +
                          code->Text().toStdString());
        };
    }

    vcl::ScriptedInteraction ui;
    QWidget window;
    TextSet companies;
    vcl::TMaskEdit* code;
    korvane::TBtnPesquisa* button;
    std::vector<std::string> log;
    bool cancelBefore = false;
};

TEST_F(BtnPesquisaTest, PickWritesAssociateThenRunsAfterOnThePickedRow) {
    // The screen clears the company name on every change of the code.
    code->OnChange = [this](QObject*) { log.push_back("change:" + code->Text().toStdString()); };
    // Queued rows count from 0 while RecNo counts from 1, so row 1 is company 02 at RecNo 2.
    ui.QueuePickRow(1);
    EXPECT_TRUE(button->Pesquisar());

    EXPECT_EQ(log, (std::vector<std::string>{"before", "change:02", "after:02:02"}));
    EXPECT_EQ(companies.set.RecNo(), 2u);
    EXPECT_EQ(code->Text(), "02");
    ASSERT_EQ(ui.PickRequests().size(), 1u);
    EXPECT_EQ(ui.PickRequests()[0].title, "Empresa");
    EXPECT_EQ(ui.PickRequests()[0].source, &companies.source);
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(BtnPesquisaTest, KeyFieldChoosesWhatTheAssociateGets) {
    auto* name = new vcl::TEdit(&window, "edtNome");
    button->SetAssociate(name);
    // Row 2 is {"03", "Filial Sul"}; with this key field the edit gets the name instead of the
    // code.
    button->SetKeyField("NMEMPRESA");
    ui.QueuePickRow(2);
    button->Pesquisar();
    EXPECT_EQ(name->Text(), "Filial Sul");
}

TEST_F(BtnPesquisaTest, CancelRunsNoAfterAndLeavesAssociate) {
    code->SetText("01");
    // nullopt plays the user closing the window without a choice.
    ui.QueuePickRow(std::nullopt);
    EXPECT_FALSE(button->Pesquisar());
    EXPECT_EQ(log, (std::vector<std::string>{"before"}));
    EXPECT_EQ(code->Text(), "01");
}

TEST_F(BtnPesquisaTest, BeforeHandlerMayCancelTheLookup) {
    cancelBefore = true;
    EXPECT_FALSE(button->Pesquisar());  // no answer queued: a window would throw
    EXPECT_EQ(log, (std::vector<std::string>{"before"}));
    EXPECT_TRUE(ui.PickRequests().empty());
}

TEST_F(BtnPesquisaTest, EmptySetAfterBeforeHandlerShowsEmptyErrorAndNoWindow) {
    // The before handler is what fills the set: an empty result counts.
    button->OnBeforePesq = [this](QObject*, bool&) {
        log.push_back("before");
        companies.set.Close();
    };
    EXPECT_THROW(button->Pesquisar(), rtl::EAbort);
    EXPECT_EQ(ui.Errors(), QStringList{"Não há empresa cadastrada."});
    EXPECT_TRUE(ui.PickRequests().empty());
    EXPECT_EQ(log, (std::vector<std::string>{"before"}));
}

TEST_F(BtnPesquisaTest, BlankEmptyErrorFallsBackToDefaultText) {
    button->SetEmptyError("");
    companies.set.EmptyDataSet();
    EXPECT_THROW(button->Pesquisar(), rtl::EAbort);
    EXPECT_EQ(ui.Errors(), QStringList{korvane::TBtnPesquisa::DefaultEmptyError()});
}

TEST_F(BtnPesquisaTest, MouseClickRunsTheLookupAndAbortStaysSilent) {
    window.show();
    ui.QueuePickRow(0);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(code->Text(), "01");

    companies.set.EmptyDataSet();
    // Pesquisar() ends in EAbort on an empty set, as the tests above show. On a click the button
    // has to absorb it, because an exception must not escape a Qt event handler.
    QTest::mouseClick(button, Qt::LeftButton);
    // Only the button's own message: the abort after it shows nothing more.
    EXPECT_EQ(ui.Errors(), QStringList{"Não há empresa cadastrada."});
}

// Once OnClick is set, a click runs that handler alone: no before step and no pick window.
TEST_F(BtnPesquisaTest, BoundOnClickReplacesTheBuiltInLookup) {
    int clicks = 0;
    button->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, button);
        ++clicks;
    };
    button->Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(ui.PickRequests().empty());
}

TEST_F(BtnPesquisaTest, DisabledButtonRunsNothing) {
    window.show();
    button->SetEnabled(false);
    // Tried both from code and with the mouse, since each way has to respect the disabled state.
    button->Click();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(log.empty());
}

TEST_F(BtnPesquisaTest, RadioAssociateIsTurnedOn) {
    auto* list = new vcl::TRadioButton(&window, "rbtClieLista", "Lista");
    // A radio button has no text to receive, so a pick checks it instead.
    button->SetAssociate(list);
    ui.QueuePickRow(0);
    button->Pesquisar();
    EXPECT_TRUE(list->Checked());
}

TEST_F(BtnPesquisaTest, PressLeavesTheFocusInTheEdit) {
    // Qt gives keyboard focus only within an active window, so the focus checks depend on this.
    ASSERT_TRUE(korvane_test::ShowActive(window));
    code->setFocus();
    ui.QueuePickRow(0);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), code);
}

TEST_F(BtnPesquisaTest, F2InTheAssociateOpensTheLookupAndOnlyThere) {
    ASSERT_TRUE(korvane_test::ShowActive(window));
    auto* other = new vcl::TEdit(&window, "edtOutro");
    other->show();
    EXPECT_FALSE(code->toolTip().isEmpty()) << "the field says which key looks up";
    code->setFocus();
    // The only answer queued. The first F2 uses it up, so a lookup started by either later key
    // press would show in the log.
    ui.QueuePickRow(1);
    QTest::keyClick(code, Qt::Key_F2);
    EXPECT_EQ(code->Text(), "02");
    EXPECT_EQ(log, (std::vector<std::string>{"before", "after:02:02"}));

    log.clear();
    // Two cases that must do nothing: F2 in an edit that is not the associate, then F2 in the
    // associate while the button is disabled.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_F2);
    button->SetEnabled(false);
    code->setFocus();
    QTest::keyClick(code, Qt::Key_F2);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ui.PendingAnswers(), 0u);
}

TEST_F(BtnPesquisaTest, AnOwnPickingPressedByKeyboardEndsInTheAssociate) {
    auto* list = new vcl::TRadioButton(&window, "rbtClieLista", "Lista");
    list->SetChecked(true);
    button->SetAssociate(list);
    // Lets the button take the focus from the keyboard but not from a click, which the second half
    // of the test relies on.
    button->setFocusPolicy(Qt::TabFocus);
    int presses = 0;
    button->OnClick = [&](QObject*) { ++presses; };
    ASSERT_TRUE(korvane_test::ShowActive(window));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(QApplication::focusWidget(), list) << "Enter now goes on instead of pressing again";

    // A click leaves the focus where the person was.
    code->setFocus();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(QApplication::focusWidget(), code);
}

TEST(ButtonFlat, GlyphHintAndOwnShowHint) {
    QWidget window;
    korvane::TButtonFlat button(&window, "sbtTeste");
    // Two 16x16 pictures side by side: red on the left for the normal state, blue on the right for
    // the disabled one. SetGlyph is told there are 2, so 32 / 2 gives the 16-pixel icon width, and
    // pixel (8, 8) lies well inside each half.
    QImage picture(32, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    for (int x = 16; x < 32; ++x)
        for (int y = 0; y < 16; ++y) picture.setPixelColor(x, y, Qt::blue);
    button.SetGlyph(QPixmap::fromImage(picture), 2);
    EXPECT_EQ(button.iconSize(), QSize(16, 16));
    const QIcon icon = button.icon();
    EXPECT_EQ(icon.pixmap(QSize(16, 16), QIcon::Normal).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage().pixelColor(8, 8), QColor(Qt::blue));
    button.SetHint("Pesquisar");
    EXPECT_EQ(button.Hint(), "Pesquisar");
    EXPECT_EQ(button.toolTip(), "Pesquisar");
    EXPECT_TRUE(button.autoRaise());

    button.SetShowHint(false);
    QHelpEvent hidden(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    // The button must handle the tooltip event itself, so sendEvent returns true, yet leave it
    // unaccepted because hints are off.
    EXPECT_TRUE(QApplication::sendEvent(&button, &hidden));
    EXPECT_FALSE(hidden.isAccepted());
}

}  // namespace
