/*
 * Checks a binary packet format in both directions: rows go in through the streaming PacketWriter
 * or a RowTable, are decoded, and are compared cell by cell. Later tests compare the raw bytes
 * with msgpack's own packer and with hex literals. The writer is positional: each call fills the
 * next field in declaration order, and the last field closes the row. Reordering and reading back
 * work on whole rows only, and Finish comes last because it hands the bytes over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <msgpack.hpp>

#include "db/Packet.h"
#include "rtl/Exceptions.h"
#include "support/MessagePackForms.h"

namespace {

// The order is part of the tests: writer calls follow it and the checks use column indexes 0 to 4,
// so moving a field breaks both.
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
    // A null takes up a cell like any other value. These two fill columns 0 and 1 of the second
    // row, which puts the next call in column 2.
    writer.Null();
    writer.Null();
    writer.Integer(3);  // a whole number in a float column
    // The cast comes before the shift because 1 << 40 does not fit an int. The value also needs
    // more than 32 bits, so a narrower integer cell would show up here.
    writer.Value(rtl::Variant(std::int64_t(1) << 40));
    // False must come back as a value and not as a null, hence the separate IsNull and Boolean
    // checks on this cell below.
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
    // AsString gives a null as empty text, so only IsNull tells it from a text that was really
    // empty.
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
        // Columns 3 and 4 are left unset in each row and must travel as nulls.
        const auto r = t.AppendRow();
        t.SetText(r, 0, "cliente " + std::to_string(i));
        t.SetDateTime(r, 1, rtl::TDateTime(45000.5 + i));
        t.SetFloat(r, 2, 0.1 * i);
    }
    // Rows 0 and 2 remain and the old row 2 moves up to index 1, which is why row 1 is expected to
    // hold "cliente 2", 45002.5 and 0.2.
    t.RemoveRow(1);
    const db::RowTable back = db::DecodePacket(db::EncodePacket(t));
    ASSERT_EQ(back.RowCount(), 2u);
    EXPECT_EQ(back.AsString(1, 0), "cliente 2");
    EXPECT_EQ(back.DateTime(1, 1), rtl::TDateTime(45002.5));
    EXPECT_DOUBLE_EQ(back.Float(1, 2), 0.2);
    EXPECT_TRUE(back.IsNull(0, 3));
    // The decoded table never had a row removed, so equal bytes show that the removal leaves no
    // trace in the encoding.
    EXPECT_EQ(db::EncodePacket(back), db::EncodePacket(t));
}

TEST(PacketRoundTrip, ChangePacketKeepsRowsAndMarks) {
    db::ChangePacket changes{db::RowTable(SampleFields()), {}};
    const auto r = changes.rows.AppendRow();
    changes.rows.SetText(r, 0, "excluído");
    // Marks and rows are matched by position, kinds[i] belonging to row i, so each appended row
    // needs one mark pushed in the same order.
    changes.kinds.push_back(db::ChangeKind::Deleted);

    const db::ChangePacket back = db::DecodeChangePacket(db::EncodeChangePacket(changes));
    ASSERT_EQ(back.rows.RowCount(), 1u);
    EXPECT_EQ(back.rows.Text(0, 0), "excluído");
    EXPECT_EQ(back.kinds, std::vector<db::ChangeKind>{db::ChangeKind::Deleted});
}

TEST(PacketRoundTrip, DataAndChangePacketsAreNotInterchangeable) {
    // Both packets have the same fields and no rows, which leaves the packet's kind as the only
    // ground for refusing them.
    db::ChangePacket empty{db::RowTable(SampleFields()), {}};
    EXPECT_THROW(db::DecodePacket(db::EncodeChangePacket(empty)), rtl::EDecodeError);
    EXPECT_THROW(db::DecodeChangePacket(db::EncodePacket(db::RowTable(SampleFields()))),
                 rtl::EDecodeError);
}

TEST(PacketWriter, RefusesAnIncompleteRowOrAMismatchedValue) {
    db::PacketWriter writer(SampleFields());
    EXPECT_THROW(writer.Float(1.0), rtl::Exception);  // text column first
    // The refused Float must not have used up the cell: the writer still stands at column 0 and
    // takes the text there.
    writer.Text("a");
    // One of five cells is written, so the row is still open and the packet cannot be closed.
    EXPECT_THROW(writer.Finish(), rtl::Exception);
}

}  // namespace

namespace {

// A packet of one text field holding `names`, with the last rows reordered.
std::vector<std::string> Reordered(const std::vector<std::string>& names, const std::vector<std::size_t>& order) {
    db::PacketWriter writer({{"NOME", db::FieldType::String, 400}});
    for (const auto& n : names) writer.Text(n);
    // The length of the order says how many of the last rows move, and order[i] is the old place,
    // within that group, of the row that goes to place i. With a, bb, ccc, dddd, e and {2, 0, 1}
    // the group is ccc, dddd, e and becomes e, ccc, dddd.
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
             // The cases cover a group smaller than the packet, a plain swap, an order that
             // changes nothing, an empty order, and rows of very unequal length, where moving one
             // shifts where the others begin.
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
    // This turns a, b, c into c, b, a. The next order covers only the last two, b and a, and swaps
    // them, giving c, a, b.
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
    // The order {0} would suit the one finished row, so it is the open second row that causes the
    // refusal.
    EXPECT_THROW(writer.ReorderLastRows({0}), rtl::Exception);  // a row half written
    writer.Integer(2);
    // With two rows written, {0, 0} repeats one and loses the other, {0, 2} names a place outside
    // the group, and {2, 1, 0} asks for more rows than there are.
    for (const std::vector<std::size_t>& bad : {std::vector<std::size_t>{0, 0}, {0, 2}, {2, 1, 0}})
        EXPECT_THROW(writer.ReorderLastRows(bad), rtl::Exception);
    // Refused orders must leave the writer usable and the rows where they were.
    const db::RowTable t = db::DecodePacket(writer.Finish());
    ASSERT_EQ(t.RowCount(), 2u);
    EXPECT_EQ(t.Text(0, 0), "x");
    EXPECT_EQ(t.Integer(1, 1), 2);
}

// Rows just written are read back for ordering: every value form the writer
// uses must be stepped over to reach a later cell.
TEST(PacketWriter, ReadsBackTheCellsOfRowsItWrote) {
    // Z stands last, so reading it means getting past five cells whose lengths vary from row to
    // row. T is declared at 70000 to admit the 65,536-byte text.
    const std::vector<db::FieldDef> fields{{"N", db::FieldType::Integer, 0},   {"V", db::FieldType::Float, 0},
                                           {"D", db::FieldType::DateTime, 0},  {"B", db::FieldType::Boolean, 0},
                                           {"T", db::FieldType::String, 70000}, {"Z", db::FieldType::String, 5}};
    struct Row {
        std::int64_t n;
        bool nullFloat;
        std::string text;
        bool nullText;
    };
    // The values sit on both sides of msgpack's size steps. Text up to 31 bytes has a one-byte
    // header, then the length takes one byte up to 255, two up to 65,535 and four beyond. The
    // integers run from a single byte (5, -3) to a full 64-bit form (1 << 40 and its negative).
    const Row rows[] = {
        {5, false, "", false},
        {-3, true, std::string(31, 'a'), false},
        {200, false, std::string(32, 'b'), false},
        {-100, false, std::string(255, 'c'), false},
        {40'000, false, std::string(256, 'd'), false},
        {-40'000, false, std::string(65'536, 'e'), false},
        {std::int64_t{1} << 40, false, "ação", true},
        {-(std::int64_t{1} << 40), false, "x", false},
    };
    db::PacketWriter w(fields);
    for (const Row& r : rows) {
        w.Integer(r.n);
        r.nullFloat ? w.Null() : w.Float(0.25);
        w.DateTime(rtl::TDateTime(45000.5));
        w.Boolean(r.n > 0);
        r.nullText ? w.Null() : w.Text(r.text);
        w.Text("fim");
    }
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        // Row 0 holds an empty text and row 6 a null, and WrittenText returns "" for both.
        // WrittenBytes is the call that can tell them apart.
        EXPECT_EQ(w.WrittenText(i, 4), rows[i].nullText ? "" : rows[i].text);
        EXPECT_EQ(w.WrittenText(i, 5), "fim");
        // Equal values, equal bytes: a date compares as written.
        EXPECT_EQ(w.WrittenBytes(i, 2), w.WrittenBytes(0, 2));
    }
    // Row 1 has the null float, and 0xc0 is msgpack's nil.
    EXPECT_EQ(w.WrittenBytes(1, 1), "\xc0");
    EXPECT_THROW(w.WrittenText(0, 0), rtl::Exception);  // an integer is no text
    EXPECT_THROW(w.WrittenText(0, 6), rtl::Exception);  // no such field
    EXPECT_THROW(w.WrittenText(std::size(rows), 5), rtl::Exception);  // no such row
    // This opens a ninth row. Its first cell is already written, yet it must stay unreadable until
    // the row is complete.
    w.Integer(1);
    EXPECT_THROW(w.WrittenBytes(std::size(rows), 0), rtl::Exception);  // a row half written

    // After a reorder, rows are read where they now stand.
    db::PacketWriter names({{"NOME", db::FieldType::String, 20}});
    for (const char* n : {"a", "b", "c"}) names.Text(n);
    names.ReorderLastRows({2, 0, 1});
    EXPECT_EQ(std::string(names.WrittenText(0, 0)) + std::string(names.WrittenText(1, 0)) +
                  std::string(names.WrittenText(2, 0)),
              "cab");
    // The returned packet is dropped here, but Finish has still taken the bytes from the writer.
    names.Finish();
    EXPECT_THROW(names.WrittenText(0, 0), rtl::Exception);  // the bytes are the packet's now
}

// The writer's bytes are the forms msgpack's own packer writes, value for
// value, except that numbers of float and date-time columns are always
// float 64 (the packer writes a whole double as an integer): the wire
// format does not depend on how the writer is built.
TEST(PacketWriter, WritesTheShortestFormsAndFloat64ForNumbers) {
    const std::vector<db::FieldDef> fields{{"T", db::FieldType::String, 70000}, {"D", db::FieldType::DateTime, 0},
                                           {"V", db::FieldType::Float, 0},      {"N", db::FieldType::Integer, 0},
                                           {"B", db::FieldType::Boolean, 0}};
    msgpack::sbuffer want;
    // The packer writes straight into the buffer and holds nothing back, so raw want.write calls
    // can be mixed with its own as long as they come in wire order.
    msgpack::packer<msgpack::sbuffer> pk(want);
    // Writes the marker 0xcb and then the eight bytes from the highest down. Shifting the integer
    // image keeps the result independent of the host's byte order: 1.5 becomes cb
    // 3ff8000000000000.
    auto float64 = [&](double v) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
        char be[9] = {char(0xcb)};
        for (int i = 0; i < 8; ++i) be[1 + i] = char(bits >> (56 - 8 * i));
        want.write(be, sizeof be);
    };
    pk.pack_array(4);
    pk.pack(std::string("RECDATA"));
    pk.pack_uint64(1);
    pk.pack_array(std::uint32_t(fields.size()));
    for (const auto& f : fields) {
        pk.pack_array(3);
        pk.pack(f.name);
        pk.pack_uint8(std::uint8_t(f.type));
        pk.pack_uint32(std::uint32_t(f.size));
    }
    const std::size_t lengths[] = {0, 1, 31, 32, 255, 256, 65'535, 65'536};
    // Read with the same index as lengths, so the two arrays must keep the same number of entries.
    // Neighbours such as 127 and 128 straddle a change of form.
    const std::int64_t integers[] = {0, 127, 128, 65'536, -1, -33, -40'000, std::int64_t{1} << 40};
    // The row count goes out in the five-byte array form, since that is what the streaming writer
    // uses for any count. pack_array(8) would choose the single byte 0x98 and the comparison would
    // fail. Only the last byte is filled, which serves up to 255 rows.
    const char count[] = {char(0xdd), 0, 0, 0, char(std::size(lengths))};
    want.write(count, sizeof count);
    db::PacketWriter w(fields);
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        const std::string text(lengths[i], 't');
        const double v = 0.1 * double(i);
        pk.pack_array(5);
        pk.pack(text);
        float64(rtl::TDateTime(45000.0 + v).Value());  // a midnight first: a whole number
        if (i % 2) pk.pack_nil(); else float64(v);
        pk.pack_int64(integers[i]);
        // Cycles through false, true and null for i % 3 of 0, 1 and 2. The writer's call at the
        // end of the loop must follow the same cycle.
        if (i % 3 == 2) pk.pack_nil(); else if (i % 3) pk.pack_true(); else pk.pack_false();
        w.Text(text);
        w.DateTime(rtl::TDateTime(45000.0 + v));
        if (i % 2) w.Null(); else w.Float(v);
        w.Integer(integers[i]);
        if (i % 3 == 2) w.Null(); else w.Boolean(i % 3 == 1);
    }
    const rtl::Bytes got = w.Finish();
    const std::string_view expected(want.data(), want.size());
    // Both iterators must reach their ends, so a packet that is merely a prefix of the other fails
    // too. Reporting the offset avoids printing more than 130,000 bytes.
    const auto differ = std::mismatch(got.View().begin(), got.View().end(), expected.begin(), expected.end());
    EXPECT_TRUE(differ.first == got.View().end() && differ.second == expected.end())
        << "bytes differ at " << (differ.first - got.View().begin()) << " of " << got.Size() << " / " << expected.size();
}

// The bytes of small packets, pinned: whoever writes them, a packet of the
// same rows is these bytes.
TEST(PacketLayout, SmallPacketsAreExactlyTheseBytes) {
    using support::Hex;
    // One text field CDEMPRESA of 2, one row "01".
    db::RowTable company({{"CDEMPRESA", db::FieldType::String, 2}});
    company.SetText(company.AppendRow(), 0, "01");
    // A RowTable's row count takes the shortest form, here the single byte 91 for one row, unlike
    // the streaming writer's five bytes.
    EXPECT_EQ(Hex(db::EncodePacket(company).View()),
              "94" "a752454344415441" "01"
              "91" "93" "a94344454d5052455341" "00" "02"
              "91" "91" "a23031");

    // A field of each kind but date-time (written as a float), in several forms.
    const std::vector<db::FieldDef> fields{{"N", db::FieldType::Integer, 0}, {"V", db::FieldType::Float, 0},
                                           {"B", db::FieldType::Boolean, 0}, {"T", db::FieldType::String, 40}};
    const std::string fieldsHex = "94" "93a14e0300" "93a1560200" "93a1420400" "93a1540028";
    const std::string text(32, 'x');  // the shortest text past the one-byte header
    // In order: -33 in one byte after its marker, 1.5 as float 64, true, and a text header whose
    // length byte 20 is 32 in hex.
    const std::string firstRow = "94" "d0df" "cb3ff8000000000000" "c3" "d920" + Hex(text);
    // The float that is never set becomes c0, while the empty text becomes a0, so null and empty
    // stay distinct on the wire.
    const std::string secondRow = "94" "ccc8" "c0" "c2" "a0";
    db::RowTable table(fields);
    const std::size_t first = table.AppendRow(), second = table.AppendRow();
    table.SetInteger(first, 0, -33);
    table.SetFloat(first, 1, 1.5);
    table.SetBoolean(first, 2, true);
    table.SetText(first, 3, text);
    table.SetInteger(second, 0, 200);
    table.SetBoolean(second, 2, false);
    table.SetText(second, 3, "");
    const std::string dataHeader = "94" "a752454344415441" "01" + fieldsHex;
    EXPECT_EQ(Hex(db::EncodePacket(table).View()), dataHeader + "92" + firstRow + secondRow);

    // The streaming writer: the same, but for the rows' fixed 32-bit count.
    db::PacketWriter w(fields);
    // The comma operator evaluates from left to right, which the positional writer depends on.
    w.Integer(-33), w.Float(1.5), w.Boolean(true), w.Text(text);
    w.Integer(200), w.Null(), w.Boolean(false), w.Text("");
    EXPECT_EQ(Hex(w.Finish().View()), dataHeader + "dd00000002" + firstRow + secondRow);

    // A change packet: the rows as loaded, then one mark per row.
    db::ChangePacket changes{db::RowTable(fields), {db::ChangeKind::Deleted}};
    // Going through a Variant must give the same bytes as SetInteger did, since firstRow is reused
    // in the expected text.
    changes.rows.SetValue(changes.rows.AppendRow(), 0, rtl::Variant(std::int64_t{-33}));
    changes.rows.SetFloat(0, 1, 1.5);
    changes.rows.SetBoolean(0, 2, true);
    changes.rows.SetText(0, 3, text);
    // The outer array has five elements instead of four. The fifth is the list of marks, 91 01:
    // one entry, with Deleted written as 1.
    EXPECT_EQ(Hex(db::EncodeChangePacket(changes).View()),
              "95" "a852454344454c5441" "01" + fieldsHex + "91" + firstRow + "9101");
}

// Packets past a megabyte are written into pages of their own that grow by
// remapping: what was written before a growth is all still there, and the
// packet outlives its writer.
TEST(PacketWriter, PacketsOfEverySizeKeepEveryRow) {
    // A row takes roughly 64 bytes on average, so 17,000 rows come to just over a megabyte, while
    // 10 rows stay far below it and the larger counts force further growth.
    for (const std::size_t rows : {std::size_t{10}, std::size_t{17'000}, std::size_t{60'000}, std::size_t{200'000}}) {
        SCOPED_TRACE(rows);
        // Used both to write and to check. The length changes with r, so a misplaced row is
        // noticed, and the longest text, 108 bytes, stays within the field's 200.
        auto text = [](std::size_t r) { return "linha " + std::to_string(r) + std::string(r % 97, 'x'); };
        rtl::Bytes packet;
        {
            // The writer is destroyed at the end of this block, so the decoding below works on
            // bytes that must no longer depend on it.
            db::PacketWriter w({{"N", db::FieldType::Integer, 0}, {"T", db::FieldType::String, 200}});
            for (std::size_t r = 0; r < rows; ++r) {
                w.Integer(std::int64_t(r));
                w.Text(text(r));
            }
            w.ReorderLastRows({1, 0});  // the last two change places
            packet = w.Finish();
        }
        const db::RowTable t = db::DecodePacket(packet);
        ASSERT_EQ(t.RowCount(), rows);
        // The last two rows were swapped and are checked separately. Writing r + 2 < rows avoids
        // the unsigned wrap-around that rows - 2 would have for fewer than two rows.
        for (std::size_t r = 0; r + 2 < rows; ++r) {
            if (t.Integer(r, 0) != std::int64_t(r) || t.Text(r, 1) != text(r)) {
                ADD_FAILURE() << "row " << r << " is " << t.Integer(r, 0) << " '" << t.Text(r, 1) << "'";
                // One report is enough: a shifted packet would otherwise fail on up to 200,000
                // rows.
                break;
            }
        }
        // With 10 rows, row 8 must now hold 9 and row 9 the text of row 8, so between them the two
        // checks look at both swapped rows and both columns.
        EXPECT_EQ(t.Integer(rows - 2, 0), std::int64_t(rows - 1));
        EXPECT_EQ(t.Text(rows - 1, 1), text(rows - 2));
    }
}
