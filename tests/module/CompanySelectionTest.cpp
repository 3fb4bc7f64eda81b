// Choosing the company: typing or picking a code, and what leaving the
// company panel checks and sets off.
#include "ModuleFixture.h"

namespace moduletest {
namespace {

class CompanySelectionTest : public ModuleTest {
protected:
    // Reads the name from the database so that no test hard-codes it. An unknown code gives an
    // empty string.
    static std::string CompanyName(const std::string& code) {
        const db::RowTable rows = Query("SELECT NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = ?", {code});
        return rows.RowCount() ? rows.AsString(0, 0) : std::string();
    }
    // The same five states that the command tests read, reduced to one answer: a single enabled
    // one makes it false.
    static bool CommandsAllOff(TfrmRenegociacao& s) {
        return !s.sbtExcluir->Enabled() && !s.sbtFiltro->Enabled() && !s.sbtVerificar->Enabled() &&
               !s.sbtProcurar->Enabled() && !s.tshFormulario->Enabled();
    }
};

// The last column shows what happens to the text before the check. "9" becomes "09" and is then
// not found, while two blanks end as an empty field and count as no company.
TEST_F(CompanySelectionTest, RefusedCodesKeepTheFocusInThePanelAndOpenNoDialog) {
    const struct {
        const char* typed;
        const char* message;
        const char* fieldAfter;
    } cases[] = {
        {"", "Empresa deve ser informada.", ""},
        {"  ", "Empresa deve ser informada.", ""},
        {"99", "Empresa não cadastrada.", "99"},
        {"9", "Empresa não cadastrada.", "09"},
    };
    TfrmRenegociacao& screen = OpenScreen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Errors and dialogs add up in the record, so it is emptied for each case. Otherwise the
        // second case would see two messages.
        ui.ClearRecord();
        ChooseCompany(screen, QString::fromLatin1(c.typed));
        EXPECT_EQ(ui.Errors(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(ui.ModalCount(), 0);
        // A refusal sends the focus back to the field, which is also where the next case starts.
        EXPECT_EQ(QApplication::focusWidget(), screen.medCdEmpresa);
        EXPECT_EQ(screen.medCdEmpresa->Text(), QString::fromLatin1(c.fieldAfter));
        EXPECT_TRUE(screen.edtNmEmpresa->Text().isEmpty());
        EXPECT_TRUE(CommandsAllOff(screen));
        EXPECT_FALSE(screen.cdsRenegociacao->Active());
    }
}

TEST_F(CompanySelectionTest, AValidCodeIsNormalisedNamedAndOpensTheFilterForIt) {
    TfrmRenegociacao& screen = OpenScreen();
    ChooseCompany(screen, QStringLiteral("1"));  // the filter dialog is cancelled
    EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    EXPECT_EQ(screen.medCdEmpresa->Text(), "01");
    EXPECT_EQ(screen.edtNmEmpresa->Text().toStdString(), CompanyName("01"));
    // The one dialog is the filter, opened because the code passed the check. Cancelling it keeps
    // the company but loads no list.
    EXPECT_EQ(ui.ModalCount(), 1);
    // The shared company code receives the padded form, not the "1" that was typed.
    EXPECT_EQ(stEmpresa, "01");
    // Cancelled: company given, list closed.
    EXPECT_FALSE(screen.sbtExcluir->Enabled());
    EXPECT_TRUE(screen.sbtFiltro->Enabled());
    EXPECT_TRUE(screen.sbtVerificar->Enabled());
    EXPECT_FALSE(screen.sbtProcurar->Enabled());
    EXPECT_FALSE(screen.tshFormulario->Enabled());

    // Passing through the panel again with the same code asks for a filter again.
    ChooseCompany(screen, QStringLiteral("01"));
    // The record was not cleared in between, so this is the first dialog plus one more.
    EXPECT_EQ(ui.ModalCount(), 2);
}

TEST_F(CompanySelectionTest, TypingClearsTheNameAtOnce) {
    TfrmRenegociacao& screen = OpenScreen();
    ChooseCompany(screen, QStringLiteral("02"));
    // The name must be there first, or finding it empty afterwards would say nothing about the key
    // press.
    ASSERT_FALSE(screen.edtNmEmpresa->Text().isEmpty());
    FocusInto(screen.medCdEmpresa);
    // A single key press with the focus still in the field: the name goes on the edit itself, not
    // on leaving, so it never stands beside a code it does not belong to.
    QTest::keyClick(screen.medCdEmpresa, Qt::Key_Backspace);
    EXPECT_TRUE(screen.edtNmEmpresa->Text().isEmpty());
}

TEST_F(CompanySelectionTest, TheLookupListsEveryCompanyInCodeOrderAndFillsCodeAndName) {
    TfrmRenegociacao& screen = OpenScreen();
    screen.medCdEmpresa->SetText(QStringLiteral("03"));  // the lookup ignores the field
    const db::RowTable companies = Query("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA ORDER BY CDEMPRESA");
    // Row numbers for a pick start at 0, so picking row 2 needs at least three companies.
    ASSERT_GE(companies.RowCount(), 3u);
    ui.QueuePickRow(2);
    screen.btnEmpresa->Click();
    ASSERT_EQ(ui.PickRequests().size(), 1u);
    EXPECT_EQ(ui.Titles().value(0), "Empresa");
    // Equal counts show that the "03" in the field did not narrow the lookup.
    EXPECT_EQ(screen.qryEmpresa->RecordCount(), companies.RowCount());
    EXPECT_EQ(screen.medCdEmpresa->Text().toStdString(), companies.AsString(2, 0));
    EXPECT_EQ(screen.edtNmEmpresa->Text().toStdString(), companies.AsString(2, 1));
    EXPECT_EQ(ui.ModalCount(), 0) << "a pick neither validates nor filters";

    // An empty optional plays the person closing the lookup without choosing.
    ui.QueuePickRow(std::nullopt);
    screen.btnEmpresa->Click();
    EXPECT_EQ(screen.medCdEmpresa->Text().toStdString(), companies.AsString(2, 0)) << "a cancelled pick writes nothing";
}

TEST_F(CompanySelectionTest, APickedCompanyOutsideTheOperatorsAccessIsRefusedOnLeaving) {
    const support::DemoBackend& backend = Backend();
    // The login comes before the screen is opened, so the screen works as the restricted operator
    // from the start.
    LogInAt(backend.server->Port(), backend.database->RestrictedOperator());
    TfrmRenegociacao& screen = OpenScreen();
    const db::RowTable companies = Query("SELECT CDEMPRESA FROM EMPRESA ORDER BY CDEMPRESA");
    // Finds the forbidden company's position in code order. The lookup lists companies in that
    // same order, so the position can serve as the row to pick.
    std::size_t row = 0;
    while (row < companies.RowCount() && companies.AsString(row, 0) != backend.database->ForbiddenCompany()) ++row;
    // The search ends at RowCount when nothing matches, and that number would not be a row to
    // pick.
    ASSERT_LT(row, companies.RowCount());

    // The focus enters the panel before the pick, so that moving to the grid afterwards counts as
    // leaving it and sets off the check.
    FocusInto(screen.medCdEmpresa);
    ui.QueuePickRow(row);
    screen.btnEmpresa->Click();
    const QString pickedName = screen.edtNmEmpresa->Text();
    ASSERT_FALSE(pickedName.isEmpty());
    FocusInto(screen.dbgPadrao);

    EXPECT_EQ(ui.Errors(), QStringList{QStringLiteral("Empresa não relacionada ao operador logado.")});
    EXPECT_EQ(QApplication::focusWidget(), screen.medCdEmpresa);
    EXPECT_EQ(screen.edtNmEmpresa->Text(), pickedName) << "a refusal leaves the picked name";
    EXPECT_EQ(ui.ModalCount(), 0);
    EXPECT_TRUE(CommandsAllOff(screen));
}

TEST_F(CompanySelectionTest, ADatabaseFailureDuringTheCheckActsLikeARefusal) {
    TfrmRenegociacao& screen = OpenScreen();
    // The query names a table that does not exist, so the check fails in the database and not on
    // the code.
    screen.qryEmpresa->SQL_IB = {QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM TABELA_INEXISTENTE")};
    ChooseCompany(screen, QStringLiteral("01"));
    // Only the number of messages is checked, because the text comes from the database.
    ASSERT_EQ(ui.Errors().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), screen.medCdEmpresa);
    EXPECT_EQ(ui.ModalCount(), 0);
    EXPECT_TRUE(CommandsAllOff(screen));
}

}  // namespace
}  // namespace moduletest
