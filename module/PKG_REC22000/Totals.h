#pragma once
// Totals of the history screen: on the detail page the sum of "Valor" of the
// accounts replaced and generated and their difference, on the list page the
// position and number of renegotiations. They follow the data sets.
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace db {
class TDataSet;
class TDataLink;
}  // namespace db
namespace vcl {
class TLabel;
class TPanel;
}  // namespace vcl
class TfrmRenegociacao;
class QWidget;

// Sum of a floating-point field over every row, in cents so that adding
// many amounts gives the exact decimal result.
double SumOfField(const db::TDataSet& dataSet, const char* fieldName);

// What a difference of generated minus replaced amounts means for the client.
QString DifferenceMeaning(double difference);

class TRenegociacaoTotals : public QObject {
    Q_OBJECT
public:
    explicit TRenegociacaoTotals(TfrmRenegociacao& screen);
    ~TRenegociacaoTotals() override;

    double Replaced() const { return replaced_; }
    double Generated() const { return generated_; }
    double Difference() const { return generated_ - replaced_; }

    vcl::TLabel* lblTotalSubstituidas;  // on the replaced accounts' caption
    vcl::TPanel* panTotalGeradas;       // under the generated accounts' grid
    vcl::TLabel* lblTotalGeradas;
    vcl::TLabel* lblDiferenca;
    vcl::TPanel* panTotalLista;         // under the list
    vcl::TLabel* lblQtdRenegociacoes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RefreshAccounts();
    void RefreshCount();
    void PlaceReplacedLabel();

    TfrmRenegociacao& screen_;
    // The strip is watched while the screen is torn down too, when the
    // screen's own members are no longer there to ask.
    QWidget* const replacedStrip_;
    std::vector<std::unique_ptr<db::TDataLink>> links_;
    double replaced_ = 0;
    double generated_ = 0;
};
