// What the person sees: disabled buttons in their grey half, window titles
// and frames, and the help pages opened by Ajuda and F1.
#include <QAbstractButton>
#include <QGuiApplication>
#include <QImage>
#include <QTextBrowser>

#include "DesktopFixture.h"

namespace desktoptest {
namespace {

// Whether a button shows any clearly coloured pixel, as its enabled glyph
// halves do; the disabled halves are grey.
bool ShowsColour(QWidget* button) {
    const QImage image = button->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 128 && c.hsvSaturation() > 90 && c.value() > 60)
                return true;
        }
    return false;
}

class LooksTest : public DesktopTest {};

TEST_F(LooksTest, DisabledButtonsShowTheirGreyHalf) {
    // Before a company is chosen only Ajuda and Fechar are on.
    for (const char* off : {"sbtImprimir", "sbtExcluir", "sbtVerificar", "sbtProcurar", "sbtFiltro"}) {
        SCOPED_TRACE(off);
        ASSERT_FALSE(Find<QWidget>(off)->isEnabled());
        EXPECT_FALSE(ShowsColour(Find<QWidget>(off)));
    }
    for (const char* on : {"sbtAjuda", "sbtFechar"}) {
        SCOPED_TRACE(on);
        EXPECT_TRUE(ShowsColour(Find<QWidget>(on)));
    }
    ChooseCompany(QStringLiteral("01"), ConfirmPeriodByKeyboard());
    EXPECT_TRUE(ShowsColour(Find<QWidget>("sbtExcluir")));
    EXPECT_TRUE(ShowsColour(Find<QWidget>("sbtVerificar")));
}

TEST_F(LooksTest, TitlesNameTheSystemOnceAndDialogsOfferNoMinimiseOrMaximise) {
    // The window system appends the application's display name to every
    // title; the main window's title names the system already.
    EXPECT_FALSE(shell->MainWindow().windowTitle().isEmpty());
    EXPECT_FALSE(shell->MainWindow().windowTitle().contains(QGuiApplication::applicationDisplayName()) &&
                 !QGuiApplication::applicationDisplayName().isEmpty());
    Qt::WindowFlags flags;
    int width = 0, titleWidth = 0;
    ChooseCompany(QStringLiteral("01"), [&](QWidget& dialog) {
        flags = dialog.windowFlags();
        width = dialog.width();
        QFont bold = dialog.font();
        bold.setBold(true);
        titleWidth = QFontMetrics(bold).horizontalAdvance(dialog.windowTitle());
        Key(Qt::Key_Escape);
    });
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "else the window manager decides the buttons";
    EXPECT_GT(width, titleWidth + 60) << "room for the whole title beside the frame's buttons";
}

TEST_F(LooksTest, F1AndAjudaOpenTheScreensHelpPageInAHelpWindow) {
    auto helpWindow = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("frmAjuda") && w->isVisible())
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    Key(Qt::Key_F1);
    QWidget* help = helpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Ajuda - REC22000 - Histórico de Renegociação Financeira"));
    const QString page = help->findChild<QTextBrowser*>(QStringLiteral("txtAjuda"))->toPlainText();
    for (const char* part : {"Escolher a empresa", "Filtrar", "baixada", "boleto real", "Ctrl+Del", "Exportar…",
                             "Ctrl+E", "Relatório…", "Ctrl+R", "Exclusões…", "Ctrl+Shift+Del", "Total substituído",
                             "Total gerado", "Diferença (gerado − substituído)", "juros", "desconto", "Módulos",
                             "descarrega", "Entrar novamente", "F2", "F3", "F10", "Ctrl+O",
                             "que estão no filtro neste momento"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(part))) << part;
    // Refresh takes what the dialog holds, not the filter last confirmed.
    EXPECT_FALSE(page.contains(QStringLiteral("mesmo filtro")));
    Click(help->findChild<QAbstractButton*>());  // Fechar
    EXPECT_EQ(helpWindow(), nullptr);

    Click(Find<QAbstractButton>("sbtAjuda"));
    ASSERT_NE(helpWindow(), nullptr);
    Click(helpWindow()->findChild<QAbstractButton*>());

    // Over the filter dialog, its own page, usable while the dialog waits.
    QString filterHelp;
    ChooseCompany(QStringLiteral("01"), [&](QWidget&) {
        people.Queue([&](QWidget& window) {
            filterHelp = window.windowTitle();
            Key(Qt::Key_Escape);
        });
        Key(Qt::Key_F1);
        Settle();
        QTest::qWait(50);
        Key(Qt::Key_Escape);
    });
    EXPECT_EQ(filterHelp, QStringLiteral("Ajuda - REC22001 - Filtro de Histórico de Renegociação Financeira"));
}

}  // namespace
}  // namespace desktoptest
