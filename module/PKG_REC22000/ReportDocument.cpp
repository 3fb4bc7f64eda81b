/*
 * Composes the statements as HTML and paints them on a paged device. Both reports open with the
 * same head and close the tags it opened; one then shows the screen's current renegotiation with
 * its two account tables, the other a line per item of a collected book. Texts from data are
 * escaped before they enter the markup, and amounts pass through one format. Rendering knows
 * nothing of the content, so the same HTML serves PDF and printer.
 */
#include "ReportDocument.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QTextDocument>

#include "Cli_rec22000.h"
#include "Cli_rec22001.h"
#include "ListCollection.h"
#include "Totals.h"

namespace {

// Keeps data from being read as markup: a name such as "A < B" becomes "A &lt; B" and prints as
// typed. The second overload takes the std::string values that fields and dates give.
QString Esc(const QString& text) { return text.toHtmlEscaped(); }
QString Esc(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }
QString Amount(double value) { return db::FormatFloat(QStringLiteral("#,##0.00"), value); }
// Drops the time of day, so 45292.75 prints as the date alone; When keeps the time.
QString Day(double days) { return QString::fromStdString(rtl::TDateTime(days).DateOnly().ToString()); }
QString When(double days) { return QString::fromStdString(rtl::TDateTime(days).ToString()); }

// QTextDocument reads this style and supports only a subset of HTML and CSS, so a rule that works
// in a browser may have no effect here.
const char* const kStyle =
    "<style>"
    "body { font-family: 'DejaVu Sans', sans-serif; font-size: 8pt; }"
    "h1 { font-size: 14pt; margin-bottom: 2px; }"
    "h2 { font-size: 9pt; margin-top: 12px; margin-bottom: 4px; }"
    "table.dados { border-collapse: collapse; }"
    "table.dados th { background-color: #e8e8e8; text-align: left; padding: 2px 6px; }"
    "table.dados td { padding: 2px 6px; border-bottom: 1px solid #cccccc; }"
    "td.valor, th.valor { text-align: right; white-space: nowrap; }"
    "tr.total td { font-weight: bold; border-top: 1px solid #000000; }"
    "</style>";

QString Company(TfrmRenegociacao& screen) {
    return QStringLiteral("%1 - %2").arg(Esc(screen.medCdEmpresa->Text()), Esc(screen.edtNmEmpresa->Text()));
}

// Leaves body and html open for the caller to close. The subtitle goes in unescaped, so it must be
// ready markup; the callers pass fixed texts.
QString Head(TfrmRenegociacao& screen, const QString& subtitle) {
    QString html = QStringLiteral("<html><head>") + QString::fromUtf8(kStyle) + QStringLiteral("</head><body>");
    html += QStringLiteral("<h1>Extrato de renegociação</h1><p>%1</p>").arg(subtitle);
    html += QStringLiteral("<p><b>Empresa:</b> %1").arg(Company(screen));
    // The period comes from the filter form, and the line is left out when that form does not
    // exist.
    if (frmFiltroRenego)
        html += QStringLiteral(" &nbsp; <b>Período:</b> %1 a %2")
                    .arg(Esc(frmFiltroRenego->depPeriodoIni->GetDate().ToString()),
                         Esc(frmFiltroRenego->depPeriodoFin->GetDate().ToString()));
    html += QStringLiteral("<br><b>Emitido em:</b> %1</p>").arg(Esc(rtl::Now().ToString()));
    return html;
}

// The total is a parameter, so the caller can use the same figure in the table and in its summary.
QString AccountTable(const QString& title, const db::TDataSet& accounts, double total) {
    QString html = QStringLiteral("<h2>%1</h2><table class='dados' width='100%'><tr><th>Vencimento</th>"
                                  "<th>Conta</th><th>Parc.</th><th>Descrição</th><th align='right' class='valor'>Valor</th></tr>")
                       .arg(Esc(title));
    const db::RowTable& t = accounts.Table();
    const std::vector<TExportValues> rows = AccountRows(t);
    // The cells are read by position: due date, account, instalment, description, amount. Changing
    // the order of AccountColumns therefore means changing this row and the titles above. A null
    // date or amount prints as an empty cell.
    for (const TExportValues& v : rows)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td class='valor'>%5</td></tr>")
                    .arg(v[0].isNull() ? QString() : Day(v[0].toDouble()), Esc(v[1].toString()),
                         Esc(v[2].toString()), Esc(v[3].toString()),
                         v[4].isNull() ? QString() : Amount(v[4].toDouble()));
    // An empty table says so in one row that spans the five columns, and the total row still
    // follows.
    if (rows.empty()) html += QStringLiteral("<tr><td colspan='5'>Nenhuma conta.</td></tr>");
    html += QStringLiteral("<tr class='total'><td colspan='4'>Total</td><td class='valor'>%1</td></tr></table>")
                .arg(Amount(total));
    return html;
}

}  // namespace

// Works on the current record and the two account datasets the screen holds, so the screen must be
// on the wanted renegotiation with its accounts loaded.
QString CurrentRenegotiationReport(TfrmRenegociacao& screen) {
    QString html = Head(screen, QStringLiteral("Renegociação atual"));
    // The values go into one arg call, which replaces all markers in a single pass; a "%1" inside
    // a description is thus printed and not filled in.
    html += QStringLiteral("<table>"
                           "<tr><td><b>Cliente:</b></td><td>%1</td></tr>"
                           "<tr><td><b>Inscrição:</b></td><td>%2</td></tr>"
                           "<tr><td><b>Data:</b></td><td>%3</td></tr>"
                           "<tr><td><b>Operador:</b></td><td>%4</td></tr>"
                           "<tr><td><b>Descrição:</b></td><td>%5</td></tr></table>")
                .arg(Esc(screen.cdsRenegociacaoNMRAZSOCCLIE->AsString()),
                     Esc(screen.cdsRenegociacaoNRINSJURCLIE->AsString()),
                     Esc(screen.cdsRenegociacaoDTHISTRENEGOFIN->DisplayText()),
                     Esc(screen.cdsRenegociacaoNMOPERADOR->AsString()),
                     Esc(screen.cdsRenegociacaoDSHISTRENEGOFIN->AsString()));
    const double replaced = SumOfField(*screen.cdsContaOrigem, "VRATUAREC");
    const double generated = SumOfField(*screen.cdsContasOriginadas, "VRATUAREC");
    html += AccountTable(QStringLiteral("Contas substituídas pela renegociação"), *screen.cdsContaOrigem, replaced);
    html += AccountTable(QStringLiteral("Contas geradas através da renegociação"), *screen.cdsContasOriginadas,
                         generated);
    // Rounding to cents also makes equal sums give exactly zero: 0.1 + 0.2 against 0.3 leaves a
    // tiny residue that becomes 0. DifferenceMeaning gets this rounded value, so its text agrees
    // with the printed amount.
    const double difference = double(std::llround((generated - replaced) * 100.0)) / 100.0;
    // Markers follow the order of the arguments, not of the text: %4, the meaning, stands in the
    // label before %3, the amount.
    html += QStringLiteral("<h2>Resumo</h2><table class='dados'>"
                           "<tr><td>Total substituído</td><td class='valor'>%1</td></tr>"
                           "<tr><td>Total gerado</td><td class='valor'>%2</td></tr>"
                           "<tr class='total'><td>Diferença (gerado − substituído): %4</td>"
                           "<td class='valor'>%3</td></tr></table>")
                .arg(Amount(replaced), Amount(generated), Amount(difference), DifferenceMeaning(difference));
    return html + QStringLiteral("</body></html>");
}

QString ListReport(TfrmRenegociacao& screen, const TExportBook& list) {
    QString html = Head(screen, QStringLiteral("Lista de renegociações"));
    // The widths add up to 100%, so widening one column takes from the others. The book's
    // Inscrição is not among the columns here.
    html += QStringLiteral("<table class='dados' width='100%'><tr><th width='12%'>Data</th>"
                           "<th width='20%'>Cliente</th><th width='15%'>Operador</th><th width='26%'>Descrição</th>"
                           "<th align='right' class='valor' width='9%'>Substituído</th><th align='right' class='valor' width='9%'>Gerado</th>"
                           "<th align='right' class='valor' width='9%'>Diferença</th></tr>");
    // Totals are kept in whole cents so that rounding errors do not build up over a long list:
    // 100.10 and 50.20 add up as 10010 + 5020 = 15030, printed as 150.30.
    long long replaced = 0, generated = 0;
    for (const TExportItem& item : list.items) {
        const auto& v = item.values;
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td class='valor'>%5</td>"
                               "<td class='valor'>%6</td><td class='valor'>%7</td></tr>")
                    .arg(v[lcData].isNull() ? QString() : When(v[lcData].toDouble()), Esc(v[lcCliente].toString()),
                         Esc(v[lcOperador].toString()), Esc(v[lcDescricao].toString()),
                         Amount(v[lcSubstituido].toDouble()), Amount(v[lcGerado].toDouble()),
                         Amount(v[lcDiferenca].toDouble()));
        replaced += std::llround(v[lcSubstituido].toDouble() * 100.0);
        generated += std::llround(v[lcGerado].toDouble() * 100.0);
    }
    // The total difference is taken from the two cent totals and not from the row differences, so
    // the three figures of this line always agree. An empty list still gets this line, with zeros.
    html += QStringLiteral("<tr class='total'><td colspan='4'>Total de %1 renegociação(ões)</td>"
                           "<td class='valor'>%2</td><td class='valor'>%3</td><td class='valor'>%4</td></tr></table>")
                .arg(QLocale().toString(qlonglong(list.items.size())), Amount(double(replaced) / 100.0),
                     Amount(double(generated) / 100.0), Amount(double(generated - replaced) / 100.0));
    return html + QStringLiteral("</body></html>");
}

// The layout must be set before printing, because the document is given no page size and is laid
// out for the device's page. Device margins are zero so that they do not add to those of the
// document.
void RenderReport(const QString& html, QPagedPaintDevice& device, bool landscape) {
    // The document keeps margins of its own around the text.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                                     QPageLayout::Millimeter));
    QTextDocument document;
    document.setHtml(html);
    document.print(&device);
}
