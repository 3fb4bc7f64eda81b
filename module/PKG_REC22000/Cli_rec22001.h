#pragma once
// The renegotiation filter dialog: window, records, handlers, factory and its
// module-wide state.
#include <string>

#include "host/Framework.h"

// The client part of a filter.
struct TCliente {
    bool Todos = true;  // all clients; false: only those in Lista
    std::string Lista;  // the picked client codes, as the list picker returns them
};

// A confirmed filter.
struct TFILTRO {
    TCliente Cliente;
    rtl::TDateTime PeriodoIni;
    rtl::TDateTime PeriodoFin;
};

class TfrmFiltroRenego : public frm::TfrmFiltroPadrao {
    Q_OBJECT
public:
    explicit TfrmFiltroRenego(QWidget* parent = nullptr);
    ~TfrmFiltroRenego() override;

    // --- window (replacing the base's handlers of the same name) -------------
    void FormCreate(QObject* sender) override;
    void FormActivate(QObject* sender) override;
    void FormClose(QObject* sender, vcl::TCloseAction& action) override;
    void depPeriodoIniExit(QObject* sender);
    void depPeriodoFinExit(QObject* sender);
    void btfSaveOpcClick(QObject* sender) override;
    void btfLoadOpcClick(QObject* sender) override;
    void qryClienteNRINSJURCLIEGetText(db::TField& sender, QString& text, bool displayText);

    // --- validation and confirmation ---------------------------------------------
    void rbtCliTodosClick(QObject* sender);
    void btnPesqClieClick(QObject* sender);
    void sbtConfirmaClick(QObject* sender) override;
    void Vd_Perido();
    void Vd_Cliente();

    // --- state ------------------------------------------------------------------
    TFILTRO Filtro;
    std::string stClientes;  // the working client list

    // --- components this dialog adds ------------------------------------------
    vcl::TGroupBox* grbPeriodoRenego;
    vcl::TLabel* Label1;
    korvane::TDateEditPlus* depPeriodoIni;
    vcl::TLabel* Label2;
    korvane::TDateEditPlus* depPeriodoFin;
    vcl::TGroupBox* grbCliente;
    vcl::TRadioButton* rbtCliTodos;
    vcl::TRadioButton* rbtClieLista;
    korvane::TBtnPesquisa* btnPesqClie;

    sql::TADOIBQuery* qryCliente;
    sql::TADOIBStringField* qryClienteIDTPIJURCLIE;
    sql::TADOIBStringField* qryClienteNRINSJURCLIE;
    sql::TADOIBStringField* qryClienteNMFANTCLIE;
    sql::TADOIBStringField* qryClienteNMRAZSOCCLIE;
    sql::TADOIBStringField* qryClienteCDCLIENTE;
    db::TDataSource* dtsCliente;

private:
    void DefineComponents();
    void ShowMessage(const char* key);
};

// The dialog, once created; it lives as long as the module.
extern TfrmFiltroRenego* frmFiltroRenego;
// The company code last handed to the dialog.
extern std::string stEmpresa;

// Creates the dialog on first use, hands it the company and shows it modally.
void CriaFiltroRenego(std::string empresa);

namespace Cli_rec22001 {
void Initialization();
void Finalization();
}  // namespace Cli_rec22001
