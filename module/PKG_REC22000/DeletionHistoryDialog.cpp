/*
 * Lists the deleted renegotiations of a company within a period, with the accounts of each, and
 * lets them be exported or, with the right for it, undone. One query returns the deletions and all
 * their accounts; the accounts stay in accounts_, and moving through the list filters them through
 * AccountsOf into the two lower grids, without another call. The export walks the same table and
 * uses the same filter. An undo that succeeds sets desfez_, and ShowDeletionHistory then reloads
 * the main screen once the window has closed. The connection and the company code are the main
 * screen's, so it must outlive this window.
 */
#include "DeletionHistoryDialog.h"

#include "frm/Help.h"

#include <memory>

#include "AccountFields.h"
#include "Cli_rec22000.h"
#include "Cli_rec22001.h"
#include "ExportCommand.h"
#include "SaveLocation.h"
#include "ServerCall.h"
#include "Sorting.h"
#include "contract/DataSetFields.h"
#include "contract/Renegociacao.h"
#include "vcl/Interaction.h"

using namespace vcl;

namespace {

// Top, width and height are fixed so that both dates line up; only the left edge varies, computed
// by the caller from the control before.
korvane::TDateEditPlus* DateField(QWidget* parent, const char* name, int left) {
    auto* field = new korvane::TDateEditPlus(parent, QString::fromLatin1(name));
    field->SetBounds(left, 6, 100, 23);
    field->SetValidDateColor(Qt::blue);
    field->SetSaveTime(false);
    return field;
}

db::TDataSource* Source(QObject* owner, const char* name, db::TDataSet* set) {
    auto* source = new db::TDataSource(owner, QString::fromLatin1(name));
    source->SetDataSet(set);
    return source;
}

// Without dgEditing the rows are for reading; whole rows are selected and stay marked when the
// focus moves to a button.
constexpr TDBGridOptions kGridOptions = dgTitles | dgColumnResize | dgColLines | dgRowLines | dgTabs | dgRowSelect |
                                        dgAlwaysShowSelection;

// A column the packet lacks counts as 0.0. The test must come before the cast, since -1 as an
// unsigned index would point far outside the row.
double FloatValue(const db::RowTable& t, std::size_t r, const char* field) {
    const int c = t.FieldIndex(field);
    return c < 0 ? 0.0 : t.Float(r, std::size_t(c));
}

}  // namespace

// The data sets come before the controls because the grids link to their sources, and the dates
// are filled in after that because DefineControls creates the date fields. The form has no parent;
// ShowDeletionHistory owns it.
TfrmExclusoes::TfrmExclusoes(TfrmRenegociacao& screen) : TForm(nullptr, QStringLiteral("frmExclusoes")), screen_(screen) {
    // Passing both texts to one arg call fills them in together, so a company name containing %1
    // is left as it is.
    SetCaption(QStringLiteral("Exclusões de renegociações - Empresa %1 - %2")
                   .arg(screen.medCdEmpresa->Text(), screen.edtNmEmpresa->Text()));
    SetClientSize(1000, 520);
    DefineDataSets();
    DefineControls();
    // The company's period as its filter holds it; this month otherwise.
    if (frmFiltroRenego && frmFiltroRenego->depPeriodoIni->GetDate().Value() != 0) {
        // Taken from the filter's date fields and not from its confirmed Filtro, so dates typed
        // there count even if they were not confirmed.
        depPeriodoIni->SetDate(frmFiltroRenego->depPeriodoIni->GetDate());
        depPeriodoFin->SetDate(frmFiltroRenego->depPeriodoFin->GetDate());
    } else {
        // Opened on the 17th, for instance, the period runs from the 1st to the 17th of that
        // month.
        const rtl::CalendarDate today = rtl::Date().ToDate();
        depPeriodoIni->SetDate(rtl::TDateTime::FromDate(today.year, today.month, 1));
        depPeriodoFin->SetDate(rtl::Date());
    }
    SetActiveControl(depPeriodoIni);
    frm::BindHelpKey(this, [] { return QStringLiteral("REC22000-exclusoes"); });
}

void TfrmExclusoes::DefineDataSets() {
    cdsExclusoes = new db::TClientDataSet(this, QStringLiteral("cdsExclusoes"));
    contract::DataSetFields<contract::Deletions> del(this, *cdsExclusoes);
    // Hidden key of a deletion: it ties the accounts to it, finds it again after a reload and
    // tells the server which one to undo.
    del.Text("NRSEQAUDITEXC", nullptr, false);
    del.DateTime("DTAUDITEXC", "Excluída em");
    // Hidden in the grid; the export falls back on it when the operator's name is empty.
    del.Text("CDOPERADOR", "Operador", false);
    del.Text("NMOPERADOR", "Excluída por")->SetDisplayWidth(20);
    // Where it shows without scrolling: whether it may be undone, and why not.
    del.Text("DSSITDESFAZ", "Situação")->SetDisplayWidth(30);
    // The value S is what enables the undo button; the visible situation column is the text for
    // the user.
    del.Text("IDDESFAZIVEL", nullptr, false);
    del.Text("CDCLIENTE", nullptr, false);
    del.Text("NMRAZSOCCLIE", "Cliente")->SetDisplayWidth(24);
    del.Text("NRSEQHISTRENEGO", nullptr, false);
    del.Text("CDFILIALNF", nullptr, false);
    del.Text("NRLANCTONF", nullptr, false);
    del.DateTime("DTHISTRENEGOFIN", "Data");
    del.Text("DSHISTRENEGOFIN", "Descrição")->SetDisplayWidth(12);
    // Two decimals, thousands separated, and at least one digit before the decimals, so zero is
    // not left blank.
    del.Float("VRSUBSTITUIDO", "Substituído")->SetDisplayFormat(QStringLiteral("#,##0.00"));
    del.Float("VRGERADO", "Gerado")->SetDisplayFormat(QStringLiteral("#,##0.00"));
    dtsExclusoes = Source(this, "dtsExclusoes", cdsExclusoes);
    // The handler fills the two sets created below. That works because no data is loaded until the
    // window is activated, after the constructor has finished.
    cdsExclusoes->AfterScroll = [this](db::TDataSet& d) { cdsExclusoesAfterScroll(d); };

    // Descriptions start narrow and take what the other columns leave (DefineControls).
    cdsSubstituidas = new db::TClientDataSet(this, QStringLiteral("cdsSubstituidas"));
    // Element 3 of the tuple is the fourth field, the description. Both sets use the same account
    // definition; which rows go into which is decided by AccountsOf.
    std::get<3>(DefineAccountFields<contract::Accounts>(this, *cdsSubstituidas))->SetDisplayWidth(12);
    dtsSubstituidas = Source(this, "dtsSubstituidas", cdsSubstituidas);
    cdsGeradas = new db::TClientDataSet(this, QStringLiteral("cdsGeradas"));
    std::get<3>(DefineAccountFields<contract::Accounts>(this, *cdsGeradas))->SetDisplayWidth(12);
    dtsGeradas = Source(this, "dtsGeradas", cdsGeradas);
}

// Controls in the top bar are placed from the measured size of the one before, so they must be
// created from left to right and each sized before the next is placed.
void TfrmExclusoes::DefineControls() {
    panFiltro = new TPanel(this, QStringLiteral("panFiltro"));
    panFiltro->SetCaption({});
    panFiltro->SetHeight(35);
    panFiltro->SetAlign(alTop);
    lblPeriodo = new TLabel(panFiltro, QStringLiteral("lblPeriodo"), QStringLiteral("Período"));
    lblPeriodo->SetBold(true);
    lblPeriodo->move(8, 10);
    lblPeriodo->adjustSize();  // the whole word, in bold
    // Each control starts where the one before it ends, whatever the font.
    auto after = [](const QWidget* w) { return w->x() + w->width() + 6; };
    depPeriodoIni = DateField(panFiltro, "depPeriodoIni", after(lblPeriodo));
    lblAte = new TLabel(panFiltro, QStringLiteral("lblAte"), QStringLiteral("até"));
    lblAte->move(after(depPeriodoIni), 10);
    lblAte->adjustSize();
    depPeriodoFin = DateField(panFiltro, "depPeriodoFin", after(lblAte));
    btnConsultar = new TButton(panFiltro, QStringLiteral("btnConsultar"), QStringLiteral("&Consultar"));
    btnConsultar->SetBounds(after(depPeriodoFin) + 4, 5, 90, 25);
    btnExportar = new TButton(panFiltro, QStringLiteral("btnExportar"), QStringLiteral("E&xportar…"));
    btnExportar->SetBounds(after(btnConsultar), 5, 90, 25);
    btnDesfazer = new TButton(panFiltro, QStringLiteral("btnDesfazer"), QStringLiteral("&Desfazer exclusão"));
    btnDesfazer->SetBounds(after(btnExportar), 5, 124, 25);
    // A supervisor's command: the operator's right is read where the screen
    // reads the company access, each time the window opens.
    const bool mayUndo = korvane::DireitoOperador(korvane::Operador, contract::DesfazExclusao::kRight);
    // Without the right, the button is hidden and Fechar moves into its place, so no gap is left
    // in the bar.
    btnDesfazer->SetVisible(mayUndo);
    // Stays off until HabilitaDesfazer finds a current deletion that may be undone.
    btnDesfazer->SetEnabled(false);
    btnFechar = new TButton(panFiltro, QStringLiteral("btnFechar"), QStringLiteral("&Fechar"));
    btnFechar->SetBounds(after(mayUndo ? btnDesfazer : btnExportar), 5, 90, 25);
    btnConsultar->setDefault(true);
    btnConsultar->OnClick = [this](QObject* s) { btnConsultarClick(s); };
    btnExportar->OnClick = [this](QObject* s) { btnExportarClick(s); };
    btnDesfazer->OnClick = [this](QObject* s) { btnDesfazerClick(s); };
    // The result says nothing about undos; those are reported through desfez_, however the window
    // is closed.
    btnFechar->OnClick = [this](QObject*) { SetModalResult(mrCancel); };
    lblSituacao = new TLabel(this, QStringLiteral("lblSituacao"));
    // The caption changes with each query, so the height comes from the font and not from the
    // text, and the grids below do not jump.
    lblSituacao->SetAutoSize(false);
    lblSituacao->SetHeight(lblSituacao->fontMetrics().height() + 8);
    lblSituacao->SetAlign(alTop);
    lblSituacao->setContentsMargins(8, 0, 8, 0);

    dbgExclusoes = new TDBGrid(this, QStringLiteral("dbgExclusoes"));
    dbgExclusoes->SetHeight(200);
    dbgExclusoes->SetAlign(alTop);
    dbgExclusoes->SetDataSource(dtsExclusoes);
    lblSubstituidas = new TLabel(this, QStringLiteral("lblSubstituidas"), QStringLiteral("Contas que a renegociação substituía"));
    lblSubstituidas->SetBold(true);
    lblSubstituidas->SetAlign(alTop);
    dbgSubstituidas = new TDBGrid(this, QStringLiteral("dbgSubstituidas"));
    dbgSubstituidas->SetHeight(120);
    dbgSubstituidas->SetAlign(alTop);
    dbgSubstituidas->SetDataSource(dtsSubstituidas);
    lblGeradas = new TLabel(this, QStringLiteral("lblGeradas"), QStringLiteral("Contas que a renegociação gerou (excluídas com ela)"));
    lblGeradas->SetBold(true);
    lblGeradas->SetAlign(alTop);
    dbgGeradas = new TDBGrid(this, QStringLiteral("dbgGeradas"));
    dbgGeradas->SetAlign(alClient);
    dbgGeradas->SetDataSource(dtsGeradas);
    for (TDBGrid* grid : {dbgExclusoes, dbgSubstituidas, dbgGeradas}) {
        grid->SetOptions(kGridOptions);
        new TGridSorting(*grid);
    }
    // Every column in view, the amounts included: the descriptions take
    // what the others leave.
    const std::pair<TDBGrid*, const char*> descriptions[] = {
        {dbgExclusoes, "DSHISTRENEGOFIN"}, {dbgSubstituidas, "DSCONTAREC"}, {dbgGeradas, "DSCONTAREC"}};
    // Finds the column number of the description by counting the visible fields before it, since
    // hidden fields take no column. In the deletion grid five visible fields come first, so at
    // becomes 5; it stays -1 if the name is not among the visible ones. The data source must
    // already be linked.
    for (auto [grid, name] : descriptions) {
        const db::TDataSet& set = *grid->DataSource()->DataSet();
        int shown = 0, at = -1;
        for (const db::TField* f : set.Fields()) {
            if (!f->Visible()) continue;
            if (f->FieldName() == name) at = shown;
            ++shown;
        }
        // Returns the spare width and not the column's final width, because the description's own
        // width is part of used: a viewport of 900 with columns totalling 780 gives 120, and
        // columns that overflow give a negative number. It is worked out at each call, so it
        // follows later resizing. The grid is captured by value because the loop variable is gone
        // by then.
        grid->SetStretchColumn(at, [grid] {
            int used = 0;
            for (int c = 0; c < grid->VisibleColumnCount(); ++c) used += grid->columnWidth(c);
            return grid->viewport()->width() - used;
        });
    }
    // The colour sets the two account grids apart from the list that drives them.
    for (TDBGrid* grid : {dbgSubstituidas, dbgGeradas}) grid->SetColor(clInfoBk());
}

// Runs from the button, when the window is activated and after each answered undo, so whatever
// must follow a reload belongs here.
void TfrmExclusoes::btnConsultarClick(QObject*) {
    const rtl::TDateTime start = depPeriodoIni->GetDate();
    const rtl::TDateTime end = depPeriodoFin->GetDate();
    // A zero date means none was given, and the check then does not apply. Equal dates pass, which
    // makes a one-day period possible.
    if (start.Value() != 0 && end.Value() != 0 && end < start) {
        depPeriodoFin->SetFocus();
        korvane::MensErro(QStringLiteral("A data final do período é anterior à inicial."), true);
    }
    korvane::ActiveShowAvi(Application().MainForm(), 6);
    try {
        const auto [deletions, accounts] =
            Ask<contract::GetExclusoes>(*screen_.netRenegociacao, start, end, screen_.medCdEmpresa->Text().toStdString());
        // Must come before SetData: loading the deletions moves to a row, and the scroll handler
        // reads accounts_ at that moment. In the other order the lower grids would show accounts
        // from the previous query.
        accounts_ = db::DecodePacket(accounts);
        cdsExclusoes->SetData(deletions);
    } catch (...) {
        // The animation has to end on failure too, so it is stopped here before the error goes on.
        korvane::DeactiveShowAvi();
        throw;
    }
    korvane::DeactiveShowAvi();
    // With no current deletion there is nothing to filter by, so the lower sets are closed;
    // otherwise accounts from the earlier query could stay on view. The next list with rows fills
    // them again.
    if (cdsExclusoes->IsEmpty()) {
        cdsSubstituidas->Close();
        cdsGeradas->Close();
    }
    const QString period = QStringLiteral("de %1 a %2").arg(QString::fromStdString(start.ToString()),
                                                             QString::fromStdString(end.ToString()));
    const std::size_t count = cdsExclusoes->RecordCount();
    // Three wordings: none, which also names the company, exactly one, and the plural with its
    // number.
    lblSituacao->SetCaption(count == 0 ? QStringLiteral("Não há renegociação excluída da empresa %1 %2.")
                                             .arg(screen_.medCdEmpresa->Text(), period)
                            : count == 1 ? QStringLiteral("1 renegociação excluída %1.").arg(period)
                                         : QStringLiteral("%1 renegociações excluídas %2.").arg(count).arg(period));
    // Called here as well as on scrolling, so the button also goes off when the new list is empty.
    HabilitaDesfazer();
}

void TfrmExclusoes::HabilitaDesfazer() {
    // The tests run from left to right, so the field is read only when there is a row to read it
    // from.
    btnDesfazer->SetEnabled(cdsExclusoes->Active() && !cdsExclusoes->IsEmpty() &&
                            cdsExclusoes->FieldByName("IDDESFAZIVEL").AsString() == "S");
}

// Record numbers start at 1. Moving through the records can run the scroll handler, so the lower
// grids follow. If the deletion is no longer listed, the cursor is left on the last record.
void TfrmExclusoes::VoltaPara(const std::string& seq) {
    for (std::size_t n = 1; n <= cdsExclusoes->RecordCount(); ++n) {
        cdsExclusoes->SetRecNo(n);
        if (cdsExclusoes->FieldByName("NRSEQAUDITEXC").AsString() == seq) return;
    }
}

void TfrmExclusoes::btnDesfazerClick(QObject*) {
    // Repeats the button's own conditions, so a call that arrives by another route cannot undo
    // without the right or on a row that does not allow it.
    if (btnDesfazer->isHidden() || !btnDesfazer->Enabled()) return;
    // Copied now, because the reload further down replaces the rows it is read from.
    const std::string seq = cdsExclusoes->FieldByName("NRSEQAUDITEXC").AsString();
    const QString question =
        QStringLiteral("Desfazer a exclusão da renegociação de %1 de %2? Ela volta ao histórico como era, com as contas "
                       "que gerou, e as contas que substituía voltam a renegociadas.")
            .arg(QString::fromStdString(cdsExclusoes->FieldByName("NMRAZSOCCLIE").AsString()),
                 QString::fromStdString(cdsExclusoes->FieldByName("DTHISTRENEGOFIN").AsDateTime().ToString()));
    // Nothing has been sent at this point, so declining leaves everything unchanged.
    if (!CurrentInteraction().Confirm(question)) return;
    rtl::Variant result;
    korvane::ActiveShowAvi(Application().MainForm(), 6);
    try {
        // The key makes a resend after a lost answer safe: the server
        // answers it with the first outcome and restores nothing twice.
        result = contract::Call<contract::DesfazExclusao>(screen_.netRenegociacao->AppServer(), seq,
                                                          screen_.medCdEmpresa->Text().toStdString(),
                                                          net::NewIdempotencyKey());
    } catch (...) {
        // On an exception the method ends here: desfez_ keeps its value and the list is not
        // reloaded.
        korvane::DeactiveShowAvi();
        throw;
    }
    korvane::DeactiveShowAvi();
    const net::ServerResult answer = net::ParseServerResult(result);
    // Once true it stays true, so an undo that worked is still reported when a later one in the
    // same window is refused.
    desfez_ = desfez_ || answer.ok;
    // A refusal says why; then, as after an undo, the list says what the
    // database holds now, on the same deletion.
    if (!answer.ok) korvane::CheckResultServ(result, false, 0);
    btnConsultarClick(btnConsultar);
    // Goes back by key and not by row number, since the reload may have changed the number or
    // order of the rows.
    VoltaPara(seq);
    dbgExclusoes->SetFocus();
}

// The first query runs as the window appears, with the period set in the constructor.
void TfrmExclusoes::FormActivate(QObject*) { btnConsultarClick(btnConsultar); }

// Copies out the accounts of one deletion and one kind, S for the replaced and G for the generated
// ones, in the layout of the account sets. If either column used for filtering is missing, the
// result is an empty table with the right fields, so callers can still load or export it.
db::RowTable TfrmExclusoes::AccountsOf(const std::string& seq, const char* kind) const {
    const std::vector<db::FieldDef>& fields = contract::Fields<contract::Accounts>();
    db::RowTable out(fields);
    const int cSeq = accounts_.FieldIndex("NRSEQAUDITEXC"), cKind = accounts_.FieldIndex("IDTIPOCONTA");
    if (cSeq < 0 || cKind < 0) return out;
    for (std::size_t r = 0; r < accounts_.RowCount(); ++r) {
        if (accounts_.Text(r, std::size_t(cSeq)) != seq || accounts_.Text(r, std::size_t(cKind)) != kind) continue;
        const std::size_t at = out.AppendRow();
        for (std::size_t f = 0; f < fields.size(); ++f) {
            // Matched by name, because the columns in accounts_ need not stand in the same order.
            // A field the packet lacks keeps the value AppendRow gave it.
            const int c = accounts_.FieldIndex(fields[f].name);
            if (c >= 0) out.SetValue(at, f, accounts_.Value(r, std::size_t(c)));
        }
    }
    return out;
}

// SetData takes a packet, so the filtered rows are encoded again before loading. Both grids and
// the undo button are renewed together and so describe the same deletion.
void TfrmExclusoes::cdsExclusoesAfterScroll(db::TDataSet&) {
    const std::string seq = cdsExclusoes->FieldByName("NRSEQAUDITEXC").AsString();
    cdsSubstituidas->SetData(db::EncodePacket(AccountsOf(seq, "S")));
    cdsGeradas->SetData(db::EncodePacket(AccountsOf(seq, "G")));
    HabilitaDesfazer();
}

// Reads the table directly and does not move the cursor, so the selected row stays put while the
// whole list is exported. Each item needs eight values in the order of the eight columns declared
// here.
TExportBook TfrmExclusoes::ExportContent() const {
    TExportBook book;
    book.mainSheet = QStringLiteral("Exclusões");
    book.mainKindName = QStringLiteral("Exclusão");
    book.mainColumns = {
        {QStringLiteral("Excluída em"), TExportKind::DateTime},
        {QStringLiteral("Cliente"), TExportKind::Text},
        {QStringLiteral("Excluída por"), TExportKind::Text},
        {QStringLiteral("Data da renegociação"), TExportKind::DateTime},
        {QStringLiteral("Descrição"), TExportKind::Text},
        {QStringLiteral("Total substituído"), TExportKind::Amount},
        {QStringLiteral("Total gerado"), TExportKind::Amount},
        {QStringLiteral("Diferença"), TExportKind::Amount},
    };
    // Before a first query the book has its headings and no items.
    if (!cdsExclusoes->Active()) return book;
    const db::RowTable& rows = cdsExclusoes->Table();
    for (std::size_t r = 0; r < rows.RowCount(); ++r) {
        TExportItem item;
        const double replaced = FloatValue(rows, r, "VRSUBSTITUIDO"), generated = FloatValue(rows, r, "VRGERADO");
        QString who = TextValue(rows, r, "NMOPERADOR").toString();
        // An operator without a name is exported by code, so the column still tells who deleted
        // it.
        if (who.isEmpty()) who = TextValue(rows, r, "CDOPERADOR").toString();
        // The difference is generated minus replaced, rounded to cents: 100.10 - 100.00 comes out
        // slightly below 0.10 in binary, times 100 rounds to 10, and dividing gives 0.10 again.
        item.values = {DateValue(rows, r, "DTAUDITEXC"), TextValue(rows, r, "NMRAZSOCCLIE"), who,
                       DateValue(rows, r, "DTHISTRENEGOFIN"), TextValue(rows, r, "DSHISTRENEGOFIN"), replaced,
                       generated, double(std::llround((generated - replaced) * 100.0)) / 100.0};
        const std::string seq = TextValue(rows, r, "NRSEQAUDITEXC").toString().toStdString();
        item.replaced = AccountRows(AccountsOf(seq, "S"));
        item.generated = AccountRows(AccountsOf(seq, "G"));
        // The item is moved because it can hold many account rows and is not used again.
        book.items.push_back(std::move(item));
    }
    return book;
}

void TfrmExclusoes::btnExportarClick(QObject*) {
    if (cdsExclusoes->IsEmpty())
        korvane::MensErro(QStringLiteral("Não há exclusões listadas para exportar; consulte um período primeiro."), true);
    // The content is passed as a function, so the book is built when SaveExport asks for it and
    // not before.
    SaveExport(this, DatedFileName(QStringLiteral("exclusoes"), screen_.medCdEmpresa->Text(), QStringLiteral(".xlsx")),
               [this] { return std::optional<TExportBook>(ExportContent()); });
}

// The unique_ptr destroys the window even if something throws while it is shown. The main screen
// reloads once, after closing, however many undos were made, and not at all if none succeeded.
void ShowDeletionHistory(TfrmRenegociacao& screen) {
    std::unique_ptr<TfrmExclusoes> dialog(vcl::CreateForm<TfrmExclusoes>(nullptr, screen));
    dialog->ShowModal();
    if (dialog->desfez_) screen.RecarregaFiltroConfirmado();
}
