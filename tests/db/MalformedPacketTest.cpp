// Packets come from the network: every malformed, truncated or oversized one
// must end in rtl::EDecodeError, never in a crash or a huge allocation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

#include <msgpack.hpp>

#include "db/Packet.h"
#include "rtl/Exceptions.h"
#include "rtl/Utf8.h"

namespace {

using Packer = msgpack::packer<msgpack::sbuffer>;

// Runs the body against a fresh buffer and copies out what it wrote. The packer does not check
// that an array header agrees with the items after it, so a body can build a broken packet as
// easily as a good one.
rtl::Bytes Pack(const std::function<void(Packer&)>& body) {
    msgpack::sbuffer buf;
    Packer pk(buf);
    body(pk);
    return rtl::Bytes(std::string(buf.data(), buf.size()));
}

// Writes the header and the bytes as they are, without looking at the encoding; the cases with bad
// UTF-8 rely on that.
void Str(Packer& pk, std::string_view s) {
    pk.pack_str(std::uint32_t(s.size()));
    pk.pack_str_body(s.data(), std::uint32_t(s.size()));
}

// A field is an array of name, type and size. In these tests type 0 is text, 2 is float and 3 is
// integer.
void Field(Packer& pk, std::string_view name, int type, int size = 0) {
    pk.pack_array(3);
    Str(pk, name);
    pk.pack_int(type);
    pk.pack_int(size);
}

// A data packet: `fields` writes the fields array, `rows` the rows array.
rtl::Bytes DataPacketOf(const std::function<void(Packer&)>& fields, const std::function<void(Packer&)>& rows) {
    return Pack([&](Packer& pk) {
        // The outer array has four items: tag, version, fields, rows. Each of the two callbacks
        // has to write exactly one item, or the rest of the packet shifts.
        pk.pack_array(4);
        Str(pk, "RECDATA");
        pk.pack_int(1);
        fields(pk);
        rows(pk);
    });
}

// One text field "A" and one float field "B".
rtl::Bytes DataPacket(const std::function<void(Packer&)>& rows) {
    return DataPacketOf(
        [](Packer& pk) {
            pk.pack_array(2);
            Field(pk, "A", 0, 10);
            Field(pk, "B", 2);
        },
        rows);
}

// For bytes that the packer would not write, such as headers that claim more than follows.
rtl::Bytes Raw(std::string bytes) { return rtl::Bytes(std::move(bytes)); }

std::string Concat(const rtl::Bytes& head, std::string tail) {
    return std::string(head.View()) + tail;
}

// The header of a valid data packet up to its rows array.
std::string Header() {
    const auto empty = DataPacket([](Packer& pk) { pk.pack_array(0); });
    const std::string s(empty.View());
    // An array of no rows is the single byte 0x90 at the end. Dropping it leaves a packet that
    // still waits for its rows, to which a test can append any bytes.
    return s.substr(0, s.size() - 1);
}

// A case without limits is decoded under the defaults, and one without an expected text need only
// carry the common start of the message.
struct BadPacket {
    const char* what;
    rtl::Bytes bytes;
    db::DecodeLimits limits = {};
    const char* says = nullptr;  // part of the message, where the reason matters
};

// Starts from the defaults and changes what the caller names, so the other limits stay out of the
// result.
db::DecodeLimits With(std::function<void(db::DecodeLimits&)> f) {
    db::DecodeLimits l;
    f(l);
    return l;
}

std::vector<BadPacket> BadPackets() {
    // A good row for the fields "A" and "B". The limit cases break one bound each with it: 36
    // bytes against 20, one row against 0, two fields against 1, three bytes of text against 2,
    // arrays three deep against 2.
    const auto oneRow = [](Packer& pk) {
        pk.pack_array(1);
        pk.pack_array(2);
        Str(pk, "abc");
        pk.pack_double(1.5);
    };
    // 0x91 opens an array of one item, so this is a thousand arrays inside each other around one
    // nil. It is well-formed msgpack, and a reader that recursed without a bound would go a
    // thousand calls deep.
    std::string deep(1000, '\x91');
    deep += '\xc0';
    // The cases run from a wrong outer shape through fields, rows and cells to false lengths,
    // limits and bad text. A false length is a header alone: 0xdd with four 0xff claims 4294967295
    // rows and has none, and 0xdc with two claims 65535 and has one. "Nome" and "NOME" count as a
    // repeated name, so names are compared without regard to case. Where a message is expected,
    // the empty braces before it keep the default limits.
    return {
        {"nothing", Raw("")},
        {"garbage", Raw("hello, world")},
        {"reserved byte 0xc1", Raw("\xc1")},
        {"a lone nil", Raw("\xc0")},
        {"a map at the top", Pack([](Packer& pk) { pk.pack_map(0); })},
        {"wrong tag", Pack([](Packer& pk) { pk.pack_array(4); Str(pk, "OTHER"); pk.pack_int(1); pk.pack_array(0); pk.pack_array(0); })},
        {"tag not text", Pack([](Packer& pk) { pk.pack_array(4); pk.pack_int(7); pk.pack_int(1); pk.pack_array(0); pk.pack_array(0); })},
        {"unknown version", Pack([](Packer& pk) { pk.pack_array(4); Str(pk, "RECDATA"); pk.pack_int(2); pk.pack_array(0); pk.pack_array(0); })},
        {"negative version", Pack([](Packer& pk) { pk.pack_array(4); Str(pk, "RECDATA"); pk.pack_int(-1); pk.pack_array(0); pk.pack_array(0); })},
        {"too few items", Pack([](Packer& pk) { pk.pack_array(3); Str(pk, "RECDATA"); pk.pack_int(1); pk.pack_array(0); })},
        {"fields not an array", Pack([](Packer& pk) { pk.pack_array(4); Str(pk, "RECDATA"); pk.pack_int(1); pk.pack_int(0); pk.pack_array(0); })},
        {"field with two items", Pack([](Packer& pk) { pk.pack_array(4); Str(pk, "RECDATA"); pk.pack_int(1); pk.pack_array(1); pk.pack_array(2); Str(pk, "A"); pk.pack_int(0); pk.pack_array(0); })},
        {"unknown field type", Pack([](Packer& pk) { pk.pack_array(4); Str(pk, "RECDATA"); pk.pack_int(1); pk.pack_array(1); Field(pk, "A", 9); pk.pack_array(0); })},
        {"absurd field size", Pack([](Packer& pk) { pk.pack_array(4); Str(pk, "RECDATA"); pk.pack_int(1); pk.pack_array(1); Field(pk, "A", 0, 0x7fffffff); pk.pack_array(0); })},
        {"negative field size", Pack([](Packer& pk) { pk.pack_array(4); Str(pk, "RECDATA"); pk.pack_int(1); pk.pack_array(1); Field(pk, "A", 0, -5); pk.pack_array(0); })},
        {"field without name", Pack([](Packer& pk) { pk.pack_array(4); Str(pk, "RECDATA"); pk.pack_int(1); pk.pack_array(1); Field(pk, "", 0); pk.pack_array(0); })},
        {"repeated field name", Pack([](Packer& pk) { pk.pack_array(4); Str(pk, "RECDATA"); pk.pack_int(1); pk.pack_array(2); Field(pk, "Nome", 0); Field(pk, "NOME", 0); pk.pack_array(0); })},
        {"row too short", DataPacket([](Packer& pk) { pk.pack_array(1); pk.pack_array(1); Str(pk, "a"); })},
        {"row too long", DataPacket([](Packer& pk) { pk.pack_array(1); pk.pack_array(3); Str(pk, "a"); pk.pack_double(1); pk.pack_nil(); })},
        {"row not an array", DataPacket([](Packer& pk) { pk.pack_array(1); Str(pk, "a"); })},
        {"number in a text field", DataPacket([](Packer& pk) { pk.pack_array(1); pk.pack_array(2); pk.pack_int(5); pk.pack_double(1); })},
        {"text in a float field", DataPacket([](Packer& pk) { pk.pack_array(1); pk.pack_array(2); Str(pk, "a"); Str(pk, "1,5"); })},
        {"boolean in a float field", DataPacket([](Packer& pk) { pk.pack_array(1); pk.pack_array(2); Str(pk, "a"); pk.pack_true(); })},
        {"array in a cell", DataPacket([](Packer& pk) { pk.pack_array(1); pk.pack_array(2); pk.pack_array(0); pk.pack_double(1); })},
        {"map in a cell", DataPacket([](Packer& pk) { pk.pack_array(1); pk.pack_array(2); pk.pack_map(0); pk.pack_double(1); })},
        {"binary in a cell", DataPacket([](Packer& pk) { pk.pack_array(1); pk.pack_array(2); pk.pack_bin(1); pk.pack_bin_body("x", 1); pk.pack_double(1); })},
        {"extension in a cell", DataPacket([](Packer& pk) { pk.pack_array(1); pk.pack_array(2); pk.pack_ext(1, 1); pk.pack_ext_body("x", 1); pk.pack_double(1); })},
        {"huge rows header", Raw(Header() + std::string("\xdd\xff\xff\xff\xff", 5))},
        {"huge rows header, 16-bit", Raw(Header() + std::string("\xdc\xff\xff\x92\xa1x\xc0", 7))},
        {"huge text header", Raw(Header() + std::string("\x91\x92\xdb\xff\xff\xff\xff" "abc", 10))},
        {"huge binary header", Raw(Header() + std::string("\x91\x92\xc6\xff\xff\xff\xff" "abc", 10))},
        {"huge fields header", Raw(std::string("\x94\xa7RECDATA\x01\xdd\x7f\xff\xff\xff", 14))},
        {"huge map header", Raw(std::string("\xdf\xff\xff\xff\xff", 5))},
        {"deeply nested arrays", Raw(deep)},
        {"deep nesting in a cell", Raw(Header() + "\x91\x92" + std::string(200, '\x91') + "\xc0")},
        {"extra trailing bytes", Raw(Concat(DataPacket(oneRow), "\xc0"))},
        {"two packets back to back", Raw(Concat(DataPacket(oneRow), std::string(DataPacket(oneRow).View())))},
        {"over the size limit", DataPacket(oneRow), With([](auto& l) { l.maxBytes = 20; })},
        {"over the row limit", DataPacket(oneRow), With([](auto& l) { l.maxRows = 0; })},
        {"over the field limit", DataPacket(oneRow), With([](auto& l) { l.maxFields = 1; })},
        {"over the text limit", DataPacket(oneRow), With([](auto& l) { l.maxTextBytes = 2; })},
        {"over the name limit", Pack([](Packer& pk) { pk.pack_array(4); Str(pk, "RECDATA"); pk.pack_int(1); pk.pack_array(1); Field(pk, std::string(300, 'N'), 0); pk.pack_array(0); })},
        {"over the depth limit", DataPacket(oneRow), With([](auto& l) { l.maxDepth = 2; })},
        {"integer out of range", Pack([](Packer& pk) { pk.pack_array(4); Str(pk, "RECDATA"); pk.pack_int(1); pk.pack_array(1); Field(pk, "N", 3); pk.pack_array(1); pk.pack_array(1); pk.pack_uint64(~0ull); })},
        {"text not UTF-8", DataPacket([](Packer& pk) { pk.pack_array(1); pk.pack_array(2); Str(pk, "Renegocia\xe7\xe3o"); pk.pack_double(1); }), {}, "texto que não é UTF-8 válido"},
        {"text cut inside a character", DataPacket([](Packer& pk) { pk.pack_array(1); pk.pack_array(2); Str(pk, "Padaria P\xc3"); pk.pack_double(1); }), {}, "texto que não é UTF-8 válido"},
        {"bad text in a later row", DataPacket([](Packer& pk) { pk.pack_array(2); pk.pack_array(2); Str(pk, "ação"); pk.pack_double(1); pk.pack_array(2); Str(pk, std::string(40, 'x') + "\xed\xa0\x80"); pk.pack_double(2); }), {}, "texto que não é UTF-8 válido"},
        {"field name not UTF-8", Pack([](Packer& pk) { pk.pack_array(4); Str(pk, "RECDATA"); pk.pack_int(1); pk.pack_array(1); Field(pk, "NM\xff", 0); pk.pack_array(0); }), {}, "nome do campo 0 não é UTF-8 válido"},
        {"change packet as data", Pack([](Packer& pk) { pk.pack_array(5); Str(pk, "RECDELTA"); pk.pack_int(1); pk.pack_array(0); pk.pack_array(0); pk.pack_array(0); })},
    };
}

TEST(MalformedPacket, EveryBadDataPacketIsADecodeError) {
    // Failures in this loop do not end it, so one run reports every case that goes wrong.
    for (const BadPacket& c : BadPackets()) {
        try {
            // Reaching the next line means that the packet was accepted, which is itself the
            // failure.
            db::DecodePacket(c.bytes, c.limits);
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const rtl::EDecodeError& e) {
            // All refusals share this opening, whichever check made them.
            EXPECT_NE(std::string(e.what()).find("Pacote inválido"), std::string::npos) << c.what;
            if (c.says) {
                EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            }
            // Set the variable to read the messages side by side.
            if (std::getenv("REC_SHOW_DECODE_ERRORS")) std::printf("%-28s %s\n", c.what, e.what());
        } catch (const std::exception& e) {
            // A std::bad_alloc from an oversized reservation would land here and be reported as
            // the wrong kind of error.
            ADD_FAILURE() << c.what << ": " << e.what();
        }
    }
}

TEST(MalformedPacket, TheControlPacketDecodes) {
    // The packet the limit cases start from is itself valid.
    const auto oneRow = DataPacket([](Packer& pk) {
        pk.pack_array(1);
        pk.pack_array(2);
        Str(pk, "abc");
        pk.pack_double(1.5);
    });
    // Decoded under the default limits. If this failed, the limit cases could be refused for some
    // other reason and would prove nothing.
    const db::RowTable t = db::DecodePacket(oneRow);
    ASSERT_EQ(t.RowCount(), 1u);
    EXPECT_EQ(t.Text(0, 0), "abc");
    EXPECT_DOUBLE_EQ(t.Float(0, 1), 1.5);
}

TEST(MalformedPacket, EveryTruncationIsADecodeError) {
    // One column of each of four types, so the cuts below fall inside every kind of cell.
    db::PacketWriter w({{"NMRAZSOCCLIE", db::FieldType::String, 50},
                        {"DTHISTRENEGOFIN", db::FieldType::DateTime, 0},
                        {"VRATUAREC", db::FieldType::Float, 0},
                        {"QTD", db::FieldType::Integer, 0}});
    for (int i = 0; i < 3; ++i) {
        // The accented letter takes two bytes, so one of the cuts splits a character.
        w.Text("Comércio de Alimentos Ltda. " + std::to_string(i));
        w.DateTime(rtl::TDateTime(45000 + i));
        w.Float(1234.5 * i);
        w.Integer(-100000 * i);
    }
    // Copied into a string because the packet that Finish returns lives only to the end of this
    // statement.
    const std::string whole(w.Finish().View());
    // The whole packet must decode first, or every cut would be refused for a fault it already
    // had.
    ASSERT_EQ(db::DecodePacket(rtl::Bytes(whole)).RowCount(), 3u);
    // Runs from the empty packet to one byte short of the whole. A cut between two rows must fail
    // too: the rows header still promises three.
    for (std::size_t len = 0; len < whole.size(); ++len)
        EXPECT_THROW(db::DecodePacket(rtl::Bytes(whole.substr(0, len))), rtl::EDecodeError)
            << "cut at " << len;
}

TEST(MalformedPacket, ARowCountIsCheckedAgainstTheBytesLeftBeforeReserving) {
    // Long field names make the header larger than the rows it claims would
    // need; the count must still be refused before any reservation.
    const auto packet = Pack([](Packer& pk) {
        pk.pack_array(4);
        Str(pk, "RECDATA");
        pk.pack_int(1);
        pk.pack_array(2);
        Field(pk, std::string(200, 'A'), 0);
        Field(pk, std::string(200, 'B'), 0);
        // A row of two cells takes at least three bytes, one for its header and one for each cell,
        // so 130 rows need 390. The two names alone are 400 bytes: measured against the whole
        // packet the claim would fit, and only against the bytes left, which are none, does it
        // fail.
        pk.pack_array(130);  // needs at least 390 bytes, none follow
    });
    try {
        db::DecodePacket(packet);
        FAIL() << "decoded";
    } catch (const rtl::EDecodeError& e) {
        // The message names the rows, which shows that it was the check on their count that
        // refused the packet.
        EXPECT_NE(std::string(e.what()).find("truncado (linhas)"), std::string::npos) << e.what();
    }
}

TEST(MalformedPacket, RowsWithoutFieldsAreBoundedByTheCellTheyTake) {
    // One byte a row on the wire, yet each row keeps a cell to stay apart from
    // the next: two million of them would take twenty times the packet.
    const auto empties = [](std::uint32_t rows) {
        return Pack([&](Packer& pk) {
            pk.pack_array(4);
            Str(pk, "RECDATA");
            pk.pack_int(1);
            pk.pack_array(0);
            pk.pack_array(rows);
            // Each empty row is the one byte 0x90.
            for (std::uint32_t r = 0; r < rows; ++r) pk.pack_array(0);
        });
    };
    // Rows without fields are legal in themselves; it is their number that is bounded.
    EXPECT_EQ(db::DecodePacket(empties(1000)).RowCount(), 1000u);
    try {
        // All two million rows are really there, about 2 MB, so a check against the bytes left
        // finds nothing wrong. The bound on memory has to refuse them.
        db::DecodePacket(empties(2'000'000));
        FAIL() << "decoded";
    } catch (const rtl::EDecodeError& e) {
        EXPECT_NE(std::string(e.what()).find("memória demais"), std::string::npos) << e.what();
    }
}

TEST(MalformedPacket, BadChangePacketsAreDecodeErrors) {
    // Builds a change packet, which has a fifth item after the rows: an array with one mark for
    // each row. There is one row here, so any other number of marks is a mismatch.
    const auto change = [](int marks, int mark) {
        return Pack([=](Packer& pk) {
            pk.pack_array(5);
            Str(pk, "RECDELTA");
            pk.pack_int(1);
            pk.pack_array(1);
            Field(pk, "K", 0);
            pk.pack_array(1);
            pk.pack_array(1);
            Str(pk, "k");
            pk.pack_array(std::uint32_t(marks));
            for (int i = 0; i < marks; ++i) pk.pack_int(mark);
        });
    };
    // One row with one known mark decodes, so the refusals below come from what each of them
    // changes.
    EXPECT_EQ(db::DecodeChangePacket(change(1, 1)).rows.RowCount(), 1u);
    EXPECT_THROW(db::DecodeChangePacket(change(0, 1)), rtl::EDecodeError);
    EXPECT_THROW(db::DecodeChangePacket(change(2, 1)), rtl::EDecodeError);
    // The count is right here, but 7 is not a mark the decoder knows.
    EXPECT_THROW(db::DecodeChangePacket(change(1, 7)), rtl::EDecodeError);
    // The reverse of the last case in BadPackets: a data packet given to the decoder of changes.
    EXPECT_THROW(db::DecodeChangePacket(DataPacket([](Packer& pk) { pk.pack_array(0); })),
                 rtl::EDecodeError);
}

// Texts are checked in windows read from the packet past the text's end:
// the verdict must be the text's own, whatever its length, wherever a fault
// sits in it, and whatever follows it (a next text's header looks like a
// continuation byte; the packet's end leaves no window to read).
struct TextPlacement {
    const char* where;
    // Where the text under test sits in the first row.
    std::size_t column;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    rtl::Bytes (*packet)(std::string_view text);
};

// Two text fields, "A" and "B".
rtl::Bytes TextsPacket(const std::function<void(Packer&)>& rows) {
    return DataPacketOf(
        [](Packer& pk) {
            pk.pack_array(2);
            // The size of 200 covers the longest text made below: 130 bytes in the loops over
            // pieces, and 89 letters of two bytes, 178, in the random ones.
            Field(pk, "A", 0, 200);
            Field(pk, "B", 0, 200);
        },
        rows);
}

const TextPlacement kTextPlacements[] = {
    {"before a text's header", 0,
     [](std::string_view text) {
         return TextsPacket([&](Packer& pk) {
             pk.pack_array(2);
             pk.pack_array(2);
             Str(pk, text);
             // Its length is 0 to 31, so its header is one byte from A0 to BF. A text of 65 bytes
             // is followed by A1: if it ended in a lone C3, a check that ran one byte too far
             // would see a valid "á" and accept it.
             Str(pk, std::string(text.size() % 32, 'y'));  // headers A0-BF
             pk.pack_array(2);
             // Gives the decoder bytes to read beyond the text, so a window starting near its end
             // still lies inside the packet.
             Str(pk, std::string(70, 'z'));
             Str(pk, std::string(70, 'z'));
         });
     }},
    {"at the packet's end", 1,
     [](std::string_view text) {
         return TextsPacket([&](Packer& pk) {
             pk.pack_array(1);
             pk.pack_array(2);
             Str(pk, "x");
             // The last item of the packet: no byte follows it.
             Str(pk, text);
         });
     }},
};

void ExpectVerdict(const TextPlacement& at, const std::string& text) {
    // The verdict expected is that of rtl::IsValidUtf8, so this test holds the decoder and that
    // function to agreement.
    const bool valid = rtl::IsValidUtf8(text);
    try {
        const db::RowTable t = db::DecodePacket(at.packet(text));
        EXPECT_TRUE(valid) << at.where << ": accepted " << ::testing::PrintToString(text);
        // An accepted text must also come out unchanged, byte for byte.
        EXPECT_EQ(t.Text(0, at.column), text) << at.where;
    } catch (const rtl::EDecodeError& e) {
        EXPECT_FALSE(valid) << at.where << ": refused " << ::testing::PrintToString(text);
        // A refusal for another reason, such as a wrong length, does not count as a right verdict.
        EXPECT_NE(std::string(e.what()).find("texto que não é UTF-8 válido"), std::string::npos) << e.what();
    }
}

TEST(MalformedPacket, ATextIsRefusedExactlyWhenItIsNotUtf8) {
    // Each piece at every place of ASCII texts of every length over four windows.
    const std::string pieces[] = {"\xc3\xa7",          // ç
                                  "\xc3",              // lead alone, or cut at the end
                                  "\xa7",              // continuation without a lead
                                  "\xc1\xbf",          // overlong
                                  "\xe2\x82\xac",      // euro sign, three bytes
                                  "\xf0\x9f\x98\x80",  // four bytes
                                  "\xed\xa0\x80",      // surrogate
                                  "\xff"};
    // The length starts at the piece's own, so the piece always fits, and the last position puts
    // it at the very end of the text. A piece of one byte alone gives 1 + 2 + ... + 130 = 8515
    // texts for each placement.
    for (const TextPlacement& at : kTextPlacements)
        for (const std::string& piece : pieces)
            for (std::size_t n = piece.size(); n <= 130; ++n)
                for (std::size_t pos = 0; pos + piece.size() <= n; ++pos) {
                    std::string text(n, 'a');
                    // Replaces as many bytes as the piece has, so the length stays n.
                    text.replace(pos, piece.size(), piece);
                    ExpectVerdict(at, text);
                }
    // Dense accented texts, so leads fall on windows' last bytes.
    std::mt19937 rng(31);
    // The first five are whole characters, among them the lowest and highest of two bytes. The
    // last two are a lead and a continuation on their own.
    const char* const letters[] = {"a", "\xc3\xa7", "\xc3\xa3", "\xc2\x80", "\xdf\xbf", "\xc3", "\xa9"};
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const std::size_t units = rng() % 90;
        const bool faulty = rng() % 2 == 0;
        // A sound round draws from the first five letters, a faulty one from all seven. A faulty
        // round can still be valid, since C3 followed by A9 makes "é"; that is why the verdict is
        // computed from the text and not taken from this flag.
        for (std::size_t u = 0; u < units; ++u) text += letters[rng() % (faulty ? 7 : 5)];
        for (const TextPlacement& at : kTextPlacements) ExpectVerdict(at, text);
    }
}

TEST(MalformedPacket, RandomCorruptionNeverEscapesAsAnythingElse) {
    db::PacketWriter w({{"A", db::FieldType::String, 20},
                        {"B", db::FieldType::Float, 0},
                        {"C", db::FieldType::Integer, 0},
                        {"D", db::FieldType::Boolean, 0}});
    for (int i = 0; i < 20; ++i) {
        // Lengths from 0 to 19, within the declared 20, so the uncorrupted packet has nothing
        // wrong with it.
        w.Text(std::string(std::size_t(i), 'x'));
        w.Float(i * 0.5);
        w.Integer(i * 1000);
        w.Boolean(i % 2 == 0);
    }
    const std::string whole(w.Finish().View());
    // A fixed seed gives the same 3000 packets in each run, so a failure can be repeated.
    std::mt19937 rng(20240229);
    int decoded = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = whole;
        const int flips = 1 + int(rng() % 4);
        // Overwrites one to four places. The new byte may equal the old one, or two may hit the
        // same place, so a round can change less than it drew.
        for (int f = 0; f < flips; ++f) bytes[rng() % bytes.size()] = char(rng() & 0xff);
        try {
            const db::RowTable t = db::DecodePacket(rtl::Bytes(bytes));
            // Damage that gets past the decoder must not surface later either, so every cell of an
            // accepted packet is read and converted.
            for (std::size_t r = 0; r < t.RowCount(); ++r)
                for (std::size_t c = 0; c < t.FieldCount(); ++c) (void)t.AsString(r, c);
            ++decoded;
        } catch (const rtl::EDecodeError&) {
            ++refused;
        }
    }
    // Anything other than EDecodeError has already failed the test.
    EXPECT_GT(refused, 0);
    // Some damage gives another valid packet, such as one letter of a text turned into another.
    // Both counts must be above zero, or the test would have tried only one of the two outcomes.
    EXPECT_GT(decoded, 0);
}

}  // namespace
