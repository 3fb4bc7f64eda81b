#pragma once
// The renegotiation history screen: window, handlers, factory and entry point.
#include "host/Framework.h"

class TRenegociacaoTotals;
class TRenegociacaoComandos;
class TRenegociacaoLayout;

class TfrmRenegociacao : public frm::TfrmPadrao {
    Q_OBJECT
public:
    explicit TfrmRenegociacao(QWidget* parent = nullptr);
    // The window's width as designed; a wider window gives the rest to the descriptions.
    static constexpr int kDesignedWidth = 897;

    // --- window (replacing the base's handlers of the same name) ---------
    void FormCreate(QObject* sender) override;
    void FormClose(QObject* sender, vcl::TCloseAction& action) override;
    void dtsPadraoStateChange(QObject* sender) override;
    void netRenegociacaoBeforeConnect(net::TNetConnection& sender);

    // --- company selection -------------------------------------------------
    void medCdEmpresaChange(QObject* sender);
    void btnEmpresaBeforePesq(QObject* sender, bool& proceed);
    void btnEmpresaAfterPesq(QObject* sender);
    void panEmpresaExit(QObject* sender);
    void Vd_Empresa();

    // --- command states ------------------------------------------------------
    void Habilita();
    void panEmpresaEnter(QObject* sender);
    void pgcPadraoChange(QObject* sender) override;

    // --- loading ---------------------------------------------------------------
    void sbtVerificarClick(QObject* sender) override;
    void cdsRenegociacaoAfterScroll(db::TDataSet& dataSet);
    void sbtFiltroClick(QObject* sender);

    // --- deleting --------------------------------------------------------------
    void sbtExcluirClick(QObject* sender) override;
    void Vd_Originados();
    void cdsRenegociacaoAfterDelete(db::TDataSet& dataSet);
    // Loads the list again with the filter last confirmed in the dialog.
    void RecarregaFiltroConfirmado();

    // --- components this screen adds ---------------------------------------
    korvane::TButtonFlat* sbtFiltro;
    vcl::TMenuItem* mnuFiltro;
    vcl::TMenuItem* N1;

    vcl::TPanel* panEmpresa;
    vcl::TLabel* lblEmpresa;
    vcl::TMaskEdit* medCdEmpresa;
    korvane::TBtnPesquisa* btnEmpresa;
    vcl::TEdit* edtNmEmpresa;

    vcl::TDBGrid* dbgContaOrigem;
    vcl::TPanel* Panel2;
    vcl::TLabel* Label3;
    vcl::TDBGrid* dgbContaOriginada;

    net::TNetConnection* netRenegociacao;

    db::TClientDataSet* cdsRenegociacao;
    db::TDateTimeField* cdsRenegociacaoDTHISTRENEGOFIN;
    db::TStringField* cdsRenegociacaoNRINSJURCLIE;
    db::TStringField* cdsRenegociacaoNMRAZSOCCLIE;
    db::TStringField* cdsRenegociacaoNMOPERADOR;
    db::TStringField* cdsRenegociacaoDSHISTRENEGOFIN;
    db::TStringField* cdsRenegociacaoIDTPIJURCLIE;
    db::TStringField* cdsRenegociacaoCDCLIENTE;
    db::TStringField* cdsRenegociacaoNRSEQHISTRENEGO;
    db::TStringField* cdsRenegociacaoCDFILIALNF;
    db::TStringField* cdsRenegociacaoNRLANCTONF;
    db::TFloatField* cdsRenegociacaoVRSUBSTITUIDO;  // beyond the definition
    db::TFloatField* cdsRenegociacaoVRGERADO;
    db::TFloatField* cdsRenegociacaoVRDIFERENCA;

    db::TClientDataSet* cdsContaOrigem;
    db::TDateTimeField* cdsContaOrigemDTATUAVENREC;
    db::TStringField* cdsContaOrigemNRSEQVENREC;
    db::TStringField* cdsContaOrigemNRPARCELAREC;
    db::TStringField* cdsContaOrigemDSCONTAREC;
    db::TFloatField* cdsContaOrigemVRATUAREC;
    db::TDataSource* dtsContaOrigem;

    db::TClientDataSet* cdsContasOriginadas;
    db::TDateTimeField* cdsContasOriginadasDTATUAVENREC;
    db::TStringField* cdsContasOriginadasNRSEQVENREC;
    db::TStringField* cdsContasOriginadasNRPARCELAREC;
    db::TStringField* cdsContasOriginadasDSCONTAREC;
    db::TFloatField* cdsContasOriginadasVRATUAREC;
    db::TStringField* cdsContasOriginadasIDSTATREC;
    db::TStringField* cdsContasOriginadasNRLANBOLREC;
    db::TStringField* cdsContasOriginadasCDFILIBOLREC;
    db::TDataSource* dtsContasOriginadas;

    db::TClientDataSet* cdsBolAss;
    db::TFloatField* cdsBolAssQTD;
    db::TDataSource* dtsBolAss;

    db::TClientDataSet* cdsOriginadasBaixadas;
    db::TStringField* cdsOriginadasBaixadasNRSEQVENREC;
    db::TDataSource* dtsOriginadasBaixadas;

    sql::TADOIBQuery* qryEmpresa;
    sql::TADOIBStringField* qryEmpresaCDEMPRESA;
    sql::TADOIBStringField* qryEmpresaNMEMPRESA;
    db::TDataSource* dtsEmpresa;

    // --- beyond the definition: columns, totals, sorting, export, report ----
    TRenegociacaoLayout* layout = nullptr;
    TRenegociacaoTotals* totais = nullptr;
    TRenegociacaoComandos* comandos = nullptr;

private:
    // The component tree, settings and event bindings of the window.
    void DefineComponents();
    void DefineDataSets();
    void DefineCompanyPanel();
    void DefineToolbarAndMenu();
    void DefineAccountGrids();
    void BindEvents();
    void DefineExtras();
    // Switches the busy indication off when a guarded step fails.
    template <class Steps>
    void WithBusyIndication(Steps&& steps);
};

// The screen, once created; read only while boIdCriado is true.
extern TfrmRenegociacao* frmRenegociacao;
// Whether a history screen exists.
extern bool boIdCriado;

// Creates the screen when none exists, shows it and restores it.
void CriaRenegocicao();

namespace Cli_rec22000 {
void Initialization();
void Finalization();
}  // namespace Cli_rec22000

// The host's entry point.
REC_MODULE_EXPORT void IniProc();
