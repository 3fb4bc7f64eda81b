#include <gtest/gtest.h>

#include "GuiSupport.h"
#include "rtl/Exceptions.h"
#include "vcl/Form.h"
#include "vcl/StdCtrls.h"
#include "vcl/testing/ScriptedInteraction.h"

using namespace vcl;

namespace {

// "Todos" on, "Lista" off, as the filter dialog starts; every handler run is
// recorded with the name of the button that turned on.
struct RadioGroup {
    TForm* form = new TForm(nullptr, "frmRadio");
    TGroupBox* group = new TGroupBox(form, "grbCliente", "Cliente");
    TRadioButton* todos = new TRadioButton(group, "rbtCliTodos", "Todos");
    TRadioButton* lista = new TRadioButton(group, "rbtClieLista", "Lista");
    TEdit* outside = new TEdit(form, "edtFora");
    QStringList runs;

    RadioGroup() {
        group->SetBounds(0, 0, 150, 80);
        todos->SetBounds(8, 20, 100, 20);
        lista->SetBounds(8, 45, 100, 20);
        outside->SetBounds(0, 90, 80, 22);
        todos->SetChecked(true);
        for (TRadioButton* b : {todos, lista})
            b->OnClick = [this](QObject* s) { runs << static_cast<TRadioButton*>(s)->Name(); };
        EXPECT_TRUE(guitest::Activate(form));
        outside->setFocus();
        QCoreApplication::processEvents();
    }
    ~RadioGroup() { delete form; }
};

TEST(RadioButton, TurningOnRunsTheHandlerOnceWhateverTheWay) {
    struct Case {
        const char* way;
        std::function<void(RadioGroup&)> act;
    };
    const Case cases[] = {
        {"click", [](RadioGroup& g) { QTest::mouseClick(g.lista, Qt::LeftButton); }},
        {"code", [](RadioGroup& g) { g.lista->SetChecked(true); }},
        {"focus by code", [](RadioGroup& g) { g.lista->setFocus(Qt::OtherFocusReason); }},
        {"focus by tab", [](RadioGroup& g) { g.lista->setFocus(Qt::TabFocusReason); }},
        {"arrow key", [](RadioGroup& g) {
             g.todos->setFocus(Qt::OtherFocusReason);  // on already: nothing runs
             QTest::keyClick(g.todos, Qt::Key_Down);
         }},
    };
    for (const auto& c : cases) {
        RadioGroup g;
        c.act(g);
        EXPECT_EQ(g.runs, QStringList{"rbtClieLista"}) << c.way;
        EXPECT_TRUE(g.lista->Checked()) << c.way;
        EXPECT_FALSE(g.todos->Checked()) << c.way;
    }
}

TEST(RadioButton, NothingRunsForTheButtonAlreadyOnOrOnTurningOff) {
    RadioGroup g;
    QTest::mouseClick(g.todos, Qt::LeftButton);  // already on
    g.todos->SetChecked(true);
    g.todos->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(g.runs.isEmpty());

    // Turning "Todos" off by code runs nothing; turning "Lista" on runs its own.
    g.todos->SetChecked(false);
    EXPECT_TRUE(g.runs.isEmpty());
    g.lista->SetChecked(true);
    EXPECT_EQ(g.runs, QStringList{"rbtClieLista"});
}

TEST(RadioButton, WindowReactivationDoesNotTurnAButtonOn) {
    RadioGroup g;
    // An off button holding the focus is only possible by re-activation;
    // put the focus there with the activation reason.
    g.lista->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_FALSE(g.lista->Checked());
    EXPECT_TRUE(g.runs.isEmpty());
}

TEST(RadioButton, HandlerFailureIsShownAndTheButtonStaysOn) {
    RadioGroup g;
    ScriptedInteraction ui;
    g.lista->OnClick = [](QObject*) { throw rtl::Exception("falhou"); };
    QTest::mouseClick(g.lista, Qt::LeftButton);
    EXPECT_EQ(ui.Errors(), QStringList{"falhou"});
    EXPECT_TRUE(g.lista->Checked());
}

}  // namespace
