/*
 * Computes the screen's totals and record count and writes them into labels on strips around the
 * grids. Links on the three data sources call RefreshAccounts or RefreshCount, which recompute
 * from the data sets and keep the sums for Replaced, Generated and Difference. The replaced total
 * shares a strip made by the layout object, so it is positioned by hand, with an event filter
 * following that strip's size.
 */
#include "Totals.h"

#include <QEvent>
#include <QLocale>
#include <cmath>

#include "Cli_rec22000.h"
#include "FollowingLink.h"
#include "ScreenLayout.h"
#include "ger/AmountText.h"

namespace {

vcl::TPanel* Strip(QWidget* parent, const char* name, vcl::TAlign align) {
    auto* panel = new vcl::TPanel(parent, QString::fromLatin1(name));
    panel->SetCaption({});
    panel->SetHeight(22);
    panel->SetBevelOuter(vcl::bvLowered);
    panel->SetBorderWidth(4);
    panel->SetAlign(align);
    return panel;
}

// Automatic sizing is off so that the label keeps the width it is given and right alignment has
// room to work in.
vcl::TLabel* Figure(QWidget* parent, const char* name, vcl::TAlign align) {
    auto* label = new vcl::TLabel(parent, QString::fromLatin1(name));
    label->SetAutoSize(false);
    label->SetAlign(align);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->SetBold(true);
    return label;
}

}  // namespace

// Rounds each amount to whole cents before adding: 0.1 and 0.2 become 10 + 20 = 30, returned as
// 0.3, where adding the doubles would give 0.30000000000000004. A closed data set or an unknown
// field name yields 0.
double SumOfField(const db::TDataSet& dataSet, const char* fieldName) {
    if (!dataSet.Active()) return 0;
    const db::RowTable& table = dataSet.Table();
    const int col = table.FieldIndex(fieldName);
    if (col < 0) return 0;
    long long cents = 0;
    for (std::size_t r = 0; r < table.RowCount(); ++r)
        cents += std::llround(table.Float(r, std::size_t(col)) * 100.0);
    return double(cents) / 100.0;
}

QString DifferenceMeaning(double difference) {
    // Rounding first keeps the residue of subtracting two doubles from counting as interest or
    // discount: 0.004 becomes 0 cents and reads as neutral, while -0.01 becomes -1 and reads as a
    // discount.
    const long long cents = std::llround(difference * 100.0);
    if (cents > 0) return QStringLiteral("juros");
    if (cents < 0) return QStringLiteral("desconto");
    return QStringLiteral("sem juros nem desconto");
}

// Requires `screen.layout` to be built already, since the replaced strip is taken from it in the
// initializer list.
TRenegociacaoTotals::TRenegociacaoTotals(TfrmRenegociacao& screen)
    : QObject(&screen), screen_(screen), replacedStrip_(screen.layout->panContaOrigem) {
    // The replaced total sits at the right end of the replaced grid's own
    // caption, clear of the caption's text.
    lblTotalSubstituidas = Figure(replacedStrip_, "lblTotalSubstituidas", vcl::alNone);
    replacedStrip_->installEventFilter(this);

    panTotalGeradas = Strip(screen.scbFormulario, "panTotalGeradas", vcl::alBottom);
    // The difference sits at the right with its own width, and the generated total fills what
    // remains of the strip.
    lblDiferenca = Figure(panTotalGeradas, "lblDiferenca", vcl::alRight);
    lblTotalGeradas = Figure(panTotalGeradas, "lblTotalGeradas", vcl::alClient);

    panTotalLista = Strip(screen.panDbgPadrao, "panTotalLista", vcl::alBottom);
    lblQtdRenegociacoes = Figure(panTotalLista, "lblQtdRenegociacoes", vcl::alClient);

    // Either account set changing alters the difference, so both links refresh the whole group.
    links_.push_back(std::make_unique<TFollowingLink>(screen.dtsContaOrigem, [this] { RefreshAccounts(); }));
    links_.push_back(std::make_unique<TFollowingLink>(screen.dtsContasOriginadas, [this] { RefreshAccounts(); }));
    links_.push_back(std::make_unique<TFollowingLink>(screen.dtsPadrao, [this] { RefreshCount(); }));
    // Fills the labels for the state the data sets are in now, without waiting for a first change.
    RefreshAccounts();
    RefreshCount();
}

// Defined here because the header only forward-declares db::TDataLink, and destroying the
// unique_ptrs needs the complete type.
TRenegociacaoTotals::~TRenegociacaoTotals() = default;

void TRenegociacaoTotals::RefreshAccounts() {
    replaced_ = SumOfField(*screen_.cdsContaOrigem, "VRATUAREC");
    generated_ = SumOfField(*screen_.cdsContasOriginadas, "VRATUAREC");
    // One open set is enough to show the totals; the closed one counts as 0. When both are closed
    // the captions are emptied, so no zeros appear.
    const bool shown = screen_.cdsContaOrigem->Active() || screen_.cdsContasOriginadas->Active();
    lblTotalSubstituidas->SetCaption(
        shown ? QStringLiteral("Total substituído: %1").arg(ger::FormatAmount(replaced_)) : QString());
    lblTotalGeradas->SetCaption(shown ? QStringLiteral("Total gerado: %1").arg(ger::FormatAmount(generated_))
                                      : QString());
    lblDiferenca->SetCaption(shown ? QStringLiteral("Diferença (gerado − substituído): %1 (%2)")
                                         .arg(ger::FormatAmount(Difference()), DifferenceMeaning(Difference()))
                                   : QString());
    // The difference keeps the room its text needs, with a gap before it.
    lblDiferenca->SetWidth(lblDiferenca->fontMetrics().horizontalAdvance(lblDiferenca->Caption()) + 24);
    PlaceReplacedLabel();
}

// Tells a closed list (blank) from an open one without rows. With three rows and the second
// current, the text reads "3 renegociações listadas · atual: 2".
void TRenegociacaoTotals::RefreshCount() {
    const db::TDataSet& list = *screen_.cdsRenegociacao;
    const QLocale locale;
    const auto count = static_cast<qlonglong>(list.RecordCount());
    QString text;
    if (!list.Active())
        text.clear();
    else if (count == 0)
        text = QStringLiteral("Nenhuma renegociação listada");
    else
        text = (count == 1 ? QStringLiteral("1 renegociação listada")
                           : QStringLiteral("%1 renegociações listadas").arg(locale.toString(count))) +
               QStringLiteral(" · atual: %1").arg(locale.toString(static_cast<qlonglong>(list.RecNo())));
    lblQtdRenegociacoes->SetCaption(text);
}

void TRenegociacaoTotals::PlaceReplacedLabel() {
    const QRect inside = replacedStrip_->contentsRect();
    const int width = std::min(inside.width(), 260);
    // QRect::right() is the last pixel inside, hence the + 1. For an area starting at x = 4 and
    // 600 wide, right() is 603, and a 260-wide label starts at 344 and ends at 603.
    lblTotalSubstituidas->setGeometry(inside.right() - width + 1, inside.top(), width, inside.height());
    // Keeps the total above the caption label that occupies the same strip.
    lblTotalSubstituidas->raise();
}

// The label has no alignment of its own, so it must be placed again when the strip is resized or
// shown. The event is passed on, leaving the strip's own handling intact.
bool TRenegociacaoTotals::eventFilter(QObject* watched, QEvent* event) {
    if (watched == replacedStrip_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        PlaceReplacedLabel();
    return QObject::eventFilter(watched, event);
}
