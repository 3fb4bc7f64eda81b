// Decoding costs a bounded multiple of the bytes received, on both ends:
// counts are checked against the bytes left, values cost at most their
// message's size, and texts must be UTF-8.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "db/Packet.h"
#include "net/Message.h"
#include "net/Protocol.h"
#include "rtl/Exceptions.h"
#include "support/ProcessStatus.h"
#include "support/Sanitized.h"

namespace {

using rtl::Variant;
using namespace std::string_literals;

std::string Be32(std::uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

// [0, 1, "Login", [nil x n]]: every element a 1-byte nil.
std::string RequestOfNils(std::uint32_t n) {
    return "\x94\x00\x01\xa5Login\xdd"s + Be32(n) + std::string(n, '\xc0');
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string Refusal(const std::string& bytes, bool response = false) {
    try {
        if (response) net::DecodeResponse(bytes, net::MessageLimits::ForClient());
        else net::DecodeRequest(bytes);
    } catch (const rtl::EDecodeError& e) {
        return e.what();
    }
    return {};
}

TEST(DecodingBounds, CountsAreCheckedAgainstTheBytesLeftNotTheWholeMessage) {
    // Four elements declared inside an array that still owes three more: the
    // message has room for the inner four only if the outer three are ignored.
    const std::string owed = "\x94\x00\x01\xa1X\x94\x94\xc0\xc0\xc0\xc0"s;  // outer array of 4, 3 missing
    EXPECT_NE(Refusal(owed).find("mais elementos"), std::string::npos) << Refusal(owed);
    const std::string exact = "\x94\x00\x01\xa1X\x94\x94\xc0\xc0\xc0\xc0\xc0\xc0\xc0"s;
    EXPECT_EQ(Refusal(exact), "");
    // [[nil x 40], ?]: 40 elements fit in the message, but not with the
    // element the outer array still owes after them.
    const std::string late = std::string("\x94\x00\x01\xa1X\x92\xdc\x00\x28", 9) + std::string(40, '\xc0');
    EXPECT_NE(Refusal(late).find("mais elementos"), std::string::npos) << Refusal(late);
    EXPECT_EQ(Refusal(late + "\xc0"), "");
}

TEST(DecodingBounds, ArraysOfNilsAreRefusedBeforeTheyCostMemory) {
    if (support::kSanitized) GTEST_SKIP() << "a sanitizer's own memory would be measured";
    // A small array of nils is an ordinary request; a long one would cost
    // forty bytes per byte received.
    EXPECT_EQ(Refusal(RequestOfNils(100)), "");
    // Under the element limit, the memory bound refuses it.
    EXPECT_NE(Refusal(RequestOfNils(50'000)).find("memória demais"), std::string::npos);
    const std::string big = RequestOfNils(16u << 20);  // 16 MiB of nils
    const long before = support::OwnStatusKiB("VmRSS");
    ResetPeak();
    const std::string why = Refusal(big);
    const long peak = support::OwnStatusKiB("VmHWM");
    EXPECT_NE(why, "");
    ASSERT_GT(before, 0);
    EXPECT_LT(peak - before, 16 * 1024) << "KiB above the message's own bytes";

    // Nested arrays of nils, each under the element limit, are charged alike:
    // what is allocated before the refusal stays within the message's size.
    std::string nested = "\x94\x00\x01\xa1X\xdc\x00\xfa"s;  // 250 arrays of 65535 nils, 15.6 MiB
    for (int i = 0; i < 250; ++i) nested += "\xdc\xff\xff"s + std::string(65'535, '\xc0');
    const long beforeNested = support::OwnStatusKiB("VmRSS");
    ResetPeak();
    EXPECT_NE(Refusal(nested).find("memória demais"), std::string::npos);
    EXPECT_LT(support::OwnStatusKiB("VmHWM") - beforeNested, 16 * 1024 + 1024);
}

TEST(DecodingBounds, TheClientBoundsAFakeServersFrameOfNils) {
    // [1, 1, nil, [nil x 64 Mi]]: what a fake server sent to take a client to 5 GiB.
    const std::uint32_t n = 64u << 20;
    const std::string reply = "\x94\x01\x01\xc0\xdd"s + Be32(n) + std::string(n, '\xc0');
    const long before = support::OwnStatusKiB("VmRSS");
    ResetPeak();
    const std::string why = Refusal(reply, true);
    const long peak = support::OwnStatusKiB("VmHWM");
    EXPECT_NE(why, "");
    EXPECT_LT(peak - before, 64 * 1024);

    // A real reply with a large packet stays well within the bound.
    const Variant ok = rtl::VarArrayOf({0, "", Variant(rtl::Bytes(std::string(8u << 20, 'p')))});
    EXPECT_EQ(Refusal(net::EncodeResponse({1, std::nullopt, ok}), true), "");
}

TEST(DecodingBounds, DataPacketsOfEmptyRowsAreBoundedToo) {
    std::vector<db::FieldDef> fields;
    for (int i = 0; i < 8; ++i) fields.push_back({"F" + std::to_string(i), db::FieldType::Integer, 0});
    db::RowTable nulls(fields);
    for (int r = 0; r < 200'000; ++r) nulls.AppendRow();  // every cell null: 9 bytes a row, 132 decoded
    const rtl::Bytes packet = db::EncodePacket(nulls);
    try {
        db::DecodePacket(packet);
        ADD_FAILURE() << "accepted";
    } catch (const rtl::EDecodeError& e) {
        EXPECT_NE(std::string(e.what()).find("memória demais"), std::string::npos) << e.what();
    }
    // The same number of rows with real values decodes.
    db::RowTable real({{"NMRAZSOCCLIE", db::FieldType::String, 60}, {"VRATUAREC", db::FieldType::Float, 0}});
    for (int r = 0; r < 200'000; ++r) {
        const std::size_t row = real.AppendRow();
        real.SetText(row, 0, "Cliente " + std::to_string(r));
        real.SetValue(row, 1, Variant(r * 1.5));
    }
    EXPECT_EQ(db::DecodePacket(db::EncodePacket(real)).RowCount(), 200'000u);
}

TEST(DecodingBounds, TextsMustBeUtf8OnBothEnds) {
    const std::string bad = "abc\xc3";  // cut inside a character
    try {
        net::DecodeRequest(net::EncodeRequest({9, "GetVdBolAs", {Variant(bad), Variant("1")}}));
        ADD_FAILURE() << "accepted";
    } catch (const net::EBadText& e) {
        EXPECT_EQ(e.RequestId(), 9u) << "answered on the request's id";
    }
    EXPECT_THROW(net::DecodeRequest(net::EncodeRequest({9, "Get\xff", {}})), net::EBadText);
    EXPECT_NE(Refusal(net::EncodeResponse({1, net::CallError{4, "falha " + bad}, Variant()}), true), "");
    EXPECT_NE(Refusal(net::EncodeResponse({1, std::nullopt, rtl::VarArrayOf({0, "", Variant(bad)})}), true), "");
    EXPECT_EQ(Refusal(net::EncodeResponse({1, std::nullopt, rtl::VarArrayOf({0, "", "ação"})}), true), "");

    db::RowTable t({{"NMCLIENTE", db::FieldType::String, 40}});
    t.SetText(t.AppendRow(), 0, bad);
    EXPECT_THROW(db::DecodePacket(db::EncodePacket(t)), rtl::EDecodeError);
}

}  // namespace
