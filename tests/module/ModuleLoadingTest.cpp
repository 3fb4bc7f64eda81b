// The module as the host uses it: loaded by its loader, opened through
// IniProc, closed by the person, shut down at exit.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "ModuleFixture.h"
#include "korvane/HostContext.h"
#include "support/ServerProcess.h"

namespace moduletest {
namespace {

// Drives the screen module through the host's loader and checks what carries over from one opening
// to the next: the created flag, the window, the connection settings and the filter's company.
// Much of that state sits in globals the tests read or write directly, such as boIdCriado,
// frmRenegociacao, stEmpresa and korvane::WebPort. OpenScreen loads the module on first use.
// CloseScreen also runs the deferred disposal, so the window can be checked as gone straight after
// it.
class ModuleLoadingTest : public ModuleTest {
protected:
    int ScreensOpen() const {
        int count = 0;
        // Matches on the inner widget's object name and skips a subwindow that holds no widget, so
        // an emptied frame does not count as an open screen.
        for (QMdiSubWindow* w : shell->MainWindow().MdiArea()->subWindowList())
            if (w->widget() && w->widget()->objectName() == QStringLiteral("frmRenegociacao")) ++count;
        return count;
    }
};

TEST_F(ModuleLoadingTest, StartUpResetsTheScreenFlagBeforeAnyCall) {
    // Without this the flag could already be false, and the last check would pass even if loading
    // reset nothing.
    boIdCriado = true;  // whatever a previous life left
    ASSERT_TRUE(shell->Loader().Load("PKG_REC22000.so").Info().runtimeOnly);
    EXPECT_FALSE(boIdCriado);
}

TEST_F(ModuleLoadingTest, SecondIniProcBringsTheSameScreenBackAtNormalSize) {
    // The hourglass is set first so that crDefault after the opening shows the cursor was put
    // back, not merely left alone.
    vcl::Screen().SetCursor(vcl::crHourGlass);
    TfrmRenegociacao& first = OpenScreen();
    EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
    EXPECT_EQ(first.WindowState(), vcl::wsNormal);
    // Leaves the normal state on purpose; otherwise the wsNormal check after the second call would
    // prove nothing.
    first.SetWindowState(vcl::wsMaximized);

    TfrmRenegociacao& second = OpenScreen();
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(ScreensOpen(), 1);
    EXPECT_EQ(second.WindowState(), vcl::wsNormal);
    EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
}

TEST_F(ModuleLoadingTest, ANewScreenOpensEmptyAndConnectedToTheHostContextOfThatMoment) {
    TfrmRenegociacao& screen = OpenScreen();
    EXPECT_TRUE(screen.netRenegociacao->Connected()) << screen.netRenegociacao->LastError();
    EXPECT_EQ(screen.netRenegociacao->ServerName(), "REC22000.rdmRenegociacao");
    EXPECT_EQ(screen.netRenegociacao->Host(), korvane::WebURL);
    EXPECT_EQ(screen.netRenegociacao->Port(), korvane::WebPort);
    EXPECT_TRUE(screen.medCdEmpresa->Text().isEmpty());
    EXPECT_TRUE(screen.edtNmEmpresa->Text().isEmpty());
    for (db::TDataSet* set : {static_cast<db::TDataSet*>(screen.cdsRenegociacao),
                              static_cast<db::TDataSet*>(screen.cdsContaOrigem),
                              static_cast<db::TDataSet*>(screen.cdsContasOriginadas),
                              static_cast<db::TDataSet*>(screen.qryEmpresa)})
        EXPECT_FALSE(set->Active()) << set->objectName().toStdString();
}

TEST_F(ModuleLoadingTest, ClosingDisposesTheScreenAndTheNextCallBuildsAFreshOneWithANewConnection) {
    TfrmRenegociacao& first = OpenScreen();
    first.medCdEmpresa->SetText(QStringLiteral("01"));
    // `first` dangles once CloseScreen has run. QPointer turns null when its object is destroyed,
    // so it is the one handle that may still be read afterwards.
    QPointer<TfrmRenegociacao> closed(&first);
    CloseScreen();
    EXPECT_FALSE(boIdCriado);
    EXPECT_TRUE(closed.isNull()) << "the base must dispose of the window";
    EXPECT_EQ(ScreensOpen(), 0);

    // Logged in at a second server meanwhile: the new screen must read host
    // and port anew.
    support::ServerProcess other(Backend().database->Path());
    // `other` lives to the end of the test, so its port still answers when the new screen
    // connects.
    LogInAt(other.Port());
    TfrmRenegociacao& fresh = OpenScreen();

    EXPECT_EQ(fresh.netRenegociacao->Port(), other.Port());
    EXPECT_TRUE(fresh.netRenegociacao->Connected()) << fresh.netRenegociacao->LastError();
    EXPECT_TRUE(fresh.medCdEmpresa->Text().isEmpty());
    EXPECT_EQ(ScreensOpen(), 1);
}

TEST_F(ModuleLoadingTest, ShutDownClearsTheCompanyOfTheFilterAndNothingElse) {
    OpenScreen();
    stEmpresa = "05";
    // Kept only to compare addresses after the unload; it is not dereferenced.
    const TfrmRenegociacao* screenBefore = frmRenegociacao;
    shell->Loader().Unload("PKG_REC22000.so");
    EXPECT_TRUE(stEmpresa.empty());
    EXPECT_EQ(frmRenegociacao, screenBefore);
}

TEST_F(ModuleLoadingTest, AFailedConnectionIsReportedAtTheFirstCallNotAtCreation) {
    const int previousPort = korvane::WebPort;
    {
        // A port nobody listens on: bind one and let it go.
        support::ServerProcess gone(Backend().database->Path());
        // The port number outlives the server: `gone` is destroyed at the end of this block,
        // before the screen is opened.
        korvane::WebPort = gone.Port();
    }
    TfrmRenegociacao& screen = OpenScreen();
    EXPECT_FALSE(screen.netRenegociacao->Connected());
    EXPECT_TRUE(ui.Errors().isEmpty()) << "creation must not raise the connect failure";
    EXPECT_THROW(screen.netRenegociacao->AppServer().Call("GetVdBolAs", {std::string(), std::string()}),
                 rtl::ENetError);
    // The next call connects again, reading the host context anew.
    korvane::WebPort = previousPort;
    EXPECT_NO_THROW(screen.netRenegociacao->AppServer().Call("GetVdBolAs", {std::string(), std::string()}));
    EXPECT_TRUE(screen.netRenegociacao->Connected());
}

}  // namespace
}  // namespace moduletest
