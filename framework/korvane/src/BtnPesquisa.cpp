/*
 * Turns a click or a plain F2 in the associated control into a search over a data source. The base
 * button's click leads to DoClick, which runs OnClick when one is set and Pesquisar otherwise.
 * Pesquisar lets OnBeforePesq veto the search, has the Interaction seam pick a row, moves the data
 * set to that row and hands its key to WriteAssociate. OnAfterPesq runs after that write, so its
 * handler finds both the record and the field already in place.
 */
#include "korvane/BtnPesquisa.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "db/DataSet.h"
#include "korvane/ErrorMessage.h"
#include "rtl/Exceptions.h"
#include "vcl/Interaction.h"
#include "vcl/StdCtrls.h"

namespace korvane {
namespace {

// Magnifying glass, enabled and disabled side by side.
QPixmap DefaultGlyph() {
    constexpr int kSide = 16;
    QPixmap glyph(kSide * 2, kSide);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {QColor(0x1f, 0x3f, 0x8f), QColor(0x9a, 0x9a, 0x9a)};
    for (int i = 0; i < 2; ++i) {
        const int x = i * kSide;
        painter.setPen(QPen(colours[i], 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(x + 2, 2, 8, 8));
        painter.setPen(QPen(colours[i], 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(x + 9.5, 9.5), QPointF(x + 14, 14));
    }
    return glyph;
}

}  // namespace

TBtnPesquisa::TBtnPesquisa(QWidget* parent, const QString& name) : TButtonFlat(parent, name) {
    SetGlyph(DefaultGlyph(), 2);
}

QString TBtnPesquisa::DefaultEmptyError() { return QStringLiteral("Não há registros para pesquisar."); }

// The filter leaves the previous control first, so F2 there no longer starts this search; null
// just detaches. A hint the control already has is kept.
void TBtnPesquisa::SetAssociate(QWidget* control) {
    if (associate_) associate_->removeEventFilter(this);
    associate_ = control;
    if (!control) return;
    control->installEventFilter(this);
    if (control->toolTip().isEmpty()) control->setToolTip(QStringLiteral("F2: pesquisar"));
}

bool TBtnPesquisa::eventFilter(QObject* watched, QEvent* event) {
    if (watched == associate_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // F2 is consumed even while the button is disabled or hidden, so the control never sees
        // it. Going through click() keeps the handler guard that the base class connects to the
        // clicked signal.
        if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
            if (isEnabled() && isVisible()) click();
            return true;
        }
    }
    return TButtonFlat::eventFilter(watched, event);
}

void TBtnPesquisa::DoClick() {
    if (OnClick) {
        OnClick(this);
        if (hasFocus()) FocusAssociate();
        return;
    }
    Pesquisar();
}

void TBtnPesquisa::FocusAssociate() {
    if (associate_ && associate_->isEnabled() && associate_->isVisible() &&
        (associate_->focusPolicy() & Qt::TabFocus))
        associate_->setFocus(Qt::OtherFocusReason);
}

bool TBtnPesquisa::Pesquisar() {
    bool proceed = true;
    if (OnBeforePesq) OnBeforePesq(this, proceed);
    if (!proceed) return false;

    db::TDataSet* set = dataSource_ ? dataSource_->DataSet() : nullptr;
    if (!dataSource_ || !set)
        throw rtl::Exception("A pesquisa \"" + title_.toStdString() + "\" não tem fonte de dados.");
    // MensErro raises here, so the picker never opens on an empty set.
    if (set->IsEmpty()) MensErro(emptyError_.trimmed().isEmpty() ? DefaultEmptyError() : emptyError_, true);

    vcl::PickRequest request;
    request.title = title_;
    request.source = dataSource_;
    const auto picked = vcl::CurrentInteraction().PickRow(request);
    if (!picked) return false;
    if (*picked >= set->RecordCount())
        throw rtl::Exception("A pesquisa indicou uma linha inexistente.");

    // Picks count from 0 and record numbers from 1: in a set of 5 rows, pick 4 is the last one
    // allowed and becomes record 5.
    set->SetRecNo(*picked + 1);
    const db::TField* key = nullptr;
    if (!keyField_.empty()) {
        key = &set->FieldByName(keyField_);
    } else if (!set->Fields().empty()) {
        // Without a key field name, the set's first field supplies the key.
        key = set->Fields().front();
    }
    if (key) WriteAssociate(QString::fromStdString(key->AsString()));

    if (OnAfterPesq) OnAfterPesq(this);
    // The person goes on from the field the pick filled: its panel is
    // entered, and leaving it checks the pick as a typed value.
    FocusAssociate();
    return true;
}

void TBtnPesquisa::WriteAssociate(const QString& key) {
    if (!associate_) return;
    // A framework edit lays the value in its own way (a masked edit into its mask).
    if (auto* edit = dynamic_cast<vcl::TEdit*>(associate_.data())) {
        edit->SetText(key);
    } else if (auto* line = qobject_cast<QLineEdit*>(associate_.data())) {
        line->setText(key);
    } else if (auto* button = qobject_cast<QAbstractButton*>(associate_.data())) {
        // A checkable button has no text to fill, so a pick only ticks it and the key itself is
        // not written.
        if (button->isCheckable()) button->setChecked(true);
    }
}

}  // namespace korvane
