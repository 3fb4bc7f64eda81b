// Picking clients: what the picking window gets and gives back, how a client
// row reads, and the refusal of "Lista" with nothing picked.
#include <QApplication>

#include "FilterDialogTest.h"
#include "sql/DBGeral.h"

namespace filtertest {
namespace {

using ClientPickerTest = FilterDialogTest;

// A client added for one test and removed afterwards.
class ExtraClient {
public:
    // The razão social begins with "ZZZ" so that the row sorts after the seeded clients in the
    // name order; the test counts on finding it last.
    explicit ExtraClient(std::string code) : code_(std::move(code)) {
        sql::dtmDBGeral.Current().Execute(
            "INSERT INTO CLIENTE (CDCLIENTE, IDTPIJURCLIE, NRINSJURCLIE, NMFANTCLIE, NMRAZSOCCLIE) "
            "VALUES (?, 'F', '12345678909', 'Cliente Novo', 'ZZZ Cliente Novo da Silva')",
            {rtl::Variant(code_)});
    }
    // The delete goes by code alone, so the code passed in must not belong to a client already in
    // the table.
    ~ExtraClient() {
        sql::dtmDBGeral.Current().Execute("DELETE FROM CLIENTE WHERE CDCLIENTE = ?", {rtl::Variant(code_)});
    }
    // A copy would delete the row as soon as it went out of scope, while the first object still
    // counted on it.
    ExtraClient(const ExtraClient&) = delete;
    ExtraClient& operator=(const ExtraClient&) = delete;

private:
    std::string code_;
};

TEST_F(ClientPickerTest, TheQueryReadsByCodeAsDefinedAndThePickerListsByName) {
    Open("01", [&](TfrmFiltroRenego& d) {
        EXPECT_EQ(d.qryCliente->SQL, (QStringList{"SELECT IDTPIJURCLIE, NRINSJURCLIE, NMFANTCLIE,",
                                                  "       NMRAZSOCCLIE, CDCLIENTE", "FROM CLIENTE",
                                                  "ORDER BY CDCLIENTE", " "}));
        Click(d.rbtClieLista);
        // Queuing nothing as the answer cancels the pick. The press is made just to have the
        // dialog read its query, whose rows are then compared.
        ui.QueuePickRows(std::nullopt);
        Press(d.btnPesqClie);
        std::vector<std::string> listed;
        for (std::size_t r = 0; r < d.qryCliente->RecordCount(); ++r)
            listed.push_back(d.qryClienteCDCLIENTE->AsStringAt(r));
        // The SQL orders by code and ClientCodes() by name, so equality here shows that the rows
        // were rearranged after they were read.
        EXPECT_EQ(listed, ClientCodes());
    });
}

TEST_F(ClientPickerTest, EachPressReadsTheClientsAfreshAndStartsFromTheWorkingList) {
    const std::vector<std::string> codes = ClientCodes();
    // Four clients are needed because rows 0 and 3 are picked below and then looked up in `codes`.
    ASSERT_GE(codes.size(), 4u);
    Open("01", [&](TfrmFiltroRenego& d) {
        Click(d.rbtClieLista);
        ui.QueuePickRows(std::vector<std::size_t>{0, 3});
        Press(d.btnPesqClie);
        ASSERT_EQ(ui.MultiPickRequests().size(), 1u);
        const vcl::MultiPickRequest first = ui.MultiPickRequests()[0];
        EXPECT_EQ(first.title, "Cliente");
        EXPECT_EQ(first.source, d.dtsCliente);
        EXPECT_TRUE(first.preselected.empty());
        EXPECT_EQ(d.stClientes, Join({codes[0], codes[3]}));
        EXPECT_TRUE(d.qryCliente->Active()) << "the query stays open after picking";
        EXPECT_EQ(d.qryCliente->RecordCount(), codes.size());

        // A client added meanwhile is offered on the next press, and the
        // current working list comes in ticked.
        ExtraClient added("ZZ-NOVO");
        const std::size_t addedRow = codes.size();  // its name sorts after every seeded one
        // The answer replaces the working list rather than adding to it: codes[3] came in ticked
        // but is not among these rows, so it drops out.
        ui.QueuePickRows(std::vector<std::size_t>{0, addedRow});
        Press(d.btnPesqClie);
        ASSERT_EQ(ui.MultiPickRequests().size(), 2u);
        // Row 3 still means the same client because the added one sorts last. A name sorting
        // earlier would have moved the ticks.
        EXPECT_EQ(ui.MultiPickRequests()[1].preselected, (std::vector<std::size_t>{0, 3}));
        EXPECT_EQ(d.qryCliente->RecordCount(), codes.size() + 1);
        EXPECT_EQ(d.stClientes, Join({codes[0], "ZZ-NOVO"}));

        // Cancelling the picking window keeps the list.
        ui.QueuePickRows(std::nullopt);
        Press(d.btnPesqClie);
        EXPECT_EQ(d.stClientes, Join({codes[0], "ZZ-NOVO"}));
    });
    EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    // An answer left in the queue would mean that one of the presses opened no picking window.
    EXPECT_EQ(ui.PendingAnswers(), 0u);
}

// The client table without rows, on this program's connection only, until
// the rollback puts them back.
class NoClients {
public:
    // The order matters. SQLite drops defer_foreign_keys at the end of a transaction, so it is set
    // after BEGIN; without it the delete would fail at the first client that other rows refer to.
    NoClients() {
        sql::Connection& db = sql::dtmDBGeral.Current();
        db.Execute("BEGIN", {});
        db.Execute("PRAGMA defer_foreign_keys = ON", {});
        db.Execute("DELETE FROM CLIENTE", {});
    }
    // The rollback ends the deferral as well as restoring the rows. The connection must still be
    // in the transaction opened by the constructor, so nothing inside the scope may commit.
    ~NoClients() { sql::dtmDBGeral.Current().Execute("ROLLBACK", {}); }
    NoClients(const NoClients&) = delete;
    NoClients& operator=(const NoClients&) = delete;
};

TEST_F(ClientPickerTest, AnEmptyClientTableTurnsTodosOnWithoutAPickingWindow) {
    const std::vector<std::string> codes = ClientCodes();
    ASSERT_FALSE(codes.empty());
    Open("01", [&](TfrmFiltroRenego& d) {
        Click(d.rbtClieLista);
        // A client is picked first so that the empty list checked further down is the result of
        // the second press and not the state the dialog began in.
        ui.QueuePickRows(std::vector<std::size_t>{0});
        Press(d.btnPesqClie);
        ASSERT_EQ(d.stClientes, codes[0]);
        {
            // The inner block bounds the transaction: the rows are back before the dialog closes
            // and before ClientCodes() reads the table again.
            NoClients none;
            Press(d.btnPesqClie);
            EXPECT_EQ(ui.Errors(), QStringList{QStringLiteral("Não há cliente cadastrado.")});
            // The one request counted is that of the first press, made while there were clients.
            EXPECT_EQ(ui.MultiPickRequests().size(), 1u) << "no picking window";
            EXPECT_TRUE(d.rbtCliTodos->Checked());
            EXPECT_FALSE(d.btnPesqClie->isEnabled());
            EXPECT_EQ(d.stClientes, "");
            EXPECT_TRUE(d.Modal());
        }
    });
    EXPECT_EQ(ClientCodes(), codes) << "the clients are back";
}

TEST_F(ClientPickerTest, ListaWithNothingPickedIsRefusedBeforeTheScreenIsTouched) {
    const rtl::TDateTime start = Day(2022, 1, 1), end = Day(2026, 6, 15);
    // This first confirmation fills the screen, giving the refused one something that it could
    // wrongly change.
    ui.QueueModal(ConfirmPeriod(start, end));
    CriaFiltroRenego("02");
    ASSERT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    const std::set<Reneg> listed = Listed(*screen);
    // An empty list would look the same before and after, and the comparison at the end would
    // prove nothing.
    ASSERT_FALSE(listed.empty());
    const std::size_t replaced = screen->cdsContaOrigem->RecordCount();
    const std::size_t generated = screen->cdsContasOriginadas->RecordCount();
    ASSERT_GT(replaced + generated, 0u) << "the first renegotiation's accounts are shown";
    const std::size_t current = screen->cdsRenegociacao->RecNo();
    // The record is cleared here so that the errors and busy notes checked below come from the
    // refused confirmation and not from the first load.
    ui.ClearRecord();

    Open("02", [&](TfrmFiltroRenego& d) {
        Click(d.rbtClieLista);
        // Taken after the click on "Lista", which moves the focus itself; what is compared is the
        // effect of the confirmation alone.
        QWidget* focusBefore = QApplication::focusWidget();
        Press(d.sbtConfirma);
        EXPECT_EQ(ui.Errors(), QStringList{QStringLiteral("Cliente deve ser informado.")});
        EXPECT_TRUE(d.Modal()) << "the dialog stays open";
        EXPECT_EQ(QApplication::focusWidget(), focusBefore) << "the focus stays where it was";
    });
    EXPECT_EQ(Listed(*screen), listed);
    EXPECT_EQ(screen->cdsRenegociacao->RecNo(), current);
    EXPECT_EQ(screen->cdsContaOrigem->RecordCount(), replaced);
    EXPECT_EQ(screen->cdsContasOriginadas->RecordCount(), generated);
    EXPECT_TRUE(ui.Busy().empty()) << "no account load ran";
    // The filter kept from the first confirmation still says all clients, although the dialog
    // stood on "Lista" when it was refused.
    EXPECT_TRUE(frmFiltroRenego->Filtro.Cliente.Todos);
}

// Lays the digits of `raw` into the 9s of `pattern`, its other characters
// staying where they are.
QString Lay(const std::string& raw, const char* pattern) {
    // "12345678909" laid into "999.999.999-99" gives "123.456.789-09". When the digits run out,
    // the remaining 9s become spaces; digits beyond the last 9 are left out.
    QString text;
    std::size_t at = 0;
    for (const char* p = pattern; *p; ++p)
        text += *p == '9' ? (at < raw.size() ? QChar(raw[at++]) : QChar(' ')) : QChar(*p);
    return text;
}

TEST_F(ClientPickerTest, RegistrationNumberShowsWithItsPersonTypeMask) {
    Open("01", [&](TfrmFiltroRenego& d) {
        Click(d.rbtClieLista);
        ui.QueuePickRows(std::nullopt);
        Press(d.btnPesqClie);
        ASSERT_TRUE(d.qryCliente->Active());
        const db::RowTable& rows = d.qryCliente->Table();
        const int type = rows.FieldIndex("IDTPIJURCLIE");
        const int number = rows.FieldIndex("NRINSJURCLIE");
        // A missing column has a negative index, which would turn into a huge position in the
        // casts to size_t below.
        ASSERT_GE(type, 0);
        ASSERT_GE(number, 0);
        // Counted so that the test fails if the data holds just one person type and one of the two
        // masks goes untried.
        int people = 0, companies = 0;
        for (std::size_t r = 0; r < rows.RowCount(); ++r) {
            const std::string raw = rows.AsString(r, std::size_t(number));
            const bool person = rows.AsString(r, std::size_t(type)) == "F";
            ++(person ? people : companies);
            SCOPED_TRACE(testing::Message() << "row " << r << ": " << raw);
            EXPECT_EQ(d.qryClienteNRINSJURCLIE->DisplayTextAt(r),
                      Lay(raw, person ? "999.999.999-99" : "99.999.999/9999-99"));
        }
        EXPECT_GT(people, 0);
        EXPECT_GT(companies, 0);
        // An editor on the current row reads the same text.
        d.qryCliente->First();
        // DisplayText() depends on the current row, hence the move to the first one, which is row
        // 0 for DisplayTextAt().
        EXPECT_EQ(d.qryClienteNRINSJURCLIE->DisplayText(), d.qryClienteNRINSJURCLIE->DisplayTextAt(0));
    });
}

}  // namespace
}  // namespace filtertest
