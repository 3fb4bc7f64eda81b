#include "ScreenLayout.h"

#include "Cli_rec22000.h"
#include "ger/AmountText.h"

using vcl::TDBGrid;

QString AccountStatusText(const QString& code) {
    if (code == QLatin1String("A")) return QStringLiteral("Aberta");
    if (code == QLatin1String("B")) return QStringLiteral("Baixada");
    if (code == QLatin1String("R")) return QStringLiteral("Renegociada");
    return code;
}

TRenegociacaoLayout::TRenegociacaoLayout(TfrmRenegociacao& screen) : QObject(&screen), screen_(screen) {
    setObjectName(QStringLiteral("layout"));
    // The same strip as the generated accounts' caption, first on the page.
    panContaOrigem = new vcl::TPanel(screen.scbFormulario, QStringLiteral("panContaOrigem"));
    panContaOrigem->SetCaption({});
    panContaOrigem->SetHeight(screen.Panel2->Height());
    panContaOrigem->SetBevelOuter(vcl::bvLowered);
    panContaOrigem->SetBorderWidth(4);
    lblContaOrigem = new vcl::TLabel(panContaOrigem, QStringLiteral("lblContaOrigem"),
                                     QStringLiteral("Conta(s) substituída(s) pela renegociação"));
    lblContaOrigem->SetBold(true);
    lblContaOrigem->SetAlign(vcl::alBottom);
    panContaOrigem->lower();
    panContaOrigem->SetAlign(vcl::alTop);

    DefineListColumns();
    DefineAccountColumns();
    StretchDescriptions();
}

void TRenegociacaoLayout::DefineListColumns() {
    TDBGrid& list = *screen_.dbgPadrao;
    for (const char* amount : {"VRSUBSTITUIDO", "VRGERADO", "VRDIFERENCA"}) list.AddColumn(QString::fromLatin1(amount), {}, 96);
    list.AddColumn(QStringLiteral("NRINSJURCLIE"), QStringLiteral("CPF/CNPJ"), 136);
    // The number in its person type's mask, as the filter's client list shows it.
    screen_.cdsRenegociacaoNRINSJURCLIE->OnGetText = [this](db::TField& field, QString& text, bool) {
        text = ger::FormatInscricao(QString::fromStdString(screen_.cdsRenegociacaoIDTPIJURCLIE->AsString()),
                                    QString::fromStdString(field.AsString()));
    };
}

void TRenegociacaoLayout::DefineAccountColumns() {
    TDBGrid& generated = *screen_.dgbContaOriginada;
    // What refuses a deletion: a settled account, an account on a bank slip.
    generated.AddColumn(QStringLiteral("IDSTATREC"), QStringLiteral("Situação"), 84);
    generated.AddColumn(QStringLiteral("NRLANBOLREC"), QStringLiteral("Boleto"), 96);
    screen_.cdsContasOriginadasIDSTATREC->OnGetText = [](db::TField& field, QString& text, bool) {
        text = AccountStatusText(QString::fromStdString(field.AsString()));
    };
    screen_.cdsContasOriginadasNRLANBOLREC->OnGetText = [this](db::TField& field, QString& text, bool) {
        const QString entry = QString::fromStdString(field.AsString());
        text = entry.isEmpty() ? QString()
                               : QStringLiteral("%1/%2").arg(
                                     QString::fromStdString(screen_.cdsContasOriginadasCDFILIBOLREC->AsString()), entry);
    };
    // A generated account is its renegotiation's entry and its own sequence,
    // so the grid's own width for the field takes the whole of it.
    screen_.cdsContasOriginadasNRSEQVENREC->SetDisplayWidth(13);
    screen_.cdsContasOriginadasNRSEQVENREC->OnGetText = [this](db::TField& field, QString& text, bool) {
        text = QStringLiteral("%1/%2-%3").arg(QString::fromStdString(screen_.cdsRenegociacaoCDFILIALNF->AsString()),
                                              QString::fromStdString(screen_.cdsRenegociacaoNRLANCTONF->AsString()),
                                              QString::fromStdString(field.AsString()));
    };
}

void TRenegociacaoLayout::StretchDescriptions() {
    // What the window has grown beyond its design, as far as the grid has
    // room left beside its columns: at the designed size every width is as
    // defined, and the columns after the description come into view first.
    for (TDBGrid* grid : {screen_.dbgPadrao, screen_.dbgContaOrigem, screen_.dgbContaOriginada}) {
        grid->SetStretchColumn(3, [this, grid] {
            int used = 0;
            for (int c = 0; c < grid->VisibleColumnCount(); ++c) used += grid->columnWidth(c);
            return std::min(grid->viewport()->width() - used, screen_.width() - TfrmRenegociacao::kDesignedWidth);
        });
    }
}
