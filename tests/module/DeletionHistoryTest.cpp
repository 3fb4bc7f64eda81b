// "Exclusões…": after a deletion through the screen, the history shows it
// with its accounts, and exports it like the list.
#include <QTemporaryDir>

#include "DeletionHistoryDialog.h"
#include "MenuSupport.h"
#include "ModuleFixture.h"
#include "ScreenExtras.h"
#include "Totals.h"

namespace moduletest {
namespace {

// Both counts must be zero. The first finds accounts of the entry with status 'B' or whose joined
// BOLETOREC row has IDBOLREAL 'S'; the LEFT JOIN keeps accounts without such a row in the check.
// The second finds accounts of the entry listed in HISTRENEGOCONTA.
bool Deletable(const std::string& branch, const std::string& entry) {
    return Query("SELECT COUNT(*) FROM CONTAREC C LEFT JOIN BOLETOREC B ON B.CDFILIBOLREC = C.CDFILIBOLREC "
                 "AND B.NRLANBOLREC = C.NRLANBOLREC WHERE C.CDFILIALNF = ? AND C.NRLANCTONF = ? "
                 "AND (C.IDSTATREC = 'B' OR B.IDBOLREAL = 'S')",
                 {branch, entry})
               .Integer(0, 0) == 0 &&
           Query("SELECT COUNT(*) FROM HISTRENEGOCONTA WHERE CDFILIALNF = ? AND NRLANCTONF = ?", {branch, entry})
                   .Integer(0, 0) == 0;
}

class DeletionHistoryTest : public ModuleTest {
protected:
    // A company whose list has a renegotiation that may be deleted, made current.
    bool ScreenOnADeletableRenegotiation(TfrmRenegociacao& screen) {
        // The companies are tried in turn until one has a suitable record. The answer to the
        // period dialog is queued before each choice, as the dialog is modal and must find it
        // waiting.
        for (const char* company : {"02", "01", "04"}) {
            ui.QueueModal(ConfirmPeriod(rtl::TDateTime::FromDate(2020, 1, 1), rtl::TDateTime::FromDate(2026, 12, 31)));
            ChooseCompany(screen, QString::fromLatin1(company));
            db::TDataSet& list = *screen.cdsRenegociacao;
            for (std::size_t n = 1; n <= list.RecordCount(); ++n) {
                // Record numbers start at 1. Moving the record is what makes the screen's fields
                // read the right row, and returning at once leaves the list on the record that the
                // test then deletes.
                list.SetRecNo(n);
                if (Deletable(screen.cdsRenegociacaoCDFILIALNF->AsString(), screen.cdsRenegociacaoNRLANCTONF->AsString()))
                    return true;
            }
        }
        return false;
    }
    QTemporaryDir folder;
};

TEST_F(DeletionHistoryTest, ADeletionShowsWithItsAccountsAndExportsLikeTheList) {
    TfrmRenegociacao& screen = OpenScreen();
    ASSERT_TRUE(ScreenOnADeletableRenegotiation(screen)) << ui.Errors().join('\n').toStdString();
    // Texts, totals and counts are copied before the deletion, because afterwards the screen no
    // longer stands on this record.
    const QString client = QString::fromStdString(screen.cdsRenegociacaoNMRAZSOCCLIE->AsString());
    const QString description = QString::fromStdString(screen.cdsRenegociacaoDSHISTRENEGOFIN->AsString());
    const double replaced = screen.totais->Replaced(), generated = screen.totais->Generated();
    const std::size_t replacedCount = screen.cdsContaOrigem->RecordCount();
    const std::size_t generatedCount = screen.cdsContasOriginadas->RecordCount();
    ui.QueueConfirm(true);
    Press(screen.sbtExcluir);
    ASSERT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    ui.ClearRecord();

    const QString csv = folder.filePath(QStringLiteral("exclusoes.csv"));
    bool listed = false;
    // The callback runs while the menu command below is still open, so it can drive the dialog,
    // and it hands its finding back through the captured flag.
    ui.QueueModal([&](vcl::TForm& form) {
        auto& dialog = dynamic_cast<TfrmExclusoes&>(form);
        EXPECT_TRUE(dialog.Caption().contains(screen.edtNmEmpresa->Text()));
        // Both ends are today, the day on which the deletion was just made.
        dialog.depPeriodoIni->SetDate(rtl::Date());
        dialog.depPeriodoFin->SetDate(rtl::Date());
        Press(dialog.btnConsultar);
        db::TDataSet& deletions = *dialog.cdsExclusoes;
        // Runs from the last record down to 1; the test n >= 1 keeps an empty set out and stops
        // the unsigned counter at 0. The flag is tested before the record moves again, so the set
        // stays on the match and the two account sets checked below belong to it.
        for (std::size_t n = deletions.RecordCount(); n >= 1 && !listed; --n) {
            deletions.SetRecNo(n);
            if (QString::fromStdString(deletions.FieldByName("NMRAZSOCCLIE").AsString()) == client &&
                QString::fromStdString(deletions.FieldByName("DSHISTRENEGOFIN").AsString()) == description)
                listed = true;
        }
        // Returning here only leaves the callback; the ASSERT_TRUE on the flag after the menu
        // command is what ends the test.
        if (!listed) return;
        EXPECT_FALSE(QString::fromStdString(deletions.FieldByName("NMOPERADOR").AsString()).isEmpty());
        EXPECT_NEAR(deletions.FieldByName("VRSUBSTITUIDO").AsFloat(), replaced, 0.005);
        EXPECT_NEAR(deletions.FieldByName("VRGERADO").AsFloat(), generated, 0.005);
        EXPECT_EQ(dialog.cdsSubstituidas->RecordCount(), replacedCount);
        EXPECT_EQ(dialog.cdsGeradas->RecordCount(), generatedCount);
        EXPECT_NEAR(SumOfField(*dialog.cdsGeradas, "VRATUAREC"), generated, 0.005);
        ui.QueueSaveFileName(csv);
        Press(dialog.btnExportar);
        Press(dialog.btnFechar);
    });
    ChooseFromMenu(screen, screen.comandos->mnuExclusoes);
    ASSERT_TRUE(listed) << "the deletion of " << client.toStdString() << " is not in the history";
    EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();

    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Three bytes of byte order mark are skipped, and SkipEmptyParts drops the empty piece after
    // the last line break.
    const QStringList lines = QString::fromUtf8(file.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Tipo;Excluída em;Cliente;Excluída por;")));
    QLocale brazilian(QLocale::Portuguese, QLocale::Brazil);
    // Amounts are written without grouping: with the separator, 1234.5 would be searched for as
    // "1.234,50" and not as "1234,50".
    brazilian.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString amount = brazilian.toString(generated, 'f', 2);
    // Type, client and amount must all match, since the period may hold other deletions of the
    // day.
    const auto mine = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
        return l.startsWith(QStringLiteral("Exclusão;")) && l.contains(client) && l.contains(amount);
    });
    ASSERT_NE(mine, lines.end()) << lines.join('\n').toStdString();
    // Counting starts after the deletion's own line because its accounts are written below it.
    EXPECT_EQ(std::count_if(mine + 1, lines.end(), [&](const QString& l) { return l.startsWith(QStringLiteral("Conta gerada;")) && l.contains(client); }),
              std::ptrdiff_t(generatedCount));
}

TEST_F(DeletionHistoryTest, APeriodThatEndsBeforeItStartsIsRefused) {
    TfrmRenegociacao& screen = OpenScreen();
    ASSERT_TRUE(ScreenOnADeletableRenegotiation(screen));
    // Drops whatever opening the screen recorded, so the refusal has to be the only error at the
    // end.
    ui.ClearRecord();
    ui.QueueModal([](vcl::TForm& form) {
        auto& dialog = dynamic_cast<TfrmExclusoes&>(form);
        ASSERT_TRUE(dialog.cdsExclusoes->Active()) << "opening lists the period at once";
        const std::size_t listed = dialog.cdsExclusoes->RecordCount();
        const QString said = dialog.lblSituacao->Caption();
        // The start is 2 May and the end 1 May, one day too early. Count and caption were taken
        // beforehand to show that the refusal leaves the earlier listing in place.
        dialog.depPeriodoIni->SetDate(rtl::TDateTime::FromDate(2026, 5, 2));
        dialog.depPeriodoFin->SetDate(rtl::TDateTime::FromDate(2026, 5, 1));
        Press(dialog.btnConsultar);
        EXPECT_EQ(dialog.cdsExclusoes->RecordCount(), listed) << "the refused period changes nothing";
        EXPECT_EQ(dialog.lblSituacao->Caption(), said);
    });
    ChooseFromMenu(screen, screen.comandos->mnuExclusoes);
    EXPECT_EQ(ui.Errors(), QStringList{QStringLiteral("A data final do período é anterior à inicial.")});
}

}  // namespace
}  // namespace moduletest
