/*
 * Tests the in-memory table: cells take the type of their column, whatever type the value came in,
 * and reads convert back or throw. Rows are addressed by their present position, so a removal
 * renumbers those after it. Copies, and tables decoded from a packet, must go on working once
 * their source has changed or gone.
 */
#include <gtest/gtest.h>

#include "db/Packet.h"
#include "db/RowTable.h"
#include "rtl/Exceptions.h"

namespace {

db::RowTable OneOfEach() {
    return db::RowTable({{"T", db::FieldType::String, 10},
                         {"D", db::FieldType::DateTime, 0},
                         {"F", db::FieldType::Float, 0},
                         {"I", db::FieldType::Integer, 0},
                         {"B", db::FieldType::Boolean, 0}});
}

TEST(RowTable, ValuesAreStoredAsTheirColumnsType) {
    db::RowTable t = OneOfEach();
    const auto r = t.AppendRow();
    t.SetValue(r, 0, rtl::Variant(12.5));            // a number into text: its decimal form
    t.SetValue(r, 1, rtl::Variant(std::int64_t(45000)));  // a day count
    t.SetValue(r, 2, rtl::Variant(7));               // an integer into float
    t.SetValue(r, 3, rtl::Variant(3.0));             // a whole float into integer
    t.SetValue(r, 4, rtl::Variant(true));
    EXPECT_EQ(t.Value(r, 0), rtl::Variant("12.5"));
    EXPECT_EQ(t.Value(r, 1), rtl::Variant(rtl::TDateTime(45000)));
    EXPECT_EQ(t.Value(r, 2), rtl::Variant(7.0));
    EXPECT_EQ(t.Value(r, 3), rtl::Variant(std::int64_t(3)));
    // Day 45000 counted from 30 December 1899.
    EXPECT_EQ(t.AsString(r, 1), "15/03/2023");
    EXPECT_EQ(t.AsString(r, 2), "7");

    // Conversion stops where it would lose or guess something: 3.0 went into the integer column
    // above, but 2.5 is refused, and so is 1 for a boolean.
    EXPECT_THROW(t.SetValue(r, 2, rtl::Variant("1,5")), rtl::Exception);
    EXPECT_THROW(t.SetValue(r, 3, rtl::Variant(2.5)), rtl::Exception);
    EXPECT_THROW(t.SetValue(r, 4, rtl::Variant(1)), rtl::Exception);
    EXPECT_THROW(t.SetValue(r, 0, rtl::VarArrayOf({1, 2})), rtl::Exception);
    // Columns run from 0 to 4 and the only row is 0, so both positions are just past the end.
    EXPECT_THROW(t.SetNull(r, 5), rtl::Exception);
    EXPECT_THROW(t.SetNull(1, 0), rtl::Exception);
    EXPECT_EQ(t.Value(r, 2), rtl::Variant(7.0));  // refused values change nothing
}

TEST(RowTable, TypedReadsConvertOrRefuse) {
    db::RowTable t({{"T", db::FieldType::String, 10}});
    t.SetText(t.AppendRow(), 0, "42");
    t.SetText(t.AppendRow(), 0, "quarenta");
    // Left null: typed reads give 0.0 and empty text, where the unreadable "quarenta" throws.
    t.AppendRow();
    EXPECT_DOUBLE_EQ(t.Float(0, 0), 42.0);
    EXPECT_EQ(t.Integer(0, 0), 42);
    EXPECT_THROW(t.Float(1, 0), rtl::Exception);
    EXPECT_THROW(t.DateTime(1, 0), rtl::Exception);
    EXPECT_EQ(t.Float(2, 0), 0.0);
    EXPECT_EQ(t.AsString(2, 0), "");
    EXPECT_TRUE(t.Value(2, 0).IsNull());
}

TEST(RowTable, CopiesAreIndependentAndShareNoWritableText) {
    db::RowTable a({{"T", db::FieldType::String, 40}});
    a.SetText(a.AppendRow(), 0, "primeiro");
    db::RowTable b = a;
    a.SetText(a.AppendRow(), 0, "só em a");
    b.SetText(b.AppendRow(), 0, "só em b");
    // Overwrites a text both tables had at the time of the copy; a must keep its own.
    b.SetText(0, 0, "trocado em b");
    ASSERT_EQ(a.RowCount(), 2u);
    ASSERT_EQ(b.RowCount(), 2u);
    EXPECT_EQ(a.Text(0, 0), "primeiro");
    EXPECT_EQ(a.Text(1, 0), "só em a");
    EXPECT_EQ(b.Text(0, 0), "trocado em b");
    EXPECT_EQ(b.Text(1, 0), "só em b");
}

TEST(RowTable, DecodedTextOutlivesThePacketHandle) {
    db::RowTable t;
    {
        db::PacketWriter w({{"NOME", db::FieldType::String, 20}});
        w.Text("Conceição");
        t = db::DecodePacket(w.Finish());
    }
    db::RowTable copy = t;
    // The writer, the packet and the first table are gone by now, so the copy has to keep the text
    // alive by itself.
    t = db::RowTable();
    EXPECT_EQ(copy.Text(0, 0), "Conceição");
    EXPECT_GE(copy.MemoryUsage(), 16u);
}

TEST(RowTable, RemovingRowsKeepsTheOrderOfTheRest) {
    db::RowTable t({{"N", db::FieldType::Integer, 0}});
    for (int i = 0; i < 5; ++i) t.SetInteger(t.AppendRow(), 0, i);
    t.RemoveRow(0);
    // Rows now hold 1, 2, 3, 4, so index 2 is the value 3.
    t.RemoveRow(2);  // the value 3
    ASSERT_EQ(t.RowCount(), 3u);
    EXPECT_EQ(t.Integer(0, 0), 1);
    EXPECT_EQ(t.Integer(1, 0), 2);
    EXPECT_EQ(t.Integer(2, 0), 4);
    EXPECT_THROW(t.RemoveRow(3), rtl::Exception);
    db::RowTable log(t.Fields());
    log.AppendRowFrom(t, 2);
    EXPECT_EQ(log.Integer(0, 0), 4);
    // Field names are matched without regard to case, and an unknown name gives -1 instead of
    // throwing.
    EXPECT_EQ(t.FieldIndex("n"), 0);
    EXPECT_EQ(t.FieldIndex("M"), -1);
}

}  // namespace
