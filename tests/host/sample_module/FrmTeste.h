#pragma once
#include "db/DataSet.h"
#include "frm/FrmPadrao.h"

// The sample screen: a maintenance screen listing the companies read through
// the host's shared database connection.
class TfrmTeste : public frm::TfrmPadrao {
    Q_OBJECT
public:
    explicit TfrmTeste(QWidget* parent = nullptr);
    ~TfrmTeste() override;

    void FormCreate(QObject* sender) override;
    void FormClose(QObject* sender, vcl::TCloseAction& action) override;

    db::TClientDataSet* cdsEmpresa;
    db::TStringField* cdsEmpresaCDEMPRESA;
    db::TStringField* cdsEmpresaNMEMPRESA;
};

extern TfrmTeste* frmTeste;
extern bool boCriado;

void CriaTeste();
