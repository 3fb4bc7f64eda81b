/*
 * Pins down the CSV format from the single field up to the whole file. CsvText quotes and defuses
 * a text, CsvField first gives a value the form of its cell kind, and TCsvWriter joins finished
 * fields into lines without quoting them again, so callers must pass fields that are already
 * encoded.
 */
#include <gtest/gtest.h>

#include "lib/CsvWriter.h"
#include "rtl/DateTime.h"

namespace {

TEST(CsvText, QuotesWhatWouldSplitTheFieldAndDefusesFormulas) {
    struct Case {
        const char* text;
        const char* field;
    };
    const Case cases[] = {
        {"Maria da Silva", "Maria da Silva"},
        {"", ""},
        {"Rua A; nº 2", "\"Rua A; nº 2\""},
        {"o \"bom\" pagador", "\"o \"\"bom\"\" pagador\""},
        {"linha 1\nlinha 2", "\"linha 1\nlinha 2\""},
        {"fim\r", "\"fim\r\""},
        {" à esquerda", "\" à esquerda\""},
        {"à direita ", "\"à direita \""},
        {"=SOMA(A1:A9)", "'=SOMA(A1:A9)"},
        {"+55 11", "'+55 11"},
        {"-12", "'-12"},
        {"@usuario", "'@usuario"},
        {"\tcom tabulação", "'\tcom tabulação"},
        {"\rx", "\"'\rx\""},  // defused first, then quoted for the line break
        {"=\"x\";1", "\"'=\"\"x\"\";1\""},
        {"a=b", "a=b"},  // only a leading sign makes a formula
    };
    for (const auto& c : cases)
        EXPECT_EQ(lib::CsvText(QString::fromUtf8(c.text)), QString::fromUtf8(c.field)) << c.text;
}

TEST(CsvField, EachKindInItsBrazilianFormAndNullAsNothing) {
    // The same day at midnight and at 08:05:09: a Date cell drops the time, and a DateTime cell
    // leaves it out when it is midnight.
    const double day = rtl::TDateTime::FromDate(2026, 6, 1).Value();
    const double instant = rtl::TDateTime::FromDateTime(2026, 6, 1, 8, 5, 9).Value();
    struct Case {
        QVariant value;
        lib::TCellKind kind;
        const char* field;
    };
    const Case cases[] = {
        {1234.5, lib::TCellKind::Amount, "1234,50"},
        {-0.1, lib::TCellKind::Amount, "-0,10"},
        {day, lib::TCellKind::Date, "01/06/2026"},
        {instant, lib::TCellKind::Date, "01/06/2026"},
        {instant, lib::TCellKind::DateTime, "01/06/2026 08:05:09"},
        {day, lib::TCellKind::DateTime, "01/06/2026"},
        {QStringLiteral("=1+1"), lib::TCellKind::Text, "'=1+1"},
        {QStringLiteral("a;b"), lib::TCellKind::Text, "\"a;b\""},
        {QVariant(), lib::TCellKind::Amount, ""},
        {QVariant(), lib::TCellKind::Date, ""},
        {QVariant(), lib::TCellKind::Text, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lib::CsvField(c.value, c.kind), QString::fromUtf8(c.field)) << c.field;
}

TEST(TCsvWriter, ByteOrderMarkThenLinesEndedByCrLf) {
    lib::TCsvWriter csv;
    // The mark is there before any line is added, so even an empty export starts with it.
    EXPECT_EQ(csv.Bytes(), QByteArray("\xEF\xBB\xBF"));
    csv.AddLine({QStringLiteral("Tipo"), QStringLiteral("Valor")});
    // The null QString still takes its place as an empty field, which is why the expected line
    // ends in a semicolon before the line break.
    csv.AddLine({lib::CsvText(QStringLiteral("Conta; paga")), lib::CsvField(10.0, lib::TCellKind::Amount), QString()});
    // The mark can stand right before "Tipo" in one literal only because T is not a hexadecimal
    // digit; a heading starting with A to F would be read as part of the \xBF escape.
    EXPECT_EQ(csv.Bytes(), QByteArray("\xEF\xBB\xBFTipo;Valor\r\n\"Conta; paga\";10,00;\r\n"));
}

}  // namespace
