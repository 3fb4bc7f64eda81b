#include <gtest/gtest.h>

#include "db/Packet.h"
#include "rtl/Exceptions.h"

namespace {

std::vector<db::FieldDef> SampleFields() {
    return {{"NMCLIENTE", db::FieldType::String, 50},
            {"DTVENC", db::FieldType::DateTime, 0},
            {"VRATUAREC", db::FieldType::Float, 0},
            {"QTD", db::FieldType::Integer, 0},
            {"IDATIVO", db::FieldType::Boolean, 0}};
}

TEST(PacketRoundTrip, WriterOutputDecodesToTheSameValues) {
    db::PacketWriter writer(SampleFields());
    writer.Text("José da Silva Comércio Ltda.");
    writer.DateTime(rtl::TDateTime::FromDate(2024, 2, 29));
    writer.Float(1234.5);
    writer.Integer(-7);
    writer.Boolean(true);
    writer.Null();
    writer.Null();
    writer.Integer(3);  // a whole number in a float column
    writer.Value(rtl::Variant(std::int64_t(1) << 40));
    writer.Value(rtl::Variant(false));
    EXPECT_EQ(writer.RowCount(), 2u);

    const db::RowTable t = db::DecodePacket(writer.Finish());
    EXPECT_EQ(t.Fields(), SampleFields());
    ASSERT_EQ(t.RowCount(), 2u);
    EXPECT_EQ(t.Text(0, 0), "José da Silva Comércio Ltda.");
    EXPECT_EQ(t.DateTime(0, 1), rtl::TDateTime::FromDate(2024, 2, 29));
    EXPECT_DOUBLE_EQ(t.Float(0, 2), 1234.5);
    EXPECT_EQ(t.Integer(0, 3), -7);
    EXPECT_TRUE(t.Boolean(0, 4));
    EXPECT_TRUE(t.IsNull(1, 0));
    EXPECT_EQ(t.AsString(1, 0), "");
    EXPECT_TRUE(t.IsNull(1, 1));
    EXPECT_DOUBLE_EQ(t.Float(1, 2), 3.0);
    EXPECT_EQ(t.Integer(1, 3), std::int64_t(1) << 40);
    EXPECT_FALSE(t.IsNull(1, 4));
    EXPECT_FALSE(t.Boolean(1, 4));
}

TEST(PacketRoundTrip, TableEncodesAndDecodesUnchanged) {
    db::RowTable t(SampleFields());
    for (int i = 0; i < 3; ++i) {
        const auto r = t.AppendRow();
        t.SetText(r, 0, "cliente " + std::to_string(i));
        t.SetDateTime(r, 1, rtl::TDateTime(45000.5 + i));
        t.SetFloat(r, 2, 0.1 * i);
    }
    t.RemoveRow(1);
    const db::RowTable back = db::DecodePacket(db::EncodePacket(t));
    ASSERT_EQ(back.RowCount(), 2u);
    EXPECT_EQ(back.AsString(1, 0), "cliente 2");
    EXPECT_EQ(back.DateTime(1, 1), rtl::TDateTime(45002.5));
    EXPECT_DOUBLE_EQ(back.Float(1, 2), 0.2);
    EXPECT_TRUE(back.IsNull(0, 3));
    EXPECT_EQ(db::EncodePacket(back), db::EncodePacket(t));
}

TEST(PacketRoundTrip, ChangePacketKeepsRowsAndMarks) {
    db::ChangePacket changes{db::RowTable(SampleFields()), {}};
    const auto r = changes.rows.AppendRow();
    changes.rows.SetText(r, 0, "excluído");
    changes.kinds.push_back(db::ChangeKind::Deleted);

    const db::ChangePacket back = db::DecodeChangePacket(db::EncodeChangePacket(changes));
    ASSERT_EQ(back.rows.RowCount(), 1u);
    EXPECT_EQ(back.rows.Text(0, 0), "excluído");
    EXPECT_EQ(back.kinds, std::vector<db::ChangeKind>{db::ChangeKind::Deleted});
}

TEST(PacketRoundTrip, DataAndChangePacketsAreNotInterchangeable) {
    db::ChangePacket empty{db::RowTable(SampleFields()), {}};
    EXPECT_THROW(db::DecodePacket(db::EncodeChangePacket(empty)), rtl::EDecodeError);
    EXPECT_THROW(db::DecodeChangePacket(db::EncodePacket(db::RowTable(SampleFields()))),
                 rtl::EDecodeError);
}

TEST(PacketWriter, RefusesAnIncompleteRowOrAMismatchedValue) {
    db::PacketWriter writer(SampleFields());
    EXPECT_THROW(writer.Float(1.0), rtl::Exception);  // text column first
    writer.Text("a");
    EXPECT_THROW(writer.Finish(), rtl::Exception);
}

}  // namespace

namespace {

// A packet of one text field holding `names`, with the last rows reordered.
std::vector<std::string> Reordered(const std::vector<std::string>& names, const std::vector<std::size_t>& order) {
    db::PacketWriter writer({{"NOME", db::FieldType::String, 400}});
    for (const auto& n : names) writer.Text(n);
    writer.ReorderLastRows(order);
    writer.Text("depois");  // rows written after a reorder follow it
    const db::RowTable t = db::DecodePacket(writer.Finish());
    std::vector<std::string> out;
    for (std::size_t r = 0; r < t.RowCount(); ++r) out.emplace_back(t.Text(r, 0));
    return out;
}

}  // namespace

TEST(PacketWriter, ReordersTheLastRowsInPlace) {
    using V = std::vector<std::string>;
    struct Case {
        V names;
        std::vector<std::size_t> order;
        V want;
    };
    for (const Case& c : {
             Case{{"a", "bb", "ccc", "dddd", "e"}, {2, 0, 1}, {"a", "bb", "e", "ccc", "dddd", "depois"}},
             Case{{"um", "dois"}, {1, 0}, {"dois", "um", "depois"}},
             Case{{"um", "dois", "três"}, {0, 1, 2}, {"um", "dois", "três", "depois"}},
             Case{{"um", "dois"}, {}, {"um", "dois", "depois"}},
             Case{{"", std::string(300, 'x'), "z"}, {2, 1, 0}, {"z", std::string(300, 'x'), "", "depois"}},
         })
        EXPECT_EQ(Reordered(c.names, c.order), c.want);
    // A second reorder of rows already moved sees them where they now are.
    db::PacketWriter writer({{"NOME", db::FieldType::String, 20}});
    for (const char* n : {"a", "b", "c"}) writer.Text(n);
    writer.ReorderLastRows({2, 1, 0});
    writer.ReorderLastRows({1, 0});
    const db::RowTable t = db::DecodePacket(writer.Finish());
    ASSERT_EQ(t.RowCount(), 3u);
    EXPECT_EQ(std::string(t.Text(0, 0)) + std::string(t.Text(1, 0)) + std::string(t.Text(2, 0)), "cab");
}

TEST(PacketWriter, RefusesAReorderOfRowsItDoesNotHave) {
    const std::vector<db::FieldDef> two{{"A", db::FieldType::String, 5}, {"B", db::FieldType::Integer, 0}};
    db::PacketWriter writer(two);
    writer.Text("x");
    writer.Integer(1);
    writer.Text("y");
    EXPECT_THROW(writer.ReorderLastRows({0}), rtl::Exception);  // a row half written
    writer.Integer(2);
    for (const std::vector<std::size_t>& bad : {std::vector<std::size_t>{0, 0}, {0, 2}, {2, 1, 0}})
        EXPECT_THROW(writer.ReorderLastRows(bad), rtl::Exception);
    const db::RowTable t = db::DecodePacket(writer.Finish());
    ASSERT_EQ(t.RowCount(), 2u);
    EXPECT_EQ(t.Text(0, 0), "x");
    EXPECT_EQ(t.Integer(1, 1), 2);
}
