/*
 * Lays out a small form with two choices of content and three buttons. Each button goes through
 * Choose, which records the destination and sets the modal result that ends the form. The content
 * choice is not copied anywhere: ListaInteira reads the radio button itself, so the caller must
 * ask while the form still exists.
 */
#include "ReportDialog.h"

#include "frm/Help.h"

TfrmRelatorio::TfrmRelatorio() : vcl::TForm(nullptr, QStringLiteral("frmRelatorio")) {
    SetCaption(QStringLiteral("Extrato de renegociação"));
    SetClientSize(360, 132);
    grbConteudo = new vcl::TGroupBox(this, QStringLiteral("grbConteudo"));
    grbConteudo->setTitle(QStringLiteral("Conteúdo"));
    grbConteudo->SetBounds(8, 6, 344, 76);
    rbtAtual = new vcl::TRadioButton(grbConteudo, QStringLiteral("rbtAtual"), QStringLiteral("Renegociação &atual"));
    rbtAtual->SetBounds(12, 22, 320, 20);
    rbtAtual->SetChecked(true);
    rbtLista = new vcl::TRadioButton(grbConteudo, QStringLiteral("rbtLista"),
                                     QStringLiteral("&Lista inteira (uma linha por renegociação)"));
    rbtLista->SetBounds(12, 46, 320, 20);

    btnPdf = new vcl::TButton(this, QStringLiteral("btnPdf"), QStringLiteral("Salvar &PDF…"));
    btnPdf->SetBounds(8, 96, 110, 26);
    btnImprimir = new vcl::TButton(this, QStringLiteral("btnImprimir"), QStringLiteral("&Imprimir…"));
    btnImprimir->SetBounds(125, 96, 110, 26);
    btnCancelar = new vcl::TButton(this, QStringLiteral("btnCancelar"), QStringLiteral("Cancelar"));
    btnCancelar->SetBounds(242, 96, 110, 26);
    btnPdf->setDefault(true);
    btnPdf->OnClick = [this](QObject*) { Choose(Destino::Pdf); };
    btnImprimir->OnClick = [this](QObject*) { Choose(Destino::Impressora); };
    btnCancelar->OnClick = [this](QObject*) { Choose(Destino::Nenhum); };
    SetActiveControl(rbtAtual);
    frm::BindHelpKey(this, [] { return QStringLiteral("REC22000-relatorio"); });
}

// The destination is stored before the modal result is set, so it is ready when ShowModal returns.
// Nenhum gives mrCancel, Pdf and Impressora give mrOk. A form closed without any button keeps the
// initial Nenhum.
void TfrmRelatorio::Choose(Destino destino) {
    escolha_ = destino;
    SetModalResult(destino == Destino::Nenhum ? vcl::mrCancel : vcl::mrOk);
}
