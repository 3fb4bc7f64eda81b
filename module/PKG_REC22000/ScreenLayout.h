#pragma once
// The history screen's layout beyond its definition: a caption over the
// replaced accounts, the columns after the defined ones (the list's amounts
// and CPF/CNPJ, the generated accounts' status and bank slip), and the
// description columns that take the spare width of a window wider than
// designed.
#include <QObject>
#include <QString>

namespace vcl {
class TLabel;
class TPanel;
}  // namespace vcl
class TfrmRenegociacao;

// What a generated account's status code means.
QString AccountStatusText(const QString& code);

class TRenegociacaoLayout : public QObject {
    Q_OBJECT
public:
    explicit TRenegociacaoLayout(TfrmRenegociacao& screen);

    vcl::TPanel* panContaOrigem;  // over the replaced accounts' grid
    vcl::TLabel* lblContaOrigem;

private:
    void DefineListColumns();
    void DefineAccountColumns();
    void StretchDescriptions();

    TfrmRenegociacao& screen_;
};
