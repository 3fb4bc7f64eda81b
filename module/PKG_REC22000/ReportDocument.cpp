/*
 * Builds the HTML of the two statements and the page setup they share. Both start from Head, which
 * writes the title, the company and the period. CurrentRenegotiationReport then adds the current
 * record and its two account tables from the screen's datasets, while ListReport adds the chart
 * and one row per item of a collected book. StatementPages wraps the finished HTML for printing or
 * for the PDF. The functions that take the screen read its controls and datasets, so they belong
 * on the UI thread.
 */
#include "ReportDocument.h"

#include <QLocale>
#include <cmath>
#include <utility>

#include "Cli_rec22000.h"
#include "Cli_rec22001.h"
#include "ListCollection.h"
#include "PeriodChart.h"
#include "Totals.h"
#include "ger/AmountText.h"
#include "ger/DateText.h"
#include "qr/ReportBody.h"

namespace {

using ger::FormatAmount;

qr::TReportBody Head(TfrmRenegociacao& screen, const QString& subtitle) {
    qr::TReportBody body;
    body.AddTitle(QStringLiteral("Extrato de renegociação")).AddParagraph(subtitle);
    qr::TFieldLines fields;
    fields.Add(QStringLiteral("Empresa:"),
               QStringLiteral("%1 - %2").arg(screen.medCdEmpresa->Text(), screen.edtNmEmpresa->Text()));
    // The period comes from the filter window's date fields, and the line is left out while that
    // window does not exist.
    if (frmFiltroRenego)
        fields.Add(QStringLiteral("Período:"), QStringLiteral("%1 a %2").arg(
                                                   QString::fromStdString(frmFiltroRenego->depPeriodoIni->GetDate().ToString()),
                                                   QString::fromStdString(frmFiltroRenego->depPeriodoFin->GetDate().ToString())));
    fields.NewLine().Add(QStringLiteral("Emitido em:"), QString::fromStdString(rtl::Now().ToString()));
    body.AddFields(fields);
    return body;
}

// The caller passes `total` in, so the table ends with the same figure that the summary uses.
void AddAccounts(qr::TReportBody& body, const QString& title, const db::TDataSet& accounts, double total) {
    qr::TReportTable table({{QStringLiteral("Vencimento")},
                            {QStringLiteral("Conta")},
                            {QStringLiteral("Parc.")},
                            {QStringLiteral("Descrição")},
                            {QStringLiteral("Valor"), qr::TAlign::Right}});
    table.SetFullWidth(true);
    table.SetRepeatTitles(true);
    const std::vector<TExportValues> rows = AccountRows(accounts.Table());
    // The values are used by position: due date, account, instalment, description, amount. A null
    // date or amount prints as an empty cell, not as a zero.
    for (const TExportValues& v : rows)
        table.AddRow({v[0].isNull() ? QString() : ger::FormatDate(v[0].toDouble()), v[1].toString(), v[2].toString(),
                      v[3].toString(), v[4].isNull() ? QString() : FormatAmount(v[4].toDouble())});
    // An empty table gets this note and still ends with its total row.
    if (rows.empty()) table.AddNote(QStringLiteral("Nenhuma conta."));
    table.AddTotal(QStringLiteral("Total"), {FormatAmount(total)});
    body.AddSection(title).AddTable(table);
}

}  // namespace

QString CurrentRenegotiationReport(TfrmRenegociacao& screen) {
    qr::TReportBody body = Head(screen, QStringLiteral("Renegociação atual"));
    body.AddFieldColumn({{QStringLiteral("Cliente:"), QString::fromStdString(screen.cdsRenegociacaoNMRAZSOCCLIE->AsString())},
                         {QStringLiteral("CPF/CNPJ:"), screen.cdsRenegociacaoNRINSJURCLIE->DisplayText()},
                         {QStringLiteral("Data:"), screen.cdsRenegociacaoDTHISTRENEGOFIN->DisplayText()},
                         {QStringLiteral("Operador:"), QString::fromStdString(screen.cdsRenegociacaoNMOPERADOR->AsString())},
                         {QStringLiteral("Descrição:"),
                          QString::fromStdString(screen.cdsRenegociacaoDSHISTRENEGOFIN->AsString())}});
    // Each sum is taken once and serves its account table, the summary and the difference, so the
    // three agree.
    const double replaced = SumOfField(*screen.cdsContaOrigem, "VRATUAREC");
    const double generated = SumOfField(*screen.cdsContasOriginadas, "VRATUAREC");
    AddAccounts(body, QStringLiteral("Contas substituídas pela renegociação"), *screen.cdsContaOrigem, replaced);
    AddAccounts(body, QStringLiteral("Contas geradas através da renegociação"), *screen.cdsContasOriginadas, generated);
    // Rounding to cents removes what binary subtraction leaves behind: 0.30 - 0.10 gives slightly
    // less than 0.20, which becomes 20 cents and then 0.20. Equal totals thus give exactly zero to
    // DifferenceMeaning.
    const double difference = double(std::llround((generated - replaced) * 100.0)) / 100.0;
    // Two columns without titles, the figures aligned to the right.
    qr::TReportTable summary({{}, {QString(), qr::TAlign::Right}});
    summary.AddRow({QStringLiteral("Total substituído"), FormatAmount(replaced)});
    summary.AddRow({QStringLiteral("Total gerado"), FormatAmount(generated)});
    summary.AddTotal(QStringLiteral("Diferença (gerado − substituído): %1").arg(DifferenceMeaning(difference)),
                     {FormatAmount(difference)});
    return body.AddSection(QStringLiteral("Resumo")).AddTable(summary).Html();
}

QString ListReport(TfrmRenegociacao& screen, const TExportBook& list) {
    qr::TReportBody body = Head(screen, QStringLiteral("Lista de renegociações"));
    // The period at a glance first, as the chart window shows it.
    body.AddImage(PeriodChartImage(MonthlyTotals(*screen.cdsRenegociacao), QSize(1000, 420)), 900);
    // Moving the body selects the other overload, which takes no screen and can add the table to
    // any heading it is given.
    return ListReport(std::move(body), list);
}

QString ListReport(qr::TReportBody body, const TExportBook& list) {
    // The widths add up to 100, and the columns stand in the order in which AddRow fills them
    // below. The book's lcInscricao column is not printed.
    qr::TReportTable table({{QStringLiteral("Data"), qr::TAlign::Left, 12},
                            {QStringLiteral("Cliente"), qr::TAlign::Left, 20},
                            {QStringLiteral("Operador"), qr::TAlign::Left, 15},
                            {QStringLiteral("Descrição"), qr::TAlign::Left, 26},
                            {QStringLiteral("Substituído"), qr::TAlign::Right, 9},
                            {QStringLiteral("Gerado"), qr::TAlign::Right, 9},
                            {QStringLiteral("Diferença"), qr::TAlign::Right, 9}});
    table.SetFullWidth(true);
    table.SetRepeatTitles(true);
    // Totals are kept in cents, each row rounded before it is added, so they equal the sum of
    // amounts at two decimals: 10.25 and 0.10 add as 1025 and 10.
    long long replaced = 0, generated = 0;
    for (const TExportItem& item : list.items) {
        const auto& v = item.values;
        // The cells are picked by TListColumn, so a change of order in that enum must be matched
        // by whatever fills the book. A null date prints as an empty cell.
        table.AddRow({v[lcData].isNull() ? QString() : ger::FormatDateTime(v[lcData].toDouble()),
                      v[lcCliente].toString(), v[lcOperador].toString(), v[lcDescricao].toString(),
                      FormatAmount(v[lcSubstituido].toDouble()), FormatAmount(v[lcGerado].toDouble()),
                      FormatAmount(v[lcDiferenca].toDouble())});
        replaced += std::llround(v[lcSubstituido].toDouble() * 100.0);
        generated += std::llround(v[lcGerado].toDouble() * 100.0);
    }
    // The last figure is the difference of the two sums, not a third running total: 162050 cents
    // generated less 150000 replaced gives 12050, or 120.50.
    table.AddTotal(QStringLiteral("Total de %1 renegociação(ões)").arg(QLocale().toString(qlonglong(list.items.size()))),
                   {FormatAmount(double(replaced) / 100.0), FormatAmount(double(generated) / 100.0),
                    FormatAmount(double(generated - replaced) / 100.0)});
    return body.AddTable(table).Html();
}

// Callers pass whether the whole list is printed as `landscape`, for both the PDF and the printer,
// so a statement has the same layout either way.
qr::TReport StatementPages(const QString& html, bool landscape) {
    qr::TReport report;
    report.html = html;
    report.page.orientation = landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    report.bands.footer = QString::fromUtf8(qr::kPaginaNDeM);
    return report;
}
