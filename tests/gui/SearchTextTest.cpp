// What a search finds: accents, case and punctuation ignored, the spaces
// between words kept; in the lookup window as typed there.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

#include "GuiSupport.h"
#include "db/DataSet.h"
#include "vcl/DesktopInteraction.h"
#include "vcl/SearchText.h"

namespace {

// Punctuation may be left out or typed as a space, but a space in the text must be matched:
// "Maria-José" is found by "maria jose" and by "mariajose", "Luiz Alves" not by "luizalves". Were
// spaces dropped, "luizalves" would contain "luiza" and the second case would wrongly match. A
// wanted text with nothing left in it, such as " - ", finds everything.
TEST(SearchText, FindsWhatAPersonMeansAndKeepsWordsApart) {
    const struct {
        const char* text;
        const char* wanted;
        bool found;
    } cases[] = {
        {"Luíza Conceição", "LUIZA conceicao", true},
        {"Luiz Alves Pereira", "luiza", false},
        {"Luiz Alves Pereira", "luiz alves", true},
        {"Luiz Alves Pereira", "luiz   ALVES", true},
        {"Luiz Alves Pereira", "luizalves", false},
        {"Luiz Alves Pereira", "z alv", true},
        {"Luiz Alves Pereira", "alves luiz", false},
        {"Alves, Luiz", "alves luiz", true},
        {"Maria-José Souza", "maria jose", true},
        {"Maria-José Souza", "mariajose", true},
        {"D'Ávila Comércio", "davila", true},
        {"529.554.780-12", "52955478012", true},
        {"529.554.780-12", "554.780", true},
        {"529.554.780-12", "529 554", true},
        {"12.345.678/0001-90", "0001 90", true},
        {"Padaria Central", "", true},
        {"Padaria Central", " - ", true},
        {"Padaria Central", "norte", false},
    };
    for (const auto& c : cases) {
        // Names the failing pair, since the check itself would print only true or false.
        SCOPED_TRACE(std::string(c.text) + " / " + c.wanted);
        EXPECT_EQ(vcl::SearchFinds(QString::fromUtf8(c.text), QString::fromUtf8(c.wanted)), c.found);
    }
}

TEST(SearchText, TheLookupWindowKeepsWordsApartAsTyped) {
    db::TClientDataSet cds(nullptr, "cdsCliente");
    auto* name = new db::TStringField(&cds, "cdsClienteNMRAZSOCCLIE", cds, "NMRAZSOCCLIE", 40);
    name->SetDisplayLabel("Razão Social");
    db::TDataSource dts(nullptr, "dtsCliente");
    dts.SetDataSet(&cds);
    db::RowTable table({{"NMRAZSOCCLIE", db::FieldType::String, 40}});
    for (const char* n : {"Luiz Alves Pereira", "Luíza Souza", "Ana Luiza Prado"})
        table.SetText(table.AppendRow(), 0, n);
    cds.AssignTable(std::move(table));

    QStringList shown;
    // PickRow blocks in the dialog's own event loop, so the typing is scheduled beforehand and
    // runs once that loop has started.
    QTimer::singleShot(0, [&shown] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* search = dialog->findChild<QLineEdit*>("edtProcura");
        auto* view = dialog->findChild<QTableView*>("dbgPesquisa");
        QTest::keyClicks(search, "luiza");
        for (int r = 0; r < view->model()->rowCount(); ++r)
            shown << view->model()->index(r, 0).data().toString();
        // The filter leaves two rows; Down goes to the second, "Ana Luiza Prado", and Return
        // accepts it.
        QTest::keyClick(search, Qt::Key_Down);
        QTest::keyClick(search, Qt::Key_Return);
    });
    const auto picked = vcl::Desktop().PickRow({"Cliente", &dts});
    EXPECT_EQ(shown, (QStringList{"Luíza Souza", "Ana Luiza Prado"}));
    // The result is the zero-based row in the dataset, not in the filtered view: "Ana Luiza Prado"
    // is 1 in the view but 2 in the table.
    EXPECT_EQ(picked, std::optional<std::size_t>(2));
}

}  // namespace
