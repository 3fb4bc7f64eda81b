/*
 * Checks how edit masks shape text, first through the function that lays a value into a mask, then
 * through an edit control fed by keys and by code. A mask has three parts split by semicolons: the
 * pattern, a flag telling whether the literals belong to the text, and the character shown for an
 * unfilled position.
 */
#include <gtest/gtest.h>

#include "GuiSupport.h"
#include "vcl/Form.h"
#include "vcl/StdCtrls.h"

using namespace vcl;

namespace {

TEST(FormatMaskText, LaysTheValueIntoTheMaskWithItsLiterals) {
    struct Case {
        const char* mask;
        const char* value;
        const char* expected;
    };
    // With flag 0 the literals are put in around the value, so "123" fills three positions and the
    // others show "_". With flag 1 the value brings its literals along.
    const Case cases[] = {
        {"999.999.999-99;0;_", "12345678909", "123.456.789-09"},
        {"99.999.999/9999-99;0;_", "11222333000181", "11.222.333/0001-81"},
        {"999.999.999-99;0;_", "123", "123.___.___-__"},
        {"999.999.999-99;1;_", "123.456.789-09", "123.456.789-09"},
        {"99;0; ", "7", "7 "},
        {">LL-0000;0;_", "ab1234", "AB-1234"},
        {"\\(99\\) 9999-9999;0;_", "1133334444", "(11) 3333-4444"},
        {"", "1234567", "1234567"},  // no mask: the value as it is
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatMaskText(c.mask, c.value), QString::fromUtf8(c.expected)) << c.mask << " " << c.value;
}

TEST(MaskEdit, TwoOptionalDigitsHoldNoBlanksAndNoLetters) {
    EXPECT_EQ(QtInputMask("99;0; "), "00; ");
    TForm form;
    auto* edit = new TMaskEdit(&form, "medCdEmpresa");
    edit->SetEditMask("99;0; ");
    edit->SetMaxLength(2);
    ASSERT_TRUE(guitest::Activate(&form));
    edit->setFocus();
    QStringList changes;
    edit->OnChange = [&](QObject*) { changes << edit->Text(); };

    QTest::keyClicks(edit, "1");
    EXPECT_EQ(edit->Text(), "1");
    QTest::keyClicks(edit, "x2");
    EXPECT_EQ(edit->Text(), "12");
    QTest::keyClicks(edit, "3");  // no third position
    EXPECT_EQ(edit->Text(), "12");
    // Four keys were typed, but the refused "x" and "3" raise no change.
    EXPECT_EQ(changes, (QStringList{"1", "12"}));

    edit->SetText("");
    EXPECT_EQ(edit->Text(), "");
    edit->SetText("05");
    EXPECT_EQ(edit->Text(), "05");
}

TEST(MaskEdit, WithoutSavedLiteralsTextHoldsOnlyTheTypedPositions) {
    TForm form;
    auto* edit = new TMaskEdit(&form, "medCpf");
    edit->SetEditMask("999.999.999-99;0;_");
    edit->SetText("12345678909");
    EXPECT_EQ(edit->EditText(), "123.456.789-09");
    EXPECT_EQ(edit->Text(), "12345678909");

    // Same digits, but flag 1 makes Text return the literals too.
    edit->SetEditMask("999.999.999-99;1;_");
    edit->SetText("12345678909");
    EXPECT_EQ(edit->Text(), "123.456.789-09");
}

}  // namespace
