// The period the confirmation accepts, and where it leaves the focus when it
// refuses one.
#include <QApplication>

#include "FilterDialogTest.h"
#include "korvane/DateEditPlus.h"

namespace filtertest {
namespace {

using PeriodCheckTest = FilterDialogTest;

// Puts a table of start and end dates through the dialog's confirmation and compares the message,
// the focus and the filter that result. What can be observed only while the dialog is open is
// copied into locals inside the callback, and the checks run once Open has returned. An accepted
// case expects a closed dialog holding the typed dates; a refused one expects a single message and
// nothing else changed.
enum class Focus { None, Start, End };

TEST_F(PeriodCheckTest, ConfirmationChecksThePeriod) {
    const QString invalid = korvane::TDateEditPlus::InvalidDateMessage();
    const struct {
        const char* start;
        const char* end;
        QString error;  // empty: accepted
        Focus focus;
    } cases[] = {
        {"01/03/2026", "", QStringLiteral("Data final deve ser informada."), Focus::End},
        {"", "01/03/2026", QStringLiteral("Data inicial deve ser informada."), Focus::Start},
        {"10/03/2026", "09/03/2026", QStringLiteral("Data inicial deve ser menor que a data final."), Focus::Start},
        {"31/12/2026", "01/01/2026", QStringLiteral("Data inicial deve ser menor que a data final."), Focus::Start},
        {"31/02/2026", "10/03/2026", invalid, Focus::Start},
        {"01/03/2026", "32/03/2026", invalid, Focus::End},
        {"01/03/2026", "10/03/2026", {}, Focus::None},
        {"10/03/2026", "10/03/2026", {}, Focus::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.start << "' to '" << c.end << "'");
        // Gives the list known content before every case, so the last two checks can tell that a
        // refusal left both rows in place.
        LoadList(*screen, 2);
        bool stillOpen = false;
        QStringList errors;
        QWidget* focused = nullptr;
        TfrmFiltroRenego* dialog = nullptr;
        TFILTRO before;
        Open("01", [&](TfrmFiltroRenego& d) {
            dialog = &d;
            before = d.Filtro;
            // Drops whatever opening the dialog recorded, so errors holds only what the
            // confirmation reports.
            ui.ClearRecord();
            d.depPeriodoIni->SetText(QString::fromLatin1(c.start));
            d.depPeriodoFin->SetText(QString::fromLatin1(c.end));
            Press(d.sbtConfirma);
            // Must be read here: Open cancels a dialog left open, so afterwards a refused case
            // would look closed as well.
            stillOpen = d.Modal();
            focused = QApplication::focusWidget();
            errors = ui.Errors();
        });
        ASSERT_NE(dialog, nullptr);
        if (c.error.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
            EXPECT_FALSE(stillOpen);
            EXPECT_EQ(dialog->Filtro.PeriodoIni.ToString(), c.start);
            EXPECT_EQ(dialog->Filtro.PeriodoFin.ToString(), c.end);
            continue;
        }
        EXPECT_EQ(errors, QStringList{c.error}) << "one message, and nothing runs after it";
        EXPECT_TRUE(stillOpen);
        // Focus::None belongs to accepted cases, which have already continued, so anything but
        // Start means the end field.
        EXPECT_EQ(focused, c.focus == Focus::Start ? static_cast<QWidget*>(dialog->depPeriodoIni)
                                                   : static_cast<QWidget*>(dialog->depPeriodoFin));
        // Nothing changed: neither the filter nor the screen's lists.
        EXPECT_EQ(dialog->Filtro.PeriodoIni, before.PeriodoIni);
        EXPECT_EQ(dialog->Filtro.PeriodoFin, before.PeriodoFin);
        EXPECT_EQ(screen->cdsRenegociacao->RecordCount(), 2u);
        EXPECT_EQ(screen->cdsRenegociacao->FieldByName("NMRAZSOCCLIE").AsString(), "Cliente 0");
    }
}

}  // namespace
}  // namespace filtertest
