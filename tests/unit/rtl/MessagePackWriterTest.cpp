#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/MessagePackWriter.h"
#include "support/MessagePackForms.h"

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

// Every form at each boundary between forms: the header other encoders
// write, and the body after it, no byte more.
TEST(MessagePackWriter, EveryValueTakesItsSmallestFormAtEachBoundary) {
    struct Case {
        std::function<void(Writer&)> write;
        std::string header;  // hex
        std::size_t bodyBytes = 0;
        char fill = 0;  // what the body is made of
    };
    std::vector<Case> cases{
        {[](Writer& w) { w.Nil(); }, "c0"},
        {[](Writer& w) { w.Boolean(true); }, "c3"},
        {[](Writer& w) { w.Boolean(false); }, "c2"},
        {[](Writer& w) { w.Unsigned(0x7f); }, "7f"},
        {[](Writer& w) { w.Unsigned(UINT64_MAX); }, "cfffffffffffffffff"},
        {[](Writer& w) { w.Float(1.5); }, "cb3ff8000000000000"},
        {[](Writer& w) { w.Float(-0.0); }, "cb8000000000000000"},
        {[](Writer& w) { w.Extension8(1, std::bit_cast<std::uint64_t>(1.5)); }, "d7013ff8000000000000"},
        {[](Writer& w) { w.Extension8(-2, 0x0102030405060708); }, "d7fe0102030405060708"},
        // The form whose count is filled in later, whatever the count.
        {[](Writer& w) { w.Array32Header(0); }, "dd00000000"},
        {[](Writer& w) { w.Array32Header(0x01020304); }, "dd01020304"},
        {[](Writer& w) { w.BinaryHeader(70000); }, "c600011170"},  // the header alone
    };
    for (const auto& f : support::kIntegerForms)
        cases.push_back({[v = f.value](Writer& w) { w.Integer(v); }, f.header});
    for (const auto& f : support::kTextForms)
        cases.push_back({[n = f.length](Writer& w) { w.Text(std::string(n, 't')); }, f.header, f.length, 't'});
    for (const auto& f : support::kArrayForms)
        cases.push_back({[n = f.length](Writer& w) { w.ArrayHeader(n); }, f.header});
    for (const auto& f : support::kBinaryForms)
        cases.push_back({[n = f.length](Writer& w) { w.Binary(std::string(n, 'b')); }, f.header, f.length, 'b'});

    std::size_t largestExtend = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        StringSink sink;
        Writer w(sink);
        c.write(w);
        const std::size_t headerBytes = c.header.size() / 2;
        ASSERT_EQ(sink.bytes.size(), headerBytes + c.bodyBytes);
        EXPECT_EQ(support::Hex(std::string_view(sink.bytes).substr(0, headerBytes)), c.header);
        EXPECT_TRUE(sink.bytes.substr(headerBytes) == std::string(c.bodyBytes, c.fill));
        largestExtend = std::max(largestExtend, sink.largestExtend);
    }
    EXPECT_LE(largestExtend, Writer::kMaxExtend);
    EXPECT_EQ(largestExtend, Writer::kMaxExtend) << "a 31-byte text goes in one piece";
}

}  // namespace
