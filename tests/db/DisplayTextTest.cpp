/*
 * Checks the text shown for field values: first the number formatter alone, then whole fields
 * loaded from a packet, and last a field whose text comes from a handler. The results depend on
 * the process-wide default QLocale, so tests set it first and put the old one back afterwards.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "DataSetFixture.h"

namespace {

class BrazilianLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // A default-constructed QLocale copies the current default, so this must run before
        // setDefault.
        saved_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }
    void TearDown() override { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

struct FormatCase {
    const char* format;
    double value;
    const char* shown;
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which
// BrazilianLocale already brings.
class FormatFloatPtBr : public BrazilianLocale, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatFloatPtBr, ShowsWithTheLocaleSeparators) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(db::FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.shown))
        << c.format << " " << c.value;
}

// In the pattern "," asks for grouping and "." marks the decimals whatever the locale; the output
// uses the locale's own signs. Halves round away from zero, so 2.5 gives "3" and -2.5 gives "-3".
// 1.005 gives "1,01" although the nearest double lies just below it. Sections split by ";" serve
// positive, negative and zero values, and a negative section replaces the minus: -5 becomes
// "(5,00)".
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatFloatPtBr,
    ::testing::Values(FormatCase{"#,##0.00", 1234.5, "1.234,50"},
                      FormatCase{"#,##0.00", 0, "0,00"},
                      FormatCase{"#,##0.00", 0.004, "0,00"},         // rounds to zero: no minus
                      FormatCase{"#,##0.00", -0.004, "0,00"},
                      FormatCase{"#,##0.00", -1234.567, "-1.234,57"},
                      FormatCase{"#,##0.00", 1234567.891, "1.234.567,89"},
                      FormatCase{"#,##0.00", 999.995, "1.000,00"},   // carry into a new group
                      FormatCase{"#,##0.00", 1e15, "1.000.000.000.000.000,00"},
                      FormatCase{"0.00", 1.005, "1,01"},             // decimal, not binary, rounding
                      FormatCase{"0.00", 2.675, "2,68"},
                      FormatCase{"0", 2.5, "3"},
                      FormatCase{"0", -2.5, "-3"},
                      FormatCase{"000", 7, "007"},
                      FormatCase{"#.##", 0.5, ",5"},
                      FormatCase{"0.0#", 1.5, "1,5"},
                      FormatCase{"0.0#", 1.257, "1,26"},
                      FormatCase{"#,##0.00;(#,##0.00)", -5, "(5,00)"},
                      FormatCase{"0.00;-0.00;\"zero\"", 0, "zero"},
                      FormatCase{"R$ #,##0.00", 10, "R$ 10,00"},
                      FormatCase{"0.00 'kg'", 3.25, "3,25 kg"}));

TEST(FormatFloat, FollowsTheDefaultLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // EXPECT rather than ASSERT: a failed ASSERT would return here and leave the US locale set for
    // later tests.
    EXPECT_EQ(db::FormatFloat("#,##0.00", 1234.5), "1,234.50");
    QLocale::setDefault(saved);
}

class FieldDisplay : public BrazilianLocale {};

TEST_F(FieldDisplay, AmountsDatesAndTextsShowForTheLocale) {
    QObject owner;
    db::TClientDataSet cds(&owner, "cdsContaOrigem");
    db::TDateTimeField due(&owner, "cdsContaOrigemDTATUAVENREC", cds, "DTATUAVENREC");
    db::TStringField text(&owner, "cdsContaOrigemDSCONTAREC", cds, "DSCONTAREC", 200);
    db::TFloatField amount(&owner, "cdsContaOrigemVRATUAREC", cds, "VRATUAREC");
    amount.SetDisplayFormat("#,##0.00");
    amount.SetDisplayLabel("Valor");

    db::PacketWriter w({{"DTATUAVENREC", db::FieldType::DateTime, 0},
                        {"DSCONTAREC", db::FieldType::String, 200},
                        {"VRATUAREC", db::FieldType::Float, 0}});
    w.DateTime(rtl::TDateTime::FromDate(2024, 3, 15));
    w.Text("Parcela 1/3 – renegociação");
    w.Float(1234.5);
    // Second row: a date with a time, then nulls. A null still takes up its cell, so the row keeps
    // its three values.
    w.DateTime(rtl::TDateTime::FromDateTime(2024, 3, 15, 14, 30, 0));
    w.Null();
    w.Null();
    cds.SetData(w.Finish());

    // A value at midnight shows the date alone; the second row, with a time of day, adds hours and
    // minutes.
    EXPECT_EQ(due.DisplayText(), "15/03/2024");
    EXPECT_EQ(text.DisplayText(), QString::fromUtf8("Parcela 1/3 – renegociação"));
    EXPECT_EQ(amount.DisplayText(), "1.234,50");
    EXPECT_EQ(due.DisplayTextAt(1), "15/03/2024 14:30");
    EXPECT_EQ(text.DisplayTextAt(1), "");
    EXPECT_EQ(amount.DisplayTextAt(1), "");  // null, not "0,00"
    EXPECT_EQ(amount.DisplayLabel(), "Valor");
    // Without a label of its own a field shows its column name.
    EXPECT_EQ(text.DisplayLabel(), "DSCONTAREC");
    EXPECT_EQ(text.DisplayWidth(), 200);
    EXPECT_EQ(cds.RecNo(), 1u);  // reading other rows does not move
}

TEST_F(FieldDisplay, OnGetTextSeesTheRowBeingDrawn) {
    dbtest::ListFixture f;
    f.key.OnGetText = [&f](db::TField& field, QString& text, bool) {
        text = QString::fromStdString(field.AsString() + "/" + f.client.AsString());
    };
    f.cds.SetData(dbtest::ThreeRows());
    f.events.clear();
    EXPECT_EQ(f.key.DisplayText(), QString::fromUtf8("1/Padaria Pão Quente"));
    // Row indexes start at 0, so 2 is the third row. The `client` read inside the handler must
    // follow to that row too, and afterwards the current row is still the first, with no scroll
    // logged.
    EXPECT_EQ(f.key.DisplayTextAt(2), QString::fromUtf8("3/Açougue Boi Bom"));
    EXPECT_EQ(f.key.AsString(), "1");
    EXPECT_TRUE(f.events.empty());
}

}  // namespace
