#pragma once
// The window of "Relatório…": which statement (the current renegotiation
// or the whole list) and what to do with it (save as PDF or print).
#include "host/Framework.h"

class TfrmRelatorio : public vcl::TForm {
    Q_OBJECT
public:
    enum class Destino { Nenhum, Pdf, Impressora };

    TfrmRelatorio();
    bool ListaInteira() const { return rbtLista->Checked(); }
    Destino Escolha() const { return escolha_; }

    vcl::TGroupBox* grbConteudo;
    vcl::TRadioButton* rbtAtual;
    vcl::TRadioButton* rbtLista;
    vcl::TButton* btnPdf;
    vcl::TButton* btnImprimir;
    vcl::TButton* btnCancelar;

private:
    void Choose(Destino destino);
    Destino escolha_ = Destino::Nenhum;
};
