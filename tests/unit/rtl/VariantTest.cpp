/*
 * Tests a value type that can hold null, scalars, text, dates, binary data or nested arrays.
 * Reading a value back works through the accessor for its kind, and the mismatches and bad index
 * tried here throw rtl::Exception.
 */
#include <gtest/gtest.h>

#include "rtl/Exceptions.h"
#include "rtl/Variant.h"

using rtl::Variant;

TEST(Variant, HoldsEachKind) {
    EXPECT_TRUE(Variant().IsNull());
    EXPECT_EQ(Variant(true).AsBoolean(), true);
    EXPECT_EQ(Variant(42).AsInteger(), 42);
    EXPECT_DOUBLE_EQ(Variant(2.5).AsFloat(), 2.5);
    // An integer may also be read as a float.
    EXPECT_DOUBLE_EQ(Variant(7).AsFloat(), 7.0);
    EXPECT_EQ(Variant("ação").AsText(), "ação");
    EXPECT_DOUBLE_EQ(Variant(rtl::TDateTime(45000.5)).AsDateTime().Value(), 45000.5);
    EXPECT_EQ(Variant(rtl::Bytes("\x01\x02")).AsBinary().Size(), 2u);
}

TEST(Variant, ArraysNestAndIndex) {
    // The value is ["a", [1, null]], so v[1][0] is 1 and index 2 is just past the end.
    const Variant v = rtl::VarArrayOf({Variant("a"), rtl::VarArrayOf({Variant(1), Variant()})});
    ASSERT_TRUE(v.IsArray());
    EXPECT_EQ(v.ArrayLength(), 2u);
    EXPECT_EQ(v[0].AsText(), "a");
    EXPECT_EQ(v[1][0].AsInteger(), 1);
    EXPECT_TRUE(v[1][1].IsNull());
    EXPECT_THROW(v[2], rtl::Exception);
}

TEST(Variant, WrongKindIsAClearFailure) {
    try {
        (void)Variant("x").AsInteger();
        FAIL() << "no failure";
    } catch (const rtl::Exception& e) {
        // The message must name both the kind asked for and the kind held.
        EXPECT_NE(std::string(e.what()).find("inteiro"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("texto"), std::string::npos);
    }
    EXPECT_THROW(Variant().AsArray(), rtl::Exception);
    EXPECT_THROW(Variant(1)[0], rtl::Exception);
}

TEST(Failures, AbortIsAnException) {
    EXPECT_THROW(rtl::Abort(), rtl::EAbort);
    // Handlers for rtl::Exception catch an abort too, so code that treats it differently must
    // catch EAbort first.
    EXPECT_THROW(rtl::Abort(), rtl::Exception);
}
