// Methods as both sides use them: what the desktop sends is what the server
// reads back, argument values as the server takes them, whether a call may
// go to another server, and the shape of replies.
#include <gtest/gtest.h>

#include "contract/Renegociacao.h"

namespace {

using contract::Decode;
using contract::Request;
using rtl::TDateTime;
using rtl::Variant;

// Request builds the argument array the desktop would send and Decode turns it back into the
// method's argument struct, so each pair here is one full round trip. A field written at one
// position and read at another shows up as a swapped value.
TEST(Method, WhatTheDesktopSendsTheServerReadsBack) {
    const TDateTime start = TDateTime::FromDate(2026, 6, 1), end = TDateTime::FromDate(2026, 6, 30);
    const auto list = Decode<contract::GetRenegociacao>(Request<contract::GetRenegociacao>({start, end, "000001;000002", "01"}));
    EXPECT_EQ(list.start, start);
    EXPECT_EQ(list.end, end);
    EXPECT_EQ(list.clients, "000001;000002");
    EXPECT_EQ(list.company, "01");

    // The four values all differ, so one comparison of the joined texts checks each field and its
    // place. The leading zeros must survive, since these codes are texts and not numbers.
    const auto accounts =
        Decode<contract::GetContasRenegociacao>(Request<contract::GetContasRenegociacao>({"000002", "1", "0001", "0000000100"}));
    EXPECT_EQ(accounts.client + "|" + accounts.seq + "|" + accounts.branch + "|" + accounts.entry, "000002|1|0001|0000000100");

    const auto entry = Decode<contract::GetVdBolAs>(Request<contract::GetVdBolAs>({"0001", "0000000103"}));
    EXPECT_EQ(entry.branch + "|" + entry.entry, "0001|0000000103");

    // Bytes that are not printable text, with their length given, so a packet handled as text on
    // the way would come back different.
    const rtl::Bytes changes(std::string("\x01\x02\x03", 3));
    const auto keyed = Decode<contract::ExcluiRenegociacao>(Request<contract::ExcluiRenegociacao>({changes, "chave"}));
    EXPECT_EQ(keyed.changes, changes);
    // Stops the test here when the key is missing, because the next line dereferences the
    // optional.
    ASSERT_TRUE(keyed.idempotencyKey);
    EXPECT_EQ(*keyed.idempotencyKey, Variant("chave"));
    // A missing key is left out of the array, not sent as a null: one argument instead of two.
    // Decode must accept that shorter array and leave the key unset.
    EXPECT_EQ(Request<contract::ExcluiRenegociacao>({changes}).size(), 1u);
    EXPECT_FALSE(Decode<contract::ExcluiRenegociacao>(Request<contract::ExcluiRenegociacao>({changes})).idempotencyKey);

    const auto deletions = Decode<contract::GetExclusoes>(Request<contract::GetExclusoes>({start, end, "02"}));
    EXPECT_EQ(deletions.company, "02");
}

TEST(Method, TheServerTakesArgumentsAsTheScreensWriteThem) {
    using contract::GetRenegociacao;
    // Each row goes through the same Decode, and what names the row in a failure. The dates are
    // compared as day counts: the integer 46000 must give a start of 46000.0.
    const struct {
        const char* what;
        rtl::VariantArray params;
        double start;
        std::string clients, company;
    } cases[] = {
        {"null dates are day 0", {Variant(), Variant(), "", "01"}, 0.0, "", "01"},
        {"a day count is a date", {std::int64_t{46000}, 46001.5, "", "01"}, 46000.0, "", "01"},
        {"a one-digit company is padded", {Variant(), Variant(), "", "1"}, 0.0, "", "01"},
        {"blanks around the company go", {Variant(), Variant(), "", " 2\t"}, 0.0, "", "02"},
        {"the client list goes as sent", {Variant(), Variant(), " 1 ; 2 ", "01"}, 0.0, " 1 ; 2 ", "01"},
        {"null texts are empty", {Variant(), Variant(), Variant(), Variant()}, 0.0, "", ""},
    };
    // Nulls must decode without an exception: a null date gives 0.0 and a null text gives an empty
    // one.
    for (const auto& c : cases) {
        const auto a = Decode<GetRenegociacao>(c.params);
        EXPECT_EQ(a.start.Value(), c.start) << c.what;
        EXPECT_EQ(a.clients, c.clients) << c.what;
        EXPECT_EQ(a.company, c.company) << c.what;
    }
    // Texts keep what is inside their blanks and may fill their size.
    const auto key = Decode<contract::GetContasRenegociacao>({" 000001 ", "1 2", std::string(4, 'x'), Variant()});
    // Outer blanks are cut here, unlike in the client list above, which keeps them. The blank
    // inside "1 2" stays.
    EXPECT_EQ(key.client, "000001");
    EXPECT_EQ(key.seq, "1 2");
    EXPECT_EQ(key.branch, "xxxx");
    EXPECT_EQ(key.entry, "");
}

TEST(Method, OnlyReadsAndKeyedWritesMayGoToAnotherServer) {
    using contract::Repeat;
    // RepeatOf takes the arguments because the answer can depend on them. For the reads, default
    // arguments already give Safe.
    EXPECT_EQ(contract::RepeatOf<contract::GetRenegociacao>({}), Repeat::Safe);
    EXPECT_EQ(contract::RepeatOf<contract::GetContasRenegociacao>({}), Repeat::Safe);
    EXPECT_EQ(contract::RepeatOf<contract::GetOriginadasBaixadas>({}), Repeat::Safe);
    EXPECT_EQ(contract::RepeatOf<contract::GetVdBolAs>({}), Repeat::Safe);
    EXPECT_EQ(contract::RepeatOf<contract::GetExclusoes>({}), Repeat::Safe);
    // A deletion sent again without its key could delete twice.
    EXPECT_EQ(contract::RepeatOf<contract::ExcluiRenegociacao>({rtl::Bytes(), std::nullopt}), Repeat::Never);
    // The same method with the same empty packet turns from Never to Safe just by carrying a key.
    EXPECT_EQ(contract::RepeatOf<contract::ExcluiRenegociacao>({rtl::Bytes(), Variant("k")}), Repeat::Safe);
    // Nor may an undo.
    EXPECT_EQ(contract::RepeatOf<contract::DesfazExclusao>({"17", "01", std::nullopt}), Repeat::Never);
    EXPECT_EQ(contract::RepeatOf<contract::DesfazExclusao>({"17", "01", Variant("k")}), Repeat::Safe);
}

TEST(Method, RepliesAreReadInTheirDeclaredShape) {
    using contract::GetContasRenegociacao;
    using contract::GetRenegociacao;
    const rtl::Bytes a(std::string("a")), b(std::string("b"));
    // A single packet travels bare and two travel as an array of exactly two, so ReadPayload needs
    // the method type to know which shape to demand.
    EXPECT_EQ(contract::ReadPayload<GetRenegociacao>(contract::MakePayload<GetRenegociacao>(a)), a);
    const auto pair = contract::ReadPayload<GetContasRenegociacao>(contract::MakePayload<GetContasRenegociacao>(a, b));
    EXPECT_EQ(pair[0], a);
    EXPECT_EQ(pair[1], b);

    // A null, a text, and a packet wrapped in a one-element array. The last shows that the bare
    // form is not interchangeable with an array of one.
    const Variant wrongForOne[] = {Variant(), Variant("pacote"), rtl::VarArrayOf({Variant(a)})};
    for (const Variant& v : wrongForOne) EXPECT_THROW(contract::ReadPayload<GetRenegociacao>(v), rtl::ENetError);
    // A bare packet, one packet too few, a text in the second place, and one packet too many.
    const Variant wrongForTwo[] = {Variant(a), rtl::VarArrayOf({Variant(a)}), rtl::VarArrayOf({Variant(a), Variant("b")}),
                                   rtl::VarArrayOf({Variant(a), Variant(b), Variant(b)})};
    for (const Variant& v : wrongForTwo) EXPECT_THROW(contract::ReadPayload<GetContasRenegociacao>(v), rtl::ENetError);

    // A deletion's reply carries nothing.
    EXPECT_EQ(contract::MakePayload<contract::ExcluiRenegociacao>(), Variant());
    EXPECT_NO_THROW(contract::ReadPayload<contract::ExcluiRenegociacao>(Variant()));
    // A packet where none is declared is refused, not ignored.
    EXPECT_THROW(contract::ReadPayload<contract::ExcluiRenegociacao>(Variant(a)), rtl::ENetError);

    // Empty replies carry every packet's fields and no row.
    const auto empty = contract::ReadPayload<GetContasRenegociacao>(contract::EmptyPayload<GetContasRenegociacao>());
    // Index 1 is the second packet of the pair. Its fields must equal the declared list even with
    // no rows.
    const db::RowTable generated = db::DecodePacket(empty[1]);
    EXPECT_EQ(generated.RowCount(), 0u);
    EXPECT_EQ(generated.Fields(), contract::Fields<contract::GeneratedAccounts>());
}

}  // namespace
