// The wire codec and framing, without a server.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "net/Frame.h"
#include "net/Message.h"
#include "net/Protocol.h"
#include "net/ServerResult.h"
#include "rtl/Exceptions.h"
#include "support/MessagePackForms.h"

namespace {

using rtl::Variant;

// Reads two hex digits at a time and appends the byte they stand for, so "dc0004" becomes the
// three bytes DC 00 04. Zero bytes are kept, because each byte is pushed on its own and none ends
// the string. An odd digit at the end is dropped without notice, so a literal needs an even number
// of digits.
std::string Hex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(MessageCodec, EveryKindSurvivesARoundTrip) {
    // The values sit in one array, so a single comparison covers each kind and the nesting as
    // well. The binary value is given its length, 10, because it starts with a zero byte and would
    // otherwise be cut to nothing.
    const Variant value = rtl::VarArrayOf({
        Variant(), Variant(true), Variant(false), Variant(std::int64_t{-5}), Variant(std::int64_t{1} << 40),
        Variant(1234.5), Variant(rtl::TDateTime::FromDateTime(2026, 12, 18, 10, 30, 15)),
        Variant("Renegociação nº 12 — açúcar"), Variant(rtl::Bytes(std::string("\0\x01\xff pacote", 10))),
        rtl::VarArrayOf({Variant("a"), rtl::VarArrayOf({})}),
    });
    EXPECT_EQ(net::DecodeValue(net::EncodeValue(value)), value);
}

// Every header in its smallest form, at each boundary between forms: the
// bytes other encoders write, and no byte more.
TEST(MessageCodec, EveryValueTakesItsSmallestForm) {
    const auto texts = [](std::size_t n) { return Variant(std::string(n, 'a')); };
    const auto nils = [](std::size_t n) { return Variant(rtl::VariantArray(n)); };
    const auto bytes = [](std::size_t n) { return Variant(rtl::Bytes(std::string(n, 'b'))); };
    struct Case {
        Variant value;
        std::string header;  // hex
        // What must follow the header, so that header and body together give the exact size of the
        // encoding.
        std::size_t bodyBytes;
    };
    // 1.5 is the double 3ff8000000000000, high byte first. A date carries the same eight bytes
    // behind d701, an 8-byte extension of type 1, so the header alone tells a date from a plain
    // number.
    std::vector<Case> cases{
        {Variant(), "c0", 0}, {Variant(true), "c3", 0}, {Variant(false), "c2", 0},
        {Variant(1.5), "cb3ff8000000000000", 0}, {Variant(rtl::TDateTime(1.5)), "d7013ff8000000000000", 0},
    };
    for (const auto& f : support::kIntegerForms) cases.push_back({Variant(f.value), f.header, 0});
    for (const auto& f : support::kTextForms) cases.push_back({texts(f.length), f.header, f.length});
    // A nil takes one byte (c0), so the element count is also the size of the body.
    for (const auto& f : support::kArrayForms) cases.push_back({nils(f.length), f.header, f.length});
    for (const auto& f : support::kBinaryForms) cases.push_back({bytes(f.length), f.header, f.length});
    for (const Case& c : cases) {
        const std::string encoded = net::EncodeValue(c.value);
        const std::string header = Hex(c.header);
        SCOPED_TRACE(c.header);
        EXPECT_EQ(encoded.substr(0, header.size()), header);
        // The right header alone would not show extra bytes after it, so the total is checked too:
        // a text of n bytes must take its header plus n.
        EXPECT_EQ(encoded.size(), header.size() + c.bodyBytes);
        // Long arrays of nils are past the decoder's memory budget, on purpose.
        if (c.value.GetKind() != Variant::Kind::Array || c.bodyBytes < 1000) {
            EXPECT_EQ(net::DecodeValue(encoded), c.value);
        }
    }
}

TEST(MessageCodec, DateTimeKeepsItsKindAndFraction) {
    const rtl::TDateTime t(46009.4375);  // a date with 10:30 of the day
    const Variant back = net::DecodeValue(net::EncodeValue(Variant(t)));
    // The kind is checked before the number, since a date that came back as a plain double could
    // still hold the same number.
    ASSERT_EQ(back.GetKind(), Variant::Kind::DateTime);
    EXPECT_EQ(back.AsDateTime().Value(), t.Value());
}

TEST(MessageCodec, RequestAndResponseRoundTrip) {
    // A zero date and an empty text are sent on purpose: both must come back as values of their
    // own and not as an absent argument.
    net::Request req{42, "GetRenegociacao", {Variant(rtl::TDateTime(0.0)), Variant(""), Variant("01")}};
    net::Request back = net::DecodeRequest(net::EncodeRequest(req));
    EXPECT_EQ(back.id, 42u);
    EXPECT_EQ(back.method, "GetRenegociacao");
    EXPECT_EQ(back.params, req.params);

    net::Response ok{7, std::nullopt, net::MakeOkResult(Variant("x"))};
    net::Response okBack = net::DecodeResponse(net::EncodeResponse(ok));
    EXPECT_EQ(okBack.id, 7u);
    EXPECT_FALSE(okBack.error);
    EXPECT_EQ(okBack.result, ok.result);

    net::Response err{8, net::CallError{4, "Método desconhecido"}, Variant()};
    net::Response errBack = net::DecodeResponse(net::EncodeResponse(err));
    // Stops the test here if there is no error, because the next lines dereference the optional.
    ASSERT_TRUE(errBack.error);
    EXPECT_EQ(errBack.error->code, 4);
    EXPECT_EQ(errBack.error->message, "Método desconhecido");
}

// Ids of every width, as the encoder writes them and in the longer forms
// another encoder may choose, give the same request and response; an id cut
// short is refused.
TEST(MessageCodec, EnvelopeIdsOfEveryWidthAndFormDecodeAlike) {
    // The ids lie on both sides of each change of width: 127 is the last that fits in the marker
    // byte itself, 255 the last in one byte more, 65535 the last in two, and 4294967295 the
    // largest in four.
    for (const std::uint32_t id : {0u, 127u, 128u, 255u, 256u, 65535u, 65536u, 4294967295u}) {
        const net::Request req = net::DecodeRequest(net::EncodeRequest({id, "Ping", {Variant("x")}}));
        EXPECT_EQ(req.id, id);
        EXPECT_EQ(req.method, "Ping");
        EXPECT_EQ(req.params, rtl::VariantArray{Variant("x")}) << id;
        net::Response resp{id, std::nullopt, Variant("y")};
        EXPECT_EQ(net::DecodeResponse(net::EncodeResponse(resp)).id, id);
    }
    // Each envelope starts an array of four with type 0 (a request) and id 5, and differs from the
    // shortest form, 940005, in one field.
    const struct {
        const char* name;
        std::string envelope;  // up to the method
    } forms[] = {
        {"array of 16-bit count", Hex("dc0004") + Hex("00") + Hex("05")},
        {"type as uint8", Hex("94") + Hex("cc00") + Hex("05")},
        {"id as uint16", Hex("94") + Hex("00") + Hex("cd0005")},
        {"id as uint64", Hex("94") + Hex("00") + Hex("cf0000000000000005")},
        {"id as int8", Hex("94") + Hex("00") + Hex("d005")},
    };
    for (const auto& f : forms) {
        // The same ending completes each form: a4 and four letters for "Ping", then 91 a1 78, an
        // array holding the text "x".
        const net::Request req = net::DecodeRequest(f.envelope + Hex("a450696e67") + Hex("91a178"));
        EXPECT_EQ(req.id, 5u) << f.name;
        EXPECT_EQ(req.method, "Ping") << f.name;
        EXPECT_EQ(req.params, rtl::VariantArray{Variant("x")}) << f.name;
    }
    // Each id lacks bytes its marker promised: cc has none of its one, cd one of two, ce three of
    // four, and the last two of four. The first three carry the request type and the last the
    // response type, yet both decoders must answer each with the same kind of error.
    for (const std::string& cut : {Hex("9400cc"), Hex("9400cd00"), Hex("9400ce000000"), Hex("9401ce0000")}) {
        EXPECT_THROW(net::DecodeRequest(cut), rtl::EDecodeError);
        EXPECT_THROW(net::DecodeResponse(cut), rtl::EDecodeError);
    }
}

// A response that ends with a large packet is written without the packet's
// bytes, which follow it as they are: together they are the same frame.
TEST(MessageCodec, AResponseEndingWithALargePacketLeavesItsBytesToFollow) {
    const rtl::Bytes packet(std::string(1000, 'p'));
    // The pointer comparison further down can hold only if copies of Bytes, here and inside the
    // responses, share one storage.
    const Variant bin(packet);
    struct Case {
        const char* name;
        net::Response response;
        std::size_t minTail;
        bool split;
    };
    // The first and fourth cases fix the threshold as inclusive: a packet of 1000 bytes is split
    // off at a minimum of 1000 and stays in the frame at 1001. Size is not enough: the packet must
    // also be the very last thing encoded, however deeply nested, or the bytes after it would have
    // no place.
    const Case cases[] = {
        {"ok result with its packet", {5, std::nullopt, net::MakeOkResult(bin)}, 1000, true},
        {"packet alone", {5, std::nullopt, bin}, 10, true},
        {"packet last in a nested array", {5, std::nullopt, rtl::VarArrayOf({1, rtl::VarArrayOf({"a", bin})})}, 10, true},
        {"packet under the threshold", {5, std::nullopt, net::MakeOkResult(bin)}, 1001, false},
        {"packet not last", {5, std::nullopt, rtl::VarArrayOf({bin, "depois"})}, 10, false},
        {"error", {5, net::CallError{3, "falhou"}, Variant()}, 10, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::string frame;
        net::BeginFrame(frame);
        // Starts with old content, so that a response which is not split passes only if
        // AppendResponse empties the tail.
        rtl::Bytes tail(std::string("stale"));
        net::AppendResponse(frame, k.response, k.minTail, tail);
        // The declared length has to include the tail, which is not in the frame yet. Without it
        // the receiver would end the body too early and take the packet's bytes for the next
        // frame.
        net::FinishFrameAt(frame, 0, tail.Size());
        if (k.split) {
            EXPECT_EQ(tail.View().data(), packet.View().data());  // the packet itself, not a copy
        } else {
            EXPECT_EQ(tail.Size(), 0u);
        }
        // Stands for sending the two pieces one after the other. With no split the tail is empty
        // and this adds nothing.
        frame.append(tail.View());
        net::FrameBuffer buffer(1u << 20);
        std::copy(frame.begin(), frame.end(), buffer.Reserve(frame.size()));
        buffer.Commit(frame.size());
        std::string_view body;
        ASSERT_EQ(buffer.Next(body), net::FrameBuffer::Status::Frame);
        // The receiver must not be able to tell a split response from one encoded whole.
        EXPECT_EQ(body, net::EncodeResponse(k.response));
        EXPECT_TRUE(buffer.Empty());
    }
}

struct BadInput {
    const char* name;
    // A std::string and not a C string, since several inputs contain zero bytes.
    std::string bytes;
};

TEST(MessageCodec, MalformedRequestsAreRefusedClearly) {
    // A valid request to damage. Its first six bytes are 94, 00, 01, the text header aa and two of
    // the ten letters of the method, so cutting there ends inside the name.
    const std::string good = net::EncodeRequest({1, "GetVdBolAs", {Variant("0001"), Variant("123")}});
    // Most cases break one rule in an otherwise plausible envelope. The huge headers promise up to
    // 4294967295 elements with nothing behind them, so room must not be set aside on the word of
    // the count. The integer of eight ff bytes does not fit a signed 64-bit value, and d4 07 is an
    // extension of a type other than the date's 1. The HTTP line fails at its first byte: "G" is
    // 47, which reads as a small integer and not as an array.
    std::vector<BadInput> cases = {
        {"empty", ""},
        {"truncated after the envelope header", good.substr(0, 1)},
        {"truncated in the method name", good.substr(0, 6)},
        {"truncated in the last argument", good.substr(0, good.size() - 1)},
        {"trailing bytes", good + "\xc0"},
        {"huge array header", Hex("dd7fffffff")},
        {"huge nested array header", Hex("9400") + Hex("01") + Hex("a141") + Hex("ddffffffff")},
        {"huge text header", Hex("940001db7fffffff")},
        {"a map", Hex("81a161a162")},
        {"unknown extension", Hex("940001a14191d40700")},
        {"integer above 63 bits", Hex("940001a14191cf") + std::string(8, '\xff')},
        {"reserved byte", Hex("c1")},
        {"not an array", Hex("a3616263")},
        {"envelope of three", Hex("930001a141")},
        {"response tag", Hex("940101a14190")},
        {"negative id", Hex("9400ffa14190")},
        {"method not text", Hex("9400010590")},
        {"empty method", Hex("940001a090")},
        {"params not an array", Hex("940001a141c0")},
        {"garbage", "GET / HTTP/1.1\r\n\r\n"},
    };
    std::string deep;
    // Forty arrays of one element around a nil. The bytes are complete and well formed, so depth
    // is the one reason to refuse them.
    for (int i = 0; i < 40; ++i) deep += Hex("91");
    deep += Hex("c0");
    cases.push_back({"nesting too deep", Hex("940001a141") + deep});
    for (const auto& c : cases) {
        // Caught by hand and not with EXPECT_THROW, so that the text can be checked and the case
        // named. A failure of another type, such as running out of memory on a huge count, ends in
        // the second handler and fails the test.
        try {
            net::DecodeRequest(c.bytes);
            ADD_FAILURE() << c.name << ": aceito";
        } catch (const rtl::EDecodeError& e) {
            EXPECT_NE(std::string(e.what()).find("Mensagem inválida"), std::string::npos) << c.name;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": falha de outro tipo: " << e.what();
        }
    }
}

TEST(MessageCodec, LimitsApplyToTextsArraysAndWholeMessages) {
    net::MessageLimits limits;
    limits.maxTextBytes = 8;
    limits.maxArrayLength = 3;
    limits.maxMessageBytes = 64;
    // Eight bytes against a limit of eight pass and nine do not, so the limit itself is allowed.
    EXPECT_NO_THROW(net::DecodeValue(net::EncodeValue(Variant("12345678")), limits));
    EXPECT_THROW(net::DecodeValue(net::EncodeValue(Variant("123456789")), limits), rtl::EDecodeError);
    // Four small integers take five bytes, far below the 64 of the whole message, so it is the
    // count of three that refuses them.
    EXPECT_THROW(net::DecodeValue(net::EncodeValue(rtl::VarArrayOf({1, 2, 3, 4})), limits), rtl::EDecodeError);
    EXPECT_THROW(net::DecodeValue(net::EncodeValue(Variant(rtl::Bytes(std::string(100, 'x')))), limits),
                 rtl::EDecodeError);
}

TEST(ServerResultConvention, SuccessFailureAndMalformedResults) {
    net::ServerResult ok = net::ParseServerResult(net::MakeOkResult(Variant("dados")));
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.payload, Variant("dados"));

    net::ServerResult fail = net::ParseServerResult(net::MakeFailResult("Empresa não relacionada ao operador logado."));
    EXPECT_FALSE(fail.ok);
    EXPECT_EQ(fail.message, "Empresa não relacionada ao operador logado.");

    // A result is code, message and payload. Code 3 with an empty message is still a failure, and
    // the parser has to supply a text.
    net::ServerResult silent = net::ParseServerResult(rtl::VarArrayOf({Variant(std::int64_t{3}), Variant(""), Variant()}));
    EXPECT_FALSE(silent.ok);
    EXPECT_FALSE(silent.message.empty()) << "a failure never reaches the user without a text";

    // A result of the wrong shape throws instead of counting as a failed call: no array at all,
    // two elements instead of three, the code as text, or the message as a number.
    for (const Variant& bad : {Variant(), Variant("ok"), rtl::VarArrayOf({0, Variant("")}),
                               rtl::VarArrayOf({Variant("0"), Variant(""), Variant()}),
                               rtl::VarArrayOf({0, 1, Variant()})})
        EXPECT_THROW(net::ParseServerResult(bad), rtl::ENetError);
}

TEST(Framing, SplitsJoinedFramesAndWaitsForPartialOnes) {
    net::FrameBuffer buffer(1024);
    // The empty frame in the middle is a frame like the others: it is complete as soon as its four
    // header bytes are in, at byte 11 of the stream, and must not be mistaken for waiting.
    const std::string stream = net::FrameOf("abc") + net::FrameOf("") + net::FrameOf("defgh");
    std::vector<std::string> got;
    // Feed one byte at a time: every split point is exercised.
    for (char c : stream) {
        *buffer.Reserve(1) = c;
        buffer.Commit(1);
        // The view is copied into a string at once, before the next byte is written to the buffer.
        std::string_view body;
        while (buffer.Next(body) == net::FrameBuffer::Status::Frame) got.emplace_back(body);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"abc", "", "defgh"}));
    EXPECT_TRUE(buffer.Empty());
}

TEST(Framing, DeclaredLengthOverTheLimitIsRefusedBeforeItArrives) {
    net::FrameBuffer buffer(16);
    // One byte over the limit of 16, and no byte of the body is sent: the header alone must be
    // enough to refuse it.
    const std::string header = Hex("00000011");  // 17 bytes declared
    std::copy(header.begin(), header.end(), buffer.Reserve(4));
    buffer.Commit(4);
    std::string_view body;
    EXPECT_EQ(buffer.Next(body), net::FrameBuffer::Status::TooLarge);
}

// A large reply's packet keeps the received bytes: no copy, and they stay
// valid after the buffer has moved on. A small one, or one followed by more
// bytes, is left where it is.
TEST(Framing, LargeReplyHandsItsBytesToThePacket) {
    net::Response sent;
    sent.id = 7;
    sent.result = Variant(rtl::Bytes(std::string(300 * 1024, 'p')));
    const std::string frame = net::FrameOf(net::EncodeResponse(sent));
    auto receive = [](net::FrameBuffer& buffer, const std::string& bytes) {
        std::copy(bytes.begin(), bytes.end(), buffer.Reserve(bytes.size()));
        buffer.Commit(bytes.size());
    };

    net::FrameBuffer buffer(1u << 20);
    receive(buffer, frame);
    std::string_view body;
    ASSERT_EQ(buffer.Next(body), net::FrameBuffer::Status::Frame);
    // Taken after Next has found the frame and before more bytes are received. The block owns the
    // memory that body points into, and passing it to the decoder lets the packet hold on to it.
    std::shared_ptr<const void> block = buffer.TakeStorage();
    ASSERT_TRUE(block);
    const net::Response got = net::DecodeResponse(body, net::MessageLimits::ForClient(), block);
    // Gives up the test's own share, so from here on the packet itself has to keep the bytes
    // alive.
    block.reset();
    const std::string_view packet = got.result.AsBinary().View();
    // Compared now, because body is used again for the next frame.
    EXPECT_GE(packet.data(), body.data());  // inside the received frame
    EXPECT_LE(packet.data() + packet.size(), body.data() + body.size());
    receive(buffer, net::FrameOf("x"));  // the buffer goes on with storage of its own
    ASSERT_EQ(buffer.Next(body), net::FrameBuffer::Status::Frame);
    // Would differ if the buffer had written the second frame over the storage it handed out.
    EXPECT_EQ(got.result.AsBinary(), sent.result.AsBinary());

    net::FrameBuffer small(1u << 20);
    receive(small, net::FrameOf("abc"));
    ASSERT_EQ(small.Next(body), net::FrameBuffer::Status::Frame);
    EXPECT_FALSE(small.TakeStorage());
    net::FrameBuffer followed(1u << 20);
    receive(followed, frame + net::FrameOf("next"));
    ASSERT_EQ(followed.Next(body), net::FrameBuffer::Status::Frame);
    // The next frame's bytes arrived in the same storage and are still unread, so the buffer must
    // keep it, and the frame must still come out below.
    EXPECT_FALSE(followed.TakeStorage());
    ASSERT_EQ(followed.Next(body), net::FrameBuffer::Status::Frame);
    EXPECT_EQ(body, "next");
}

}  // namespace
