// One person's session from start to end, step by step. With REC_SHOT_DIR set
// (under a display) each step leaves a picture of the whole screen.
#include <QAbstractButton>
#include <QMessageBox>
#include <QTabWidget>

#include "DesktopFixture.h"

namespace desktoptest {
namespace {

class JourneyTest : public DesktopTest {};

TEST_F(JourneyTest, AUsersSessionByMouseAndKeyboard) {
    Shot(QStringLiteral("tela-aberta"));

    // A refused company first: the message, then the focus back in the code.
    ClickPastText(CodeField());
    Type(QString::fromLatin1(kUnrelatedCompany));
    people.Queue([](QWidget& box) {
        Shot(QStringLiteral("empresa-nao-relacionada"));
        (void)box;
        Key(Qt::Key_Return);
    });
    Key(Qt::Key_Tab);
    ASSERT_EQ(Focus(), CodeField());
    Shot(QStringLiteral("foco-de-volta-no-codigo"));

    // Company 01 typed, the filter by keyboard with "Lista" and the picker.
    Key(Qt::Key_Home);
    Key(Qt::Key_End, Qt::ShiftModifier);
    Type(QStringLiteral("01"));
    people.Queue([this](QWidget&) {
        Shot(QStringLiteral("filtro-aberto"));
        Key(Qt::Key_Home);
        Type(QStringLiteral("01012020"));
        Key(Qt::Key_Tab);
        Type(QStringLiteral("31122026"));
        Key(Qt::Key_Tab);
        Key(Qt::Key_Down);  // Lista
        Key(Qt::Key_Tab);
        people.Queue([](QWidget&) {
            Type(QStringLiteral("antonio souza"));
            Key(Qt::Key_Tab);
            Key(Qt::Key_Space);
            Shot(QStringLiteral("clientes-procurados-sem-acento"));
            Key(Qt::Key_Return);
        });
        Key(Qt::Key_Space);
        Shot(QStringLiteral("filtro-preenchido"));
        Key(Qt::Key_Return);
    });
    Key(Qt::Key_Tab);
    ASSERT_GT(ListRows(), 0);
    Shot(QStringLiteral("lista-carregada"));

    // All clients again, by Ctrl+L, for a longer list to browse.
    people.Queue([](QWidget&) {
        Key(Qt::Key_Tab);
        Key(Qt::Key_Tab);
        Key(Qt::Key_Up);  // Todos
        Key(Qt::Key_Return);
    });
    Click(List()->viewport(), List()->visualRect(List()->model()->index(0, 1)).center());
    Key(Qt::Key_L, Qt::ControlModifier);
    ASSERT_GT(ListRows(), 3);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Click(List()->viewport(), List()->visualRect(List()->model()->index(3, 1)).center());
    EXPECT_EQ(ListCurrentRow(), 3);
    Shot(QStringLiteral("lista-navegada"));

    auto* pages = Find<QTabWidget>("pgcPadrao");
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tshFormulario"));
    Shot(QStringLiteral("pagina-detalhe"));
    Key(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(ListCurrentRow(), 3);

    Key(Qt::Key_F5);
    EXPECT_GT(ListRows(), 3);
    people.Queue([](QWidget& box) {
        Shot(QStringLiteral("excluir-pergunta"));
        Key(static_cast<QMessageBox&>(box).buttons().size() == 2 ? Qt::Key_N : Qt::Key_Return);
    });
    Key(Qt::Key_Delete, Qt::ControlModifier);

    Key(Qt::Key_F1);
    Shot(QStringLiteral("ajuda"));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("frmAjuda") && w->isVisible())
            Click(w->findChild<QAbstractButton*>());
    EXPECT_TRUE(people.Unexpected().isEmpty());
}

}  // namespace
}  // namespace desktoptest
