#include "ListCollection.h"

#include "Cli_rec22000.h"
#include "FetchProgress.h"
#include "ServerCall.h"
#include "contract/Renegociacao.h"
#include "ger/PersonNumber.h"

namespace {

std::string KeyAt(const db::RowTable& t, std::size_t row, const char* field) {
    const int col = t.FieldIndex(field);
    return col < 0 ? std::string() : std::string(t.Text(row, std::size_t(col)));
}

}  // namespace

std::optional<TExportBook> CollectList(TfrmRenegociacao& screen) {
    TExportBook book;
    book.mainSheet = QStringLiteral("Renegociações");
    book.mainKindName = QStringLiteral("Renegociação");
    book.mainColumns = {
        {QStringLiteral("Data"), TExportKind::DateTime},
        {QStringLiteral("Cliente"), TExportKind::Text},
        {QStringLiteral("CPF/CNPJ"), TExportKind::Text},
        {QStringLiteral("Operador"), TExportKind::Text},
        {QStringLiteral("Descrição"), TExportKind::Text},
        {QStringLiteral("Total substituído"), TExportKind::Amount},
        {QStringLiteral("Total gerado"), TExportKind::Amount},
        {QStringLiteral("Diferença"), TExportKind::Amount},
    };
    const db::TDataSet& list = *screen.cdsRenegociacao;
    if (!list.Active()) return book;
    const db::RowTable& rows = list.Table();
    const int n = int(rows.RowCount());
    TFetchProgress progress(&screen, QStringLiteral("Buscando as contas das renegociações…"), n);
    for (int r = 0; r < n; ++r) {
        const auto row = std::size_t(r);
        TExportItem item;
        item.values.resize(8);
        item.values[lcData] = DateValue(rows, row, "DTHISTRENEGOFIN");
        item.values[lcCliente] = TextValue(rows, row, "NMRAZSOCCLIE");
        // In its mask, as a text: a bare number loses its leading zeros in a spreadsheet.
        item.values[lcInscricao] = ger::FormatInscricao(TextValue(rows, row, "IDTPIJURCLIE").toString(),
                                                        TextValue(rows, row, "NRINSJURCLIE").toString());
        item.values[lcOperador] = TextValue(rows, row, "NMOPERADOR");
        item.values[lcDescricao] = TextValue(rows, row, "DSHISTRENEGOFIN");

        const auto [origem, originadas] = Ask<contract::GetContasRenegociacao>(
            *screen.netRenegociacao, KeyAt(rows, row, "CDCLIENTE"), KeyAt(rows, row, "NRSEQHISTRENEGO"),
            KeyAt(rows, row, "CDFILIALNF"), KeyAt(rows, row, "NRLANCTONF"));
        double replaced = 0, generated = 0;
        item.replaced = AccountRows(db::DecodePacket(origem), &replaced);
        item.generated = AccountRows(db::DecodePacket(originadas), &generated);
        item.values[lcSubstituido] = replaced;
        item.values[lcGerado] = generated;
        item.values[lcDiferenca] = double(std::llround((generated - replaced) * 100.0)) / 100.0;
        book.items.push_back(std::move(item));
        if (!progress.Step(r + 1)) return std::nullopt;
    }
    return book;
}
