// Every MessagePack form a peer may choose for a value decodes to the same
// cell, whether the decoder reads it inline or the general way; the rows and
// lists may use any array header form.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <msgpack.hpp>

#include "db/Packet.h"
#include "rtl/Exceptions.h"

namespace {

using Packer = msgpack::packer<msgpack::sbuffer>;

// For values that are a single byte, header and number in one: 0x7f is 127 and 0xe0 is -32.
void Byte(msgpack::sbuffer& buf, unsigned char b) { buf.write(reinterpret_cast<const char*>(&b), 1); }

// Writes a str value with the given header byte (fixstr when 0).
void StrAs(Packer& pk, msgpack::sbuffer& buf, std::string_view s, unsigned char form) {
    const auto n = std::uint32_t(s.size());
    if (form == 0) {
        // The packer picks the header from the length; the other branch forces the form the caller
        // names, even where a shorter one would do.
        pk.pack_str(n);
    } else {
        buf.write(reinterpret_cast<const char*>(&form), 1);
        // The length field takes one byte after 0xd9, two after 0xda and four after 0xdb.
        const int bytes = form == 0xd9 ? 1 : form == 0xda ? 2 : 4;
        // Writes the length highest byte first, as MessagePack requires: 300 in the four-byte form
        // becomes 00 00 01 2c.
        for (int k = bytes - 1; k >= 0; --k) {
            const char b = char((n >> (8 * k)) & 0xff);
            buf.write(&b, 1);
        }
    }
    // Writes the bytes alone; the header must already be in the buffer with the same length.
    pk.pack_str_body(s.data(), n);
}

// A packet of one field of `type` and one row holding what `value` writes.
// `wide` writes every array header in its 32-bit form.
rtl::Bytes OneValue(db::FieldType type, const std::function<void(Packer&, msgpack::sbuffer&)>& value,
                    bool wide = false) {
    msgpack::sbuffer buf;
    Packer pk(buf);
    const auto array = [&](std::uint32_t n) {
        if (!wide) {
            pk.pack_array(n);
            return;
        }
        // The count goes into the last of the four length bytes, so n must stay below 256; the
        // calls below pass at most 4.
        const char head[] = {char(0xdd), 0, 0, 0, char(n)};
        buf.write(head, sizeof head);
    };
    // Each array header promises how many items follow, so the order of these calls is the layout:
    // name, number, one field of three parts, then one row of one value.
    array(4);
    pk.pack_str(7);
    pk.pack_str_body("RECDATA", 7);
    pk.pack_fix_uint8(1);  // header numbers in wider forms than needed
    array(1);
    array(3);
    pk.pack_str(1);
    pk.pack_str_body("V", 1);
    pk.pack_fix_uint16(std::uint16_t(type));
    // The size is 0 for text columns as well, and the text cases still expect their whole text
    // back, 300 bytes included.
    pk.pack_fix_uint32(0);
    array(1);
    array(1);
    // The callback must write exactly one value, as the row header announced. Nothing follows it,
    // so cutting the end of the packet cuts this value, which the truncation test depends on.
    value(pk, buf);
    return rtl::Bytes(std::string(buf.data(), buf.size()));
}

// One way to write a value: a label for failure messages, the column type, the writing callback
// and the cell expected. The truncation test leaves the expected cell empty, since it doesn't
// compare values.
struct Form {
    const char* what;
    db::FieldType type;
    std::function<void(Packer&, msgpack::sbuffer&)> value;
    rtl::Variant want;
};

TEST(PacketValueForms, EachFormDecodesToItsValue) {
    using T = db::FieldType;
    using V = rtl::Variant;
    // Holds characters of two and three bytes in UTF-8, so a length taken in characters instead of
    // bytes would cut it short.
    const std::string accents = "Renegociação nº 1 — São João";
    const std::string long300(300, 'x');
    // The column type decides the cell, not the form on the wire: the byte 0x03 in a float column
    // becomes 3.0, and 45000 in a date column becomes that day. Values sent as float 32, such as
    // 0.25 and 2.5, are exact in that width, so widening them gives an equal double. Each type
    // also has a nil, which must give a null cell and not a zero or an empty text.
    const Form forms[] = {
        {"fixstr", T::String, [&](Packer& pk, auto& b) { StrAs(pk, b, accents, 0); }, V(accents)},
        {"str 8", T::String, [&](Packer& pk, auto& b) { StrAs(pk, b, "abc", 0xd9); }, V("abc")},
        {"str 16", T::String, [&](Packer& pk, auto& b) { StrAs(pk, b, accents, 0xda); }, V(accents)},
        {"str 32", T::String, [&](Packer& pk, auto& b) { StrAs(pk, b, long300, 0xdb); }, V(long300)},
        {"empty text", T::String, [&](Packer& pk, auto& b) { StrAs(pk, b, "", 0); }, V("")},
        {"nil text", T::String, [](Packer& pk, auto&) { pk.pack_nil(); }, V()},
        {"float 64", T::Float, [](Packer& pk, auto&) { pk.pack_double(-1234.5); }, V(-1234.5)},
        {"float 32", T::Float, [](Packer& pk, auto&) { pk.pack_float(0.25f); }, V(0.25)},
        {"fixint in a float", T::Float, [](Packer&, auto& b) { Byte(b, 0x03); }, V(3.0)},
        {"uint 64 in a float", T::Float, [](Packer& pk, auto&) { pk.pack_fix_uint64(1ull << 53); }, V(double(1ull << 53))},
        {"negative in a float", T::Float, [](Packer& pk, auto&) { pk.pack_fix_int16(-300); }, V(-300.0)},
        {"nil float", T::Float, [](Packer& pk, auto&) { pk.pack_nil(); }, V()},
        {"date as float 64", T::DateTime, [](Packer& pk, auto&) { pk.pack_double(45351.75); }, V(rtl::TDateTime(45351.75))},
        {"date as float 32", T::DateTime, [](Packer& pk, auto&) { pk.pack_float(2.5f); }, V(rtl::TDateTime(2.5))},
        {"date as uint 16", T::DateTime, [](Packer& pk, auto&) { pk.pack_fix_uint16(45000); }, V(rtl::TDateTime(45000))},
        {"date before 1899", T::DateTime, [](Packer& pk, auto&) { pk.pack_fix_int32(-700); }, V(rtl::TDateTime(-700))},
        {"positive fixint", T::Integer, [](Packer&, auto& b) { Byte(b, 0x7f); }, V(127)},
        {"negative fixint", T::Integer, [](Packer&, auto& b) { Byte(b, 0xe0); }, V(-32)},
        {"uint 8", T::Integer, [](Packer& pk, auto&) { pk.pack_fix_uint8(200); }, V(200)},
        {"uint 8 of a small number", T::Integer, [](Packer& pk, auto&) { pk.pack_fix_uint8(5); }, V(5)},
        {"uint 16", T::Integer, [](Packer& pk, auto&) { pk.pack_fix_uint16(65535); }, V(65535)},
        {"uint 32", T::Integer, [](Packer& pk, auto&) { pk.pack_fix_uint32(4000000000u); }, V(std::int64_t(4000000000))},
        {"uint 64 at the top", T::Integer, [](Packer& pk, auto&) { pk.pack_fix_uint64(std::uint64_t(std::numeric_limits<std::int64_t>::max())); }, V(std::numeric_limits<std::int64_t>::max())},
        {"int 8", T::Integer, [](Packer& pk, auto&) { pk.pack_fix_int8(-100); }, V(-100)},
        {"int 8 positive", T::Integer, [](Packer& pk, auto&) { pk.pack_fix_int8(100); }, V(100)},
        {"int 16", T::Integer, [](Packer& pk, auto&) { pk.pack_fix_int16(-30000); }, V(-30000)},
        {"int 32", T::Integer, [](Packer& pk, auto&) { pk.pack_fix_int32(-2000000000); }, V(-2000000000)},
        {"int 64 at the bottom", T::Integer, [](Packer& pk, auto&) { pk.pack_fix_int64(std::numeric_limits<std::int64_t>::min()); }, V(std::numeric_limits<std::int64_t>::min())},
        {"nil integer", T::Integer, [](Packer& pk, auto&) { pk.pack_nil(); }, V()},
        {"true", T::Boolean, [](Packer& pk, auto&) { pk.pack_true(); }, V(true)},
        {"false", T::Boolean, [](Packer& pk, auto&) { pk.pack_false(); }, V(false)},
        {"nil boolean", T::Boolean, [](Packer& pk, auto&) { pk.pack_nil(); }, V()},
    };
    for (const Form& f : forms) {
        // The same value is decoded behind short and 32-bit array headers, since the header form
        // must not affect how the cell is read.
        for (const bool wide : {false, true}) {
            SCOPED_TRACE(std::string(f.what) + (wide ? ", wide headers" : ""));
            try {
                const db::RowTable t = db::DecodePacket(OneValue(f.type, f.value, wide));
                ASSERT_EQ(t.RowCount(), 1u);
                EXPECT_EQ(t.Fields()[0].type, f.type);
                EXPECT_TRUE(t.Value(0, 0) == f.want) << t.AsString(0, 0);
            } catch (const rtl::EDecodeError& e) {
                // A decoding error is recorded under the form's label and the loop goes on, so one
                // bad form doesn't hide the rest.
                ADD_FAILURE() << e.what();
            }
        }
    }
}

TEST(PacketValueForms, AValueCutAnywhereIsTruncated) {
    // Each form cut inside its header or its bytes, as the packet's last value.
    const Form forms[] = {
        {"str 8", db::FieldType::String, [](Packer& pk, auto& b) { StrAs(pk, b, "abcdef", 0xd9); }, {}},
        {"str 16", db::FieldType::String, [](Packer& pk, auto& b) { StrAs(pk, b, "abcdef", 0xda); }, {}},
        {"str 32", db::FieldType::String, [](Packer& pk, auto& b) { StrAs(pk, b, "abcdef", 0xdb); }, {}},
        {"fixstr", db::FieldType::String, [](Packer& pk, auto& b) { StrAs(pk, b, "abcdef", 0); }, {}},
        {"float 64", db::FieldType::Float, [](Packer& pk, auto&) { pk.pack_double(1.5); }, {}},
        {"float 32", db::FieldType::DateTime, [](Packer& pk, auto&) { pk.pack_float(1.5f); }, {}},
        {"uint 64", db::FieldType::Integer, [](Packer& pk, auto&) { pk.pack_fix_uint64(1ull << 40); }, {}},
        {"int 32", db::FieldType::Integer, [](Packer& pk, auto&) { pk.pack_fix_int32(-70000); }, {}},
    };
    for (const Form& f : forms) {
        const std::string whole(OneValue(f.type, f.value).View());
        // The uncut packet must decode first; otherwise an error below could come from something
        // other than the cut.
        ASSERT_NO_THROW(db::DecodePacket(rtl::Bytes(whole))) << f.what;
        // The same packet with a nil has a value of one byte, and the column type doesn't change
        // its size, so the difference plus 1 is the length of this value. For "abcdef" as str 8
        // that is 1 + 1 + 6 = 8 bytes: a difference of 7, plus 1.
        const std::size_t valueBytes = whole.size() - std::string(OneValue(db::FieldType::String, [](Packer& pk, auto&) { pk.pack_nil(); }).View()).size() + 1;
        // Stops one short of the full value, so its first byte stays and the decoder knows which
        // form was begun. The 8-byte example is cut in seven places.
        for (std::size_t cut = 1; cut < valueBytes; ++cut) {
            try {
                db::DecodePacket(rtl::Bytes(whole.substr(0, whole.size() - cut)));
                ADD_FAILURE() << f.what << " cut by " << cut << ": decoded";
            } catch (const rtl::EDecodeError& e) {
                // Any decoding error isn't enough: the message must say the packet is truncated,
                // not blame the value's type.
                EXPECT_NE(std::string(e.what()).find("truncado"), std::string::npos)
                    << f.what << " cut by " << cut << ": " << e.what();
            }
        }
    }
}

}  // namespace
