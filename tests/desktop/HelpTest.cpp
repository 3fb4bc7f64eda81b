// F1 in every window, each with its own page: the screen's dialogs, the
// lookup windows, the questions and messages (the page of the window they
// were asked over), and the main window with no screen open.
#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QMdiArea>
#include <QTextBrowser>
#include <QScreen>
#include <QScrollBar>

#include "DesktopFixture.h"

namespace desktoptest {
namespace {

class HelpTest : public DesktopTest {
protected:
    // Inside a waiting window: F1, the help's title and page, Esc out of the
    // help and then Esc out of the window.
    ModalAnswers::Answer HelpThenLeave(QString& title, QString& page) {
        return [this, &title, &page](QWidget&) {
            people.Queue([&title, &page](QWidget& help) {
                title = help.windowTitle();
                page = help.findChild<QTextBrowser*>(QStringLiteral("txtAjuda"))->toPlainText();
                // A scroll bar only when the page is longer than the window may grow.
                // And no window taller than its page needs, beyond its usual size.
                const auto* text = help.findChild<QTextBrowser*>();
                const QScrollBar* bar = text->verticalScrollBar();
                const int most = help.screen()->availableGeometry().height() * 85 / 100;
                EXPECT_TRUE(bar->maximum() == 0 || help.height() >= most - 1)
                    << title.toStdString() << ": scrolls " << bar->maximum() << " px in " << help.height();
                const int blank = text->viewport()->height() - int(text->document()->size().height());
                EXPECT_TRUE(help.height() <= 480 || blank < 40) << title.toStdString() << ": " << blank << " px blank";
                Shot(QStringLiteral("ajuda-") + title.section(QLatin1Char(' '), 2, 2));
                Key(Qt::Key_Escape);
            });
            Key(Qt::Key_F1);
            for (QDeadlineTimer deadline(3000); !deadline.hasExpired() && people.Pending() > 0;)
                QTest::qWait(10);
            Key(Qt::Key_Escape);
        };
    }
};

TEST_F(HelpTest, EveryWindowShowsItsOwnPage) {
    ChooseCompany(QStringLiteral("01"), ConfirmPeriodByKeyboard());
    ASSERT_GT(ListRows(), 0);
    const struct {
        const char* window;
        std::function<void()> open;
        const char* title;
        const char* says;
    } windows[] = {
        {"Exclusões", [] { Key(Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier); },
         "Ajuda - Exclusões de renegociações", "Consultar outro período"},
        {"Relatório", [] { Key(Qt::Key_R, Qt::ControlModifier); }, "Ajuda - Extrato de renegociação",
         "Lista inteira"},
        {"a pergunta da procura", [] { Key(Qt::Key_F, Qt::ControlModifier); },
         "Ajuda - REC22000 - Histórico de Renegociação Financeira", "F3"},
        {"a confirmação da exclusão", [] { Key(Qt::Key_Delete, Qt::ControlModifier); },
         "Ajuda - REC22000 - Histórico de Renegociação Financeira", "Enter sozinho responde Não"},
        {"a lista de empresas", [] {
             Key(Qt::Key_Backtab, Qt::ShiftModifier);  // the page tabs
             Key(Qt::Key_Backtab, Qt::ShiftModifier);  // the code field
             Key(Qt::Key_F2);
         },
         "Ajuda - Pesquisa", "espaços entre as palavras"},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.window);
        QString title, page;
        people.Queue(HelpThenLeave(title, page));
        w.open();
        EXPECT_EQ(title, QString::fromUtf8(w.title));
        EXPECT_TRUE(page.contains(QString::fromUtf8(w.says))) << page.left(200).toStdString();
        EXPECT_EQ(HelpWindow(), nullptr);
    }
}

TEST_F(HelpTest, TheFilterAndTheClientPickerHaveTheirOwnPages) {
    QString title, page;
    ChooseCompany(QStringLiteral("01"), HelpThenLeave(title, page));
    EXPECT_EQ(title, QStringLiteral("Ajuda - REC22001 - Filtro de Histórico de Renegociação Financeira"));
    EXPECT_TRUE(page.contains(QStringLiteral("Opções salvas")));

    ChooseCompany(QStringLiteral("01"), [&](QWidget&) {
        Key(Qt::Key_Tab);   // the second date
        Key(Qt::Key_Tab);   // Todos
        Key(Qt::Key_Down);  // Lista
        people.Queue(HelpThenLeave(title, page));
        Key(Qt::Key_F2);    // the picker, from Lista
        Key(Qt::Key_Escape);
    });
    EXPECT_EQ(title, QStringLiteral("Ajuda - Pesquisa"));
    EXPECT_TRUE(page.contains(QStringLiteral("Marcar todos")));
}

TEST_F(HelpTest, WithNoScreenOpenTheMainWindowExplainsItsMenus) {
    // Janela > Fechar todas, by keys.
    Key(Qt::Key_J, Qt::AltModifier);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_F);
    Settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(shell->MainWindow().MdiArea()->subWindowList().isEmpty());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &shell->MainWindow(), Qt::Key_F1);
    Settle();
    QWidget* help = HelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Ajuda - Contas a Receber - janela principal"));
    const QString page = help->findChild<QTextBrowser*>(QStringLiteral("txtAjuda"))->toPlainText();
    for (const char* part : {"Módulos", "Descarregar módulo", "Entrar novamente", "F10", "pergunta antes"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(part))) << part;
    QTest::keyClick(help->findChild<QTextBrowser*>(), Qt::Key_Escape);
    Settle();
    EXPECT_EQ(HelpWindow(), nullptr);
}

}  // namespace
}  // namespace desktoptest
