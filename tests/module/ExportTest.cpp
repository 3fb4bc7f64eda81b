// Exporting the list to CSV and XLSX: the files read back, the menu and the
// grids' context menu that reach it, cancelling and a folder that refuses it.
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>
#include <map>
#include <signal.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>

#include "ExportCommand.h"
#include "FetchProgress.h"
#include "ListCollection.h"
#include "MenuSupport.h"
#include "ModuleFixture.h"
#include "ReportCommand.h"
#include "ScreenExtras.h"
#include "ger/PersonNumber.h"

namespace moduletest {
namespace {

// One wide period for every test that loads through ScreenWithList, so that the list has enough
// rows.
const rtl::TDateTime kStart = rtl::TDateTime::FromDate(2020, 1, 1);
const rtl::TDateTime kEnd = rtl::TDateTime::FromDate(2026, 12, 31);

// Reverses the quoting of one line. Inside quotes a semicolon is plain text and a doubled quote
// stands for one, so "a;b";"o ""x""" gives the fields a;b and o "x". An empty line gives one empty
// field.
QStringList SplitCsvLine(const QString& line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // A quote followed by another is content, and the extra step skips the second one; a
            // quote on its own closes the quoted part.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') field += '"', ++i;
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // No semicolon follows the last field, so it is added after the loop, even when empty.
    fields << field;
    return fields;
}

// "1234,50" gives 1234.5. A text that is no number is recorded as a failure, but the caller goes
// on with the returned value.
double BrazilianNumber(const QString& text) {
    bool ok = false;
    const double v = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(text, &ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return v;
}

QByteArray Unzipped(const QString& archive, const QString& member) {
    QProcess unzip;
    // With -p the member goes to standard output, so nothing is unpacked to disk. The unzip
    // program must be on the path of the machine that runs the tests.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
    EXPECT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0) << member.toStdString();
    return unzip.readAllStandardOutput();
}

// One worksheet cell as stored: its type attribute, style index and value.
struct XlsxCell {
    // Empty for a number, since the attribute is then absent; dates are numbers too and differ
    // only in their style.
    QString type;
    int style = 0;
    QString value;
};
using XlsxSheet = std::map<QString, XlsxCell>;  // by reference, "B2"

// Texts are stored in their cells (t="inlineStr", the text in <is><t>).
XlsxSheet ReadSheet(const QByteArray& xml) {
    // The reader meets a cell's start before the value or text inside it, so ref always names the
    // cell being filled. Cells without content still get an entry, with an empty value.
    XlsxSheet cells;
    QXmlStreamReader r(xml);
    QString ref;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("c")) {
            ref = r.attributes().value("r").toString();
            cells[ref] = {r.attributes().value("t").toString(), r.attributes().value("s").toInt(), {}};
        } else if (r.isStartElement() && (r.name() == QLatin1String("v") || r.name() == QLatin1String("t"))) {
            // Appended and not assigned, so a text stored in several pieces comes out whole.
            cells[ref].value += r.readElementText();
        }
    }
    return cells;
}

// Number formats of each cell style (index of cellXfs), as format codes.
QStringList StyleFormats(const QByteArray& xml) {
    // Formats the workbook defines itself are listed ahead of the cell styles that use them, so
    // one pass is enough. Ids without a definition, other than 0, come out as "builtin" and the
    // number.
    std::map<int, QString> codes{{0, QStringLiteral("General")}};
    QStringList styles;
    QXmlStreamReader r(xml);
    bool inCellXfs = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("numFmt"))
            codes[r.attributes().value("numFmtId").toInt()] = r.attributes().value("formatCode").toString();
        if (r.isStartElement() && r.name() == QLatin1String("cellXfs")) inCellXfs = true;
        if (r.isEndElement() && r.name() == QLatin1String("cellXfs")) inCellXfs = false;
        // Only the xf elements inside cellXfs count. The same element also occurs in cellStyleXfs,
        // and taking those in would shift every index that the cells refer to.
        if (inCellXfs && r.isStartElement() && r.name() == QLatin1String("xf")) {
            const int id = r.attributes().value("numFmtId").toInt();
            styles << (codes.count(id) ? codes[id] : QStringLiteral("builtin %1").arg(id));
        }
    }
    return styles;
}

class ExportTest : public ModuleTest {
protected:
    // Loads company 01 over the wide period and expects more than one renegotiation, so the files
    // have rows beyond the first to be checked.
    TfrmRenegociacao& ScreenWithList() {
        TfrmRenegociacao& screen = OpenScreen();
        ui.QueueModal(ConfirmPeriod(kStart, kEnd));
        ChooseCompany(screen, QStringLiteral("01"));
        EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
        EXPECT_GT(screen.cdsRenegociacao->RecordCount(), 1u);
        return screen;
    }
    // Reads the replaced accounts straight from the database through the link table, as a source
    // independent of the export. Columns are due date, amount and description, and the ORDER BY
    // must agree with the export's order because the rows are compared one by one.
    static db::RowTable ReplacedOf(const std::string& client, const std::string& seq) {
        return Query("SELECT A.DTATUAVENREC, A.VRATUAREC, A.DSCONTAREC FROM HISTRENEGOCONTA L JOIN CONTAREC A "
                     "ON A.CDFILIALNF = L.CDFILIALNF AND A.NRLANCTONF = L.NRLANCTONF AND A.NRSEQVENREC = "
                     "L.NRSEQVENREC WHERE L.CDCLIENTE = ? AND L.NRSEQHISTRENEGO = ? "
                     "ORDER BY A.DTATUAVENREC, A.NRSEQVENREC, A.CDFILIALNF, A.NRLANCTONF",
                     {client, seq});
    }
    // The generated accounts hang directly on the entry, so no link table is needed; the columns
    // are the same three as in ReplacedOf, which lets one loop check both kinds.
    static db::RowTable GeneratedOf(const std::string& branch, const std::string& entry) {
        return Query("SELECT DTATUAVENREC, VRATUAREC, DSCONTAREC FROM CONTAREC WHERE CDFILIALNF = ? AND "
                     "NRLANCTONF = ? ORDER BY DTATUAVENREC, NRSEQVENREC",
                     {branch, entry});
    }
    QTemporaryDir folder;
};

TEST_F(ExportTest, CsvFromTheMenuReadsBackWithTextsAmountsAndDates) {
    TfrmRenegociacao& screen = ScreenWithList();
    const QString path = folder.filePath(QStringLiteral("lista.csv"));
    // The file name is queued first: the menu command asks for it before returning, and its ending
    // selects the format.
    ui.QueueSaveFileName(path);
    ChooseFromMenu(screen, screen.comandos->mnuExportar);
    ASSERT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // One header serves all three kinds of line: columns 9 to 13 hold the account, and an
    // account's line repeats the client of its renegotiation in column 2.
    EXPECT_EQ(SplitCsvLine(lines[0]),
              (QStringList{"Tipo", "Data", "Cliente", "CPF/CNPJ", "Operador", "Descrição", "Total substituído",
                           "Total gerado", "Diferença", "Vencimento", "Conta", "Parc.", "Descrição da conta",
                           "Valor"}));

    // The first renegotiation, then its accounts, as the database holds them.
    const db::RowTable& list = screen.cdsRenegociacao->Table();
    const QStringList first = SplitCsvLine(lines[1]);
    ASSERT_EQ(first.size(), 14);
    EXPECT_EQ(first[0], "Renegociação");
    EXPECT_EQ(first[1], QString::fromStdString(list.DateTime(0, list.FieldIndex("DTHISTRENEGOFIN")).ToString()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}")).match(first[1]).hasMatch());
    EXPECT_EQ(first[2], QString::fromUtf8(list.Text(0, list.FieldIndex("NMRAZSOCCLIE"))));
    EXPECT_EQ(first[5], QString::fromUtf8(list.Text(0, list.FieldIndex("DSHISTRENEGOFIN"))));
    // CPF/CNPJ in its mask, so a spreadsheet keeps it as text with its leading zeros.
    EXPECT_EQ(first[3], ger::FormatInscricao(QString::fromUtf8(list.Text(0, list.FieldIndex("IDTPIJURCLIE"))),
                                             QString::fromUtf8(list.Text(0, list.FieldIndex("NRINSJURCLIE")))));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(\\d{3}\\.\\d{3}\\.\\d{3}-\\d{2}|\\d{2}\\.\\d{3}\\.\\d{3}/\\d{4}-\\d{2})$"))
                    .match(first[3])
                    .hasMatch())
        << first[3].toStdString();
    const db::RowTable replaced = ReplacedOf(std::string(list.Text(0, list.FieldIndex("CDCLIENTE"))),
                                             std::string(list.Text(0, list.FieldIndex("NRSEQHISTRENEGO"))));
    const db::RowTable generated = GeneratedOf(std::string(list.Text(0, list.FieldIndex("CDFILIALNF"))),
                                               std::string(list.Text(0, list.FieldIndex("NRLANCTONF"))));
    double replacedSum = 0, generatedSum = 0;
    for (std::size_t r = 0; r < replaced.RowCount(); ++r) replacedSum += replaced.Float(r, 1);
    for (std::size_t r = 0; r < generated.RowCount(); ++r) generatedSum += generated.Float(r, 1);
    EXPECT_NEAR(BrazilianNumber(first[6]), replacedSum, 0.005);
    EXPECT_NEAR(BrazilianNumber(first[7]), generatedSum, 0.005);
    // The difference is generated minus replaced: 1000 replaced by 1200 gives 200.
    EXPECT_NEAR(BrazilianNumber(first[8]), generatedSum - replacedSum, 0.005);
    EXPECT_TRUE(first[7].contains(',')) << first[7].toStdString();

    ASSERT_GT(lines.size(), 1 + int(replaced.RowCount() + generated.RowCount()));
    int line = 2;
    // The replaced accounts come first, then the generated ones; the line counter runs on from one
    // table to the next and is not reset.
    for (const auto& [kind, table] : {std::pair{"Conta substituída", &replaced}, std::pair{"Conta gerada", &generated}}) {
        for (std::size_t r = 0; r < table->RowCount(); ++r, ++line) {
            const QStringList f = SplitCsvLine(lines[line]);
            ASSERT_EQ(f.size(), 14) << lines[line].toStdString();
            EXPECT_EQ(f[0], QString::fromUtf8(kind));
            EXPECT_EQ(f[2], first[2]);  // whose account it is
            EXPECT_EQ(f[9], QString::fromStdString(table->DateTime(r, 0).DateOnly().ToString()));
            EXPECT_NEAR(BrazilianNumber(f[13]), table->Float(r, 1), 0.005);
            EXPECT_EQ(f[12], QString::fromUtf8(table->Text(r, 2)));
        }
    }
    // Counts the renegotiation lines in the whole file, so the export covers the full list and not
    // just the current record.
    const int renegotiations = int(std::count_if(lines.begin(), lines.end(), [](const QString& l) {
        return l.startsWith(QStringLiteral("Renegociação;"));
    }));
    EXPECT_EQ(renegotiations, int(screen.cdsRenegociacao->RecordCount()));
    EXPECT_EQ(ui.Texts(vcl::MessageKind::Information).size(), 1);
}

TEST_F(ExportTest, XlsxFromTheContextMenuHasThreeSheetsOfRealNumbersAndDates) {
    TfrmRenegociacao& screen = ScreenWithList();
    const QString path = folder.filePath(QStringLiteral("lista"));  // the ending comes from the format
    ui.QueueSaveFileName(path);
    FocusInto(screen.dbgPadrao);
    QMenu* popup = screen.comandos->ppmGrade->Menu();
    // The menu key opens it, Esc closes it; Shift+F10 opens it as well.
    QTest::keyClick(screen.dbgPadrao, Qt::Key_Menu);
    ASSERT_TRUE(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    QTest::keyClick(screen.dbgPadrao, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(popup->isVisible());
    EXPECT_TRUE(screen.comandos->ppmExportar->Enabled());
    // Clicks the entry where it is drawn, so the popup's own mouse handling is tested and not just
    // the command behind it.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(screen.comandos->ppmExportar->Action()).center());
    FlushEvents();
    ASSERT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    const QString xlsx = path + QStringLiteral(".xlsx");
    ASSERT_TRUE(QFile::exists(xlsx));
    // REC_KEEP_EXPORTS names a folder where the workbook is kept to look at.
    if (qEnvironmentVariableIsSet("REC_KEEP_EXPORTS"))
        QFile::copy(xlsx, QDir(qEnvironmentVariable("REC_KEEP_EXPORTS")).filePath(QStringLiteral("lista.xlsx")));

    const QByteArray workbook = Unzipped(xlsx, QStringLiteral("xl/workbook.xml"));
    for (const char* sheet : {"Renegociações", "Contas substituídas", "Contas geradas"})
        EXPECT_TRUE(QString::fromUtf8(workbook).contains(QStringLiteral("name=\"%1\"").arg(QString::fromUtf8(sheet))))
            << sheet;
    // A cell stores only an index, so the style table is needed to tell a date or an amount from a
    // bare number.
    const QStringList formats = StyleFormats(Unzipped(xlsx, QStringLiteral("xl/styles.xml")));
    const XlsxSheet list = ReadSheet(Unzipped(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")));
    const XlsxSheet generated = ReadSheet(Unzipped(xlsx, QStringLiteral("xl/worksheets/sheet3.xml")));

    EXPECT_EQ(list.at("A1").value, "Data");
    EXPECT_EQ(list.at("H1").value, "Diferença");
    const db::RowTable& rows = screen.cdsRenegociacao->Table();
    // A date is a number styled as a Brazilian date.
    const XlsxCell& date = list.at("A2");
    EXPECT_EQ(date.type, QString());
    // The cell holds the same day count as the data set's TDateTime, with the time of day as its
    // fraction, so it is compared without any conversion.
    EXPECT_DOUBLE_EQ(date.value.toDouble(), rows.DateTime(0, rows.FieldIndex("DTHISTRENEGOFIN")).Value());
    // Only the start is compared, which leaves room for a time after the date.
    EXPECT_TRUE(formats.value(date.style).startsWith(QStringLiteral("dd/mm/yyyy"))) << formats.value(date.style).toStdString();
    // Texts are strings, amounts numbers in the grouped two-decimal format.
    EXPECT_EQ(list.at("B2").type, "inlineStr");
    EXPECT_EQ(list.at("B2").value, QString::fromUtf8(rows.Text(0, rows.FieldIndex("NMRAZSOCCLIE"))));
    const XlsxCell& total = list.at("G2");
    EXPECT_EQ(total.type, QString());
    EXPECT_EQ(formats.value(total.style), "#,##0.00");
    const db::RowTable accounts = GeneratedOf(std::string(rows.Text(0, rows.FieldIndex("CDFILIALNF"))),
                                              std::string(rows.Text(0, rows.FieldIndex("NRLANCTONF"))));
    double sum = 0;
    for (std::size_t r = 0; r < accounts.RowCount(); ++r) sum += accounts.Float(r, 1);
    EXPECT_NEAR(total.value.toDouble(), sum, 0.005);
    int listRows = 0;
    // Counts rows by their cells in column A, without the heading. Matching on the first letter
    // works while the sheet stays within 26 columns; a column AA would be counted too.
    for (const auto& [ref, cell] : list) listRows += ref.startsWith('A') && ref != "A1";
    EXPECT_EQ(listRows, int(screen.cdsRenegociacao->RecordCount()));

    // The generated accounts' sheet: whose (Data, Cliente), then the account.
    EXPECT_EQ(generated.at("B1").value, "Cliente");
    EXPECT_EQ(generated.at("G1").value, "Valor");
    // Row 2 is the first account of the first renegotiation only if that renegotiation has one,
    // and the reads of row 0 below need it as well.
    ASSERT_GT(accounts.RowCount(), 0u);
    EXPECT_EQ(generated.at("B2").value, list.at("B2").value);
    EXPECT_DOUBLE_EQ(generated.at("C2").value.toDouble(), accounts.DateTime(0, 0).Value());
    EXPECT_EQ(formats.value(generated.at("C2").style), "dd/mm/yyyy");
    EXPECT_NEAR(generated.at("G2").value.toDouble(), accounts.Float(0, 1), 1e-9);
    EXPECT_EQ(generated.at("F2").value, QString::fromUtf8(accounts.Text(0, 2)));
}

TEST_F(ExportTest, AFolderThatCannotBeWrittenGivesTheMessageAndLeavesNothing) {
    TfrmRenegociacao& screen = ScreenWithList();
    // /proc takes no new files, not even from the superuser, so these two targets are refused
    // whoever runs the test.
    QStringList targets{QStringLiteral("/proc/lista.xlsx"), QStringLiteral("/proc/lista.csv")};
    QTemporaryDir locked;
    if (::geteuid() != 0) {  // permissions do not hold the superuser back
        // Read and execute without write: the folder can be entered and listed, but no file can be
        // created in it.
        QFile::setPermissions(locked.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        targets << locked.filePath(QStringLiteral("lista.xlsx")) << locked.filePath(QStringLiteral("lista.csv"));
    }
    for (const QString& target : targets) {
        // The messages are counted per target, so the record of the one before must go.
        ui.ClearRecord();
        ui.QueueSaveFileName(target);
        ChooseFromMenu(screen, screen.comandos->mnuExportar);
        ASSERT_EQ(ui.Errors().size(), 1) << target.toStdString();
        EXPECT_TRUE(ui.Errors()[0].startsWith(QStringLiteral("Não foi possível gravar o arquivo \"%1\"").arg(target)))
            << ui.Errors()[0].toStdString();
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_TRUE(ui.Texts(vcl::MessageKind::Information).isEmpty());
    }
    // Write permission comes back so that the temporary folder can be removed when the test ends.
    QFile::setPermissions(locked.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(QDir(locked.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

// The accounts are fetched off the UI thread while a progress window shows:
// with the server held still, the window comes up and is cancelled as the
// person would, by the mouse or the keyboard; the server then goes on, and
// the export ends with nothing written and the old file kept.
struct CancelWay {
    // Shown by PrintTo in failure reports; the test's own name comes from the function at the end
    // of the instantiation.
    const char* name;
    std::function<void(QProgressDialog&, QPushButton&)> cancel;
};
void PrintTo(const CancelWay& way, std::ostream* os) { *os << way.name; }

class ExportCancelTest : public ExportTest, public ::testing::WithParamInterface<CancelWay> {};

TEST_P(ExportCancelTest, CancellingTheProgressWindowWritesNothingAndKeepsAnOldFile) {
    TfrmRenegociacao& screen = OpenScreen();
    LoadList(screen, 25);
    const int server = Backend().server->Pid();
    const QString path = folder.filePath(QStringLiteral("lista.csv"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("anterior");
    }
    ui.QueueSaveFileName(path);
    // A stopped process keeps its connections open, so the export's calls wait instead of failing,
    // which holds the progress window up long enough to be cancelled.
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    bool cancelled = false, shown = false;
    QElapsedTimer waited;
    waited.start();
    QTimer watch;
    // ChooseFromMenu does not return until the export ends, so the cancelling has to come from a
    // timer that fires in the event loop running meanwhile.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(w);
            // Once cancelled, later ticks leave the window alone, even if it is still visible
            // while the work winds down.
            if (!progress || !progress->isVisible() || cancelled) continue;
            shown = true;
            auto* button = progress->findChild<QPushButton*>();
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), "Cancelar");
            // The key presses need an active window, and offscreen a window does not become active
            // by itself.
            progress->activateWindow();
            QApplication::setActiveWindow(progress);
            GetParam().cancel(*progress, *button);
            cancelled = true;
        }
        // The server is resumed once the cancel is in, so that the pending call can finish. The
        // limit of 10 seconds does the same if no window ever appears, so the test fails instead
        // of hanging.
        if (cancelled || waited.elapsed() > 10'000) ::kill(server, SIGCONT);
    });
    watch.start(20);
    ChooseFromMenu(screen, screen.comandos->mnuExportar);
    // The timer stops before its captured locals go out of use. The signal after it makes sure the
    // server runs for the next tests, and does nothing to a process that is already running.
    watch.stop();
    ::kill(server, SIGCONT);
    EXPECT_TRUE(shown) << "no progress window while the server was held";
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    EXPECT_TRUE(ui.Texts(vcl::MessageKind::Information).isEmpty());
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "anterior");
    // Hidden entries are listed too, so a temporary file left behind would show up beside the old
    // one.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{QStringLiteral("lista.csv")});
}

INSTANTIATE_TEST_SUITE_P(
    ByMouseAndKeys, ExportCancelTest,
    ::testing::Values(
        CancelWay{"mouse on Cancelar", [](QProgressDialog&, QPushButton& b) { QTest::mouseClick(&b, Qt::LeftButton); }},
        CancelWay{"Esc", [](QProgressDialog& d, QPushButton&) { QTest::keyClick(&d, Qt::Key_Escape); }},
        CancelWay{"space on Cancelar",
                  [](QProgressDialog&, QPushButton& b) {
                      ASSERT_TRUE(b.hasFocus()) << "the window's one button has the focus";
                      QTest::keyClick(&b, Qt::Key_Space);
                  }}),
    [](const ::testing::TestParamInfo<CancelWay>& info) {
        // Test names may hold only letters, digits and underscores here, so the readable names
        // with spaces cannot be used. A fourth way needs its own branch, or it would be called
        // "Space" a second time.
        return std::string(info.index == 0 ? "Mouse" : info.index == 1 ? "Esc" : "Space");
    });

// Cancelling once the rows are in hand, while the file is being written:
// each writer sees it and the old file stays, with no temporary file left.
struct CancelledWrite {
    const char* file;
    // Returns false on a cancel and leaves error empty, which is how a cancel is told apart from a
    // write that failed.
    std::function<bool(const QString& path, QString& error, TWorkProgress&)> write;
};
void PrintTo(const CancelledWrite& w, std::ostream* os) { *os << w.file; }

class CancelledWriteTest : public ExportTest, public ::testing::WithParamInterface<CancelledWrite> {};

TEST_P(CancelledWriteTest, EscWhileWritingKeepsTheOldFile) {
    TfrmRenegociacao& screen = OpenScreen();
    const QString path = folder.filePath(QString::fromLatin1(GetParam().file));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("anterior");
    }
    QTimer escape;
    // Waits for the progress window to show, sends it one Esc and stops. It runs in the event loop
    // while the work below waits for that cancel.
    QObject::connect(&escape, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible()) {
                QApplication::setActiveWindow(progress);
                QTest::keyClick(progress, Qt::Key_Escape);
                escape.stop();
            }
    });
    escape.start(20);
    // Starts as true so that the check below fails if the work was never run.
    bool written = true;
    QString error;
    const bool ended = RunWithProgress(&screen, QStringLiteral("Gravando…"), [&](TWorkProgress& progress) {
        // The rows are in hand; the person cancels before the writing ends.
        QElapsedTimer waited;
        // The writer is called only after the cancel has arrived, so the outcome does not depend
        // on how fast a one-row file is written. After 10 seconds it is called anyway, and the
        // expectations then fail instead of the test hanging.
        waited.start();
        while (!progress.Cancelled() && waited.elapsed() < 10'000) QThread::msleep(5);
        written = GetParam().write(path, error, progress);
    });
    EXPECT_FALSE(ended);
    EXPECT_FALSE(written);
    // Cancelling is the person's choice and not a failure, so there is no reason text to show.
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "anterior");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{QString::fromLatin1(GetParam().file)});
}

// The smallest book with content: one renegotiation and no accounts of either kind. The values
// follow the list's columns; 45000.5 is a day count with half a day, that is noon, and the last
// amount is 12 less 10.
TExportBook OneRowList() {
    TExportBook book = ListBook();
    book.items.push_back({{45000.5, QStringLiteral("Cliente"), QStringLiteral("1"), QStringLiteral("Operador"),
                           QStringLiteral("Descrição"), 10.0, 12.0, 2.0},
                          {},
                          {}});
    return book;
}

INSTANTIATE_TEST_SUITE_P(
    EachFormat, CancelledWriteTest,
    ::testing::Values(
        CancelledWrite{"lista.csv", [](const QString& path, QString& error,
                                       TWorkProgress& p) { return WriteExport(OneRowList(), path, error, &p); }},
        CancelledWrite{"lista.xlsx", [](const QString& path, QString& error,
                                        TWorkProgress& p) { return WriteExport(OneRowList(), path, error, &p); }},
        CancelledWrite{"extrato.pdf",
                       [](const QString& path, QString& error, TWorkProgress& p) {
                           // The report has no book behind it, so a single paragraph of HTML is
                           // enough to reach the PDF writer's own check for a cancel.
                           return WriteReportPdf(QStringLiteral("<p>extrato</p>"), path, error, false, &p);
                       }}),
    [](const ::testing::TestParamInfo<CancelledWrite>& info) {
        // Chosen by position, so the order must match the values above, and a new format needs a
        // branch of its own to keep the names distinct.
        return std::string(info.index == 0 ? "Csv" : info.index == 1 ? "Xlsx" : "Pdf");
    });

TEST_F(ExportTest, ListCommandsWaitForAListWithRows) {
    TfrmRenegociacao& screen = OpenScreen();
    // Habilita sets the commands from the state of the list at the moment it is called, so it is
    // called again after the list is loaded.
    screen.comandos->Habilita();
    EXPECT_FALSE(screen.comandos->mnuExportar->Enabled());
    EXPECT_FALSE(screen.comandos->mnuRelatorio->Enabled());
    EXPECT_FALSE(screen.comandos->mnuGrafico->Enabled());
    LoadList(screen, 2);
    screen.comandos->Habilita();
    EXPECT_TRUE(screen.comandos->mnuExportar->Enabled());
    EXPECT_TRUE(screen.comandos->mnuGrafico->Enabled());
    // The defined items keep their places; the new ones come after them.
    vcl::TMenuItem& menu = *screen.mnuManutencao;
    // Positions are taken from the end: n - 5 to n - 1 are the added entries and n - 6 is the last
    // defined one. Another entry added at the end shifts all of these offsets.
    const int n = menu.Count();
    EXPECT_EQ(menu.Items(n - 5)->Name(), "N4");
    EXPECT_EQ(menu.Items(n - 4)->Caption(), "E&xportar…");
    EXPECT_EQ(menu.Items(n - 3)->Caption(), "&Relatório…");
    EXPECT_EQ(menu.Items(n - 2)->Caption(), "Excl&usões…");
    EXPECT_EQ(menu.Items(n - 1)->Caption(), "&Gráfico do período…");
    EXPECT_EQ(menu.Items(n - 6)->Name(), "mnuConfirmar");
}

}  // namespace
}  // namespace moduletest
