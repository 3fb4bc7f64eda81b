/*
 * Keeps a masked date field, its colour and weekday hint, and a drop-down calendar in step. The
 * edit text is the source of the day: each query parses it again through ReadDateText, and each
 * text change runs UpdateLook. The time of day has no place in the text, so SetDate stores it
 * apart in timeOfDay_ and GetDate adds it back when SaveTime is on. Typed dates and calendar picks
 * thus end in the same text, the picks by way of SetDate.
 */
#include "korvane/DateEditPlus.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "korvane/DateText.h"
#include "korvane/ErrorMessage.h"
#include "rtl/Exceptions.h"
#include "vcl/Handler.h"

namespace korvane {
namespace {

QPixmap DefaultCalendarGlyph() {
    QPixmap glyph(16, 16);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.setBrush(Qt::white);
    painter.drawRect(1, 2, 13, 12);
    painter.fillRect(2, 3, 12, 3, QColor(0xb0, 0x20, 0x20));
    painter.setPen(QColor(0x60, 0x60, 0x60));
    for (int y = 8; y <= 12; y += 2)
        for (int x = 3; x <= 12; x += 3) painter.drawPoint(x, y);
    return glyph;
}

QDate ToQDate(rtl::TDateTime date) {
    const rtl::CalendarDate d = date.ToDate();
    return QDate(d.year, d.month, d.day);
}

}  // namespace

TDateEditPlus::TDateEditPlus(QWidget* parent, const QString& name)
    : TMaskEdit(parent, name), nomeSemana_(DefaultNomeSemana()) {
    // The slashes of this mask stand where ReadDateText expects them, at positions 2 and 5; the
    // two must change together.
    SetEditMask(QStringLiteral("99/99/9999;1;_"));
    calendarButton_ = addAction(QIcon(DefaultCalendarGlyph()), QLineEdit::TrailingPosition);
    calendarButton_->setObjectName(name + QStringLiteral("Calendario"));
    calendarButton_->setToolTip(QStringLiteral("Calendário"));
    connect(calendarButton_, &QAction::triggered, this, [this] { vcl::RunGuarded([this] { DropDown(); }); });
    connect(this, &QLineEdit::textChanged, this, [this] { UpdateLook(); });
    UpdateLook();
}

// The popup goes while this object is still whole. Once a closed popup has been destroyed, the
// QPointer is null and the delete does nothing.
TDateEditPlus::~TDateEditPlus() { delete popup_.data(); }

QString TDateEditPlus::InvalidDateMessage() { return QStringLiteral("Data inválida."); }

QStringList TDateEditPlus::DefaultNomeSemana() {
    return {QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
            QStringLiteral("Quarta"),  QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
            QStringLiteral("Sábado")};
}

void TDateEditPlus::SetValidDateColor(const QColor& color) {
    validDateColor_ = color;
    UpdateLook();
}

void TDateEditPlus::SetNomeSemana(const QStringList& names) {
    if (names.size() != 7)
        throw rtl::Exception("NomeSemana precisa de sete nomes, de domingo a sábado.");
    nomeSemana_ = names;
    UpdateLook();
}

// An unfilled mask still holds its separators, so the raw edit text would not look empty to a
// caller.
QString TDateEditPlus::Text() const { return IsEmptyDate() ? QString() : EditText(); }

bool TDateEditPlus::IsEmptyDate() const { return ReadDateText(EditText()).state == DateTextState::Empty; }

bool TDateEditPlus::IsValidDate() const { return ReadDateText(EditText()).state == DateTextState::Valid; }

QString TDateEditPlus::WeekdayName() const {
    const DateTextReading reading = ReadDateText(EditText());
    if (reading.state != DateTextState::Valid) return {};
    return nomeSemana_.value(DayOfWeekIndex(reading.date));
}

// Empty passes here as well as Valid. The focus moves first because MensErro raises and nothing
// after it would run.
void TDateEditPlus::CheckValidDate() {
    if (ReadDateText(EditText()).state != DateTextState::Invalid) return;
    SetFocus();
    MensErro(InvalidDateMessage(), true);
}

// After the check only Empty or Valid can remain. With SaveTime on and a stored 0.25, a field
// showing day 45000 gives 45000.25; with it off, 45000.
rtl::TDateTime TDateEditPlus::GetDate() {
    CheckValidDate();
    const DateTextReading reading = ReadDateText(EditText());
    if (reading.state == DateTextState::Empty) return rtl::TDateTime(0);
    return saveTime_ ? rtl::TDateTime(reading.date.Value() + timeOfDay_) : reading.date;
}

// The time is stored whatever SaveTime says, so switching that on later brings it into GetDate. As
// a fraction of the day, 06:00 is 21,600,000 / 86,400,000 = 0.25. Typing another date does not
// reset it.
void TDateEditPlus::SetDate(rtl::TDateTime date) {
    timeOfDay_ = date.MillisecondsOfDay() / 86'400'000.0;
    SetText(DateToText(date));
}

void TDateEditPlus::SetGlyph(const QPixmap& glyph) { calendarButton_->setIcon(QIcon(glyph)); }

QCalendarWidget* TDateEditPlus::Calendar() const {
    return popup_ ? popup_->findChild<QCalendarWidget*>() : nullptr;
}

void TDateEditPlus::DropDown() {
    if (!popup_) {
        popup_ = new QWidget(this, Qt::Popup);
        popup_->setObjectName(objectName() + QStringLiteral("Popup"));
        // Closing destroys the popup, which clears popup_, so a later DropDown builds a new one.
        popup_->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(popup_);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* calendar = new QCalendarWidget(popup_);
        calendar->setFirstDayOfWeek(Qt::Sunday);
        calendar->setGridVisible(true);
        layout->addWidget(calendar);
        connect(calendar, &QCalendarWidget::clicked, this,
                [this](const QDate& d) { vcl::RunGuarded([this, d] { PickFromCalendar(d); }); });
        connect(calendar, &QCalendarWidget::activated, this,
                [this](const QDate& d) { vcl::RunGuarded([this, d] { PickFromCalendar(d); }); });
    }
    const DateTextReading reading = ReadDateText(EditText());
    // Only clicked and activated are connected, so preselecting a day here does not write to the
    // field. An empty or invalid text opens on today without an error.
    Calendar()->setSelectedDate(reading.state == DateTextState::Valid ? ToQDate(reading.date)
                                                                      : QDate::currentDate());
    popup_->adjustSize();
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    Calendar()->setFocus(Qt::PopupFocusReason);
}

void TDateEditPlus::PickFromCalendar(const QDate& date) {
    // The popup closes first so that the focus can return to the field. The test is needed because
    // one pick can arrive through both signals, and the popup may be gone by the second.
    if (popup_) popup_->close();
    // A pick changes the day only; a kept time of day stays.
    SetDate(rtl::TDateTime(rtl::TDateTime::FromDate(date.year(), date.month(), date.day()).Value() + timeOfDay_));
    SetFocus();
}

// Alt+Down opens the calendar and is not passed on to the mask edit; other keys are.
void TDateEditPlus::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) {
        vcl::RunGuarded([this] { DropDown(); });
        return;
    }
    TMaskEdit::keyPressEvent(event);
}

void TDateEditPlus::UpdateLook() {
    const DateTextReading reading = ReadDateText(EditText());
    QPalette look = palette();
    // The normal colour comes from the parent, not from this field's own palette: that may already
    // hold ValidDateColor, and reading it back would leave the colour on after the date became
    // invalid.
    const QColor normal = parentWidget() ? parentWidget()->palette().color(QPalette::Text)
                                         : QPalette().color(QPalette::Text);
    const bool valid = reading.state == DateTextState::Valid;
    look.setColor(QPalette::Text, valid && validDateColor_.isValid() ? validDateColor_ : normal);
    setPalette(look);
    setToolTip(valid ? nomeSemana_.value(DayOfWeekIndex(reading.date)) : QString());
}

}  // namespace korvane
