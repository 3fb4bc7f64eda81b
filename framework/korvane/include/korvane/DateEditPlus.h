#pragma once
#include <QColor>
#include <QPointer>
#include <QStringList>

#include "rtl/DateTime.h"
#include "vcl/StdCtrls.h"

class QAction;
class QCalendarWidget;

namespace korvane {

// A date field "dd/mm/yyyy" (mask "99/99/9999") with a calendar button.
// While its text is a valid date the text takes ValidDateColor and the hint
// names the weekday from NomeSemana. The focus-exit event is OnExit
// (TWinControlEvents).
class TDateEditPlus : public vcl::TMaskEdit {
    Q_OBJECT
public:
    explicit TDateEditPlus(QWidget* parent, const QString& name = {});
    ~TDateEditPlus() override;

    // Text colour for a valid date; an invalid colour leaves the text as
    // the palette has it.
    QColor ValidDateColor() const { return validDateColor_; }
    void SetValidDateColor(const QColor& color);
    // Seven weekday names, Sunday first. Any other count is refused with
    // rtl::Exception.
    const QStringList& NomeSemana() const { return nomeSemana_; }
    void SetNomeSemana(const QStringList& names);
    // false: the field holds a date without time of day. true: the time of
    // day of the last SetDate is kept and added to the date the text shows.
    bool SaveTime() const { return saveTime_; }
    void SetSaveTime(bool on) { saveTime_ = on; }

    // The field's date. An empty field gives TDateTime(0) (30/12/1899), the
    // "no date" value; a text that is no valid date is handled as
    // CheckValidDate does (focus, message, rtl::EAbort).
    rtl::TDateTime GetDate();
    // Shows the date (its time of day only kept when SaveTime is on).
    void SetDate(rtl::TDateTime date);
    // Returns when the field is empty or holds a valid date. Otherwise moves
    // the focus to the field, shows "Data inválida." as an error and raises
    // rtl::EAbort.
    void CheckValidDate();

    // "dd/mm/yyyy" as typed, and the empty text while no digit is filled in
    // (so EmptyString of it tells an empty field).
    QString Text() const override;

    // True while no digit of the date is filled in.
    bool IsEmptyDate() const;
    bool IsValidDate() const;
    // The weekday name of the valid date shown, or the empty text.
    QString WeekdayName() const;

    // Image on the calendar button.
    void SetGlyph(const QPixmap& glyph);
    QAction* CalendarButton() const { return calendarButton_; }
    // Opens the calendar under the field on the date shown (today when none);
    // a click on a day sets it and closes the calendar.
    void DropDown();
    // The open calendar, or null.
    QCalendarWidget* Calendar() const;

    static QString InvalidDateMessage();
    static QStringList DefaultNomeSemana();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateLook();
    void PickFromCalendar(const QDate& date);

    QColor validDateColor_;
    QStringList nomeSemana_;
    bool saveTime_ = false;
    double timeOfDay_ = 0.0;  // fraction of the day from the last SetDate
    QAction* calendarButton_ = nullptr;
    QPointer<QWidget> popup_;
};

}  // namespace korvane
