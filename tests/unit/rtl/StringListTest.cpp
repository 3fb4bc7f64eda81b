/*
 * Tests the string list as a set of name and value pairs: names match in any letter case, setting
 * a name again replaces its value, and an empty value removes the entry.
 */
#include <gtest/gtest.h>

#include "rtl/StringList.h"

TEST(StringList, NameValueEntries) {
    rtl::TStringList l;
    l.SetValue("stCliente", "0001;0002");
    l.SetValue("Outro", "x");
    EXPECT_EQ(l.Value("stCliente"), "0001;0002");
    EXPECT_EQ(l.Value("STCLIENTE"), "0001;0002");
    l.SetValue("stCliente", "0003");
    EXPECT_EQ(l.Count(), 2u);
    EXPECT_EQ(l.Value("stCliente"), "0003");
    EXPECT_EQ(l.Value("ausente"), "");
}

TEST(StringList, EmptyValueRemovesTheEntry) {
    rtl::TStringList l;
    l.SetValue("stCliente", "0001");
    l.SetValue("stCliente", "");
    EXPECT_FALSE(l.IndexOfName("stCliente"));
    EXPECT_EQ(l.Count(), 0u);
    // Clearing a name that was never set must not add an entry.
    l.SetValue("nunca", "");
    EXPECT_EQ(l.Count(), 0u);
}

TEST(StringList, TextRoundTripKeepsValuesWithEquals) {
    rtl::TStringList l;
    // Splitting at the last equals sign would turn this into name "a=1" with value "2".
    l.SetValue("a", "1=2");
    l.SetValue("b", "ç");
    rtl::TStringList m;
    m.SetText(l.Text());
    EXPECT_EQ(m, l);
    EXPECT_EQ(m.Value("a"), "1=2");
}
