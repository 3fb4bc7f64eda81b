#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>

#include "rtl/MessagePackWriter.h"

namespace {

// Keeps every byte, and holds the writer to the most it may ask for at once
// (the wire's sink has a buffer of just that much).
struct StringSink {
    std::string bytes;
    std::size_t largestExtend = 0;
    char* Extend(std::size_t n) {
        largestExtend = std::max(largestExtend, n);
        const std::size_t at = bytes.size();
        bytes.resize(at + n);
        return bytes.data() + at;
    }
    void Append(std::string_view b) { bytes.append(b); }
};
using Writer = rtl::MessagePackWriter<StringSink>;

std::string Hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// Every form at each boundary between forms: the header other encoders
// write, and the body after it, no byte more.
TEST(MessagePackWriter, EveryValueTakesItsSmallestFormAtEachBoundary) {
    const auto whole = [](std::int64_t v) { return [v](Writer& w) { w.Integer(v); }; };
    const auto text = [](std::size_t n) { return [n](Writer& w) { w.Text(std::string(n, 't')); }; };
    const auto binary = [](std::size_t n) { return [n](Writer& w) { w.Binary(std::string(n, 'b')); }; };
    const auto array = [](std::size_t n) { return [n](Writer& w) { w.ArrayHeader(n); }; };
    struct Case {
        std::function<void(Writer&)> write;
        std::string header;  // hex
        std::size_t bodyBytes;
        char fill = 0;  // what the body is made of
    };
    const Case cases[] = {
        {[](Writer& w) { w.Nil(); }, "c0", 0},
        {[](Writer& w) { w.Boolean(true); }, "c3", 0},
        {[](Writer& w) { w.Boolean(false); }, "c2", 0},
        {whole(0), "00", 0}, {whole(127), "7f", 0}, {whole(128), "cc80", 0}, {whole(255), "ccff", 0},
        {whole(256), "cd0100", 0}, {whole(65535), "cdffff", 0}, {whole(65536), "ce00010000", 0},
        {whole(4294967295), "ceffffffff", 0}, {whole(4294967296), "cf0000000100000000", 0},
        {whole(INT64_MAX), "cf7fffffffffffffff", 0},
        {whole(-1), "ff", 0}, {whole(-32), "e0", 0}, {whole(-33), "d0df", 0}, {whole(-128), "d080", 0},
        {whole(-129), "d1ff7f", 0}, {whole(-32768), "d18000", 0}, {whole(-32769), "d2ffff7fff", 0},
        {whole(INT32_MIN), "d280000000", 0}, {whole(std::int64_t{INT32_MIN} - 1), "d3ffffffff7fffffff", 0},
        {whole(INT64_MIN), "d38000000000000000", 0},
        {[](Writer& w) { w.Unsigned(0x7f); }, "7f", 0},
        {[](Writer& w) { w.Unsigned(UINT64_MAX); }, "cfffffffffffffffff", 0},
        {[](Writer& w) { w.Float(1.5); }, "cb3ff8000000000000", 0},
        {[](Writer& w) { w.Float(-0.0); }, "cb8000000000000000", 0},
        {[](Writer& w) { w.Extension8(1, std::bit_cast<std::uint64_t>(1.5)); }, "d7013ff8000000000000", 0},
        {[](Writer& w) { w.Extension8(-2, 0x0102030405060708); }, "d7fe0102030405060708", 0},
        {text(0), "a0", 0}, {text(31), "bf", 31, 't'}, {text(32), "d920", 32, 't'}, {text(255), "d9ff", 255, 't'},
        {text(256), "da0100", 256, 't'}, {text(65535), "daffff", 65535, 't'}, {text(65536), "db00010000", 65536, 't'},
        {array(0), "90", 0}, {array(15), "9f", 0}, {array(16), "dc0010", 0}, {array(65535), "dcffff", 0},
        {array(65536), "dd00010000", 0},
        // The form whose count is filled in later, whatever the count.
        {[](Writer& w) { w.Array32Header(0); }, "dd00000000", 0},
        {[](Writer& w) { w.Array32Header(0x01020304); }, "dd01020304", 0},
        {binary(0), "c400", 0}, {binary(255), "c4ff", 255, 'b'}, {binary(256), "c50100", 256, 'b'},
        {binary(65535), "c5ffff", 65535, 'b'}, {binary(65536), "c600010000", 65536, 'b'},
        {[](Writer& w) { w.BinaryHeader(70000); }, "c600011170", 0},  // the header alone
    };
    std::size_t largestExtend = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        StringSink sink;
        Writer w(sink);
        c.write(w);
        ASSERT_EQ(sink.bytes.size(), c.header.size() / 2 + c.bodyBytes);
        EXPECT_EQ(Hex(std::string_view(sink.bytes).substr(0, c.header.size() / 2)), c.header);
        EXPECT_TRUE(sink.bytes.substr(c.header.size() / 2) == std::string(c.bodyBytes, c.fill));
        largestExtend = std::max(largestExtend, sink.largestExtend);
    }
    EXPECT_LE(largestExtend, Writer::kMaxExtend);
    EXPECT_EQ(largestExtend, Writer::kMaxExtend) << "a 31-byte text goes in one piece";
}

}  // namespace
