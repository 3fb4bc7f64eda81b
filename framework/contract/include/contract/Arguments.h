#pragma once
// The kinds of a method's arguments: how the desktop sends each one and how
// the server reads it back, refusing a wrong one as "bad arguments" in the
// words the desktops show. Each argument names the member of the method's
// Args it fills, the words that name it and its rule.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/Variant.h"

namespace contract {

// The call itself is wrong: "Argumentos inválidos para <method>: <why>".
class EBadArguments : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

[[noreturn]] void BadArguments(std::string_view method, const std::string& why);
void CheckArity(std::string_view method, std::size_t given, std::size_t required, std::size_t optional);

// A date-time or a day count; null is day 0.
rtl::TDateTime ReadDate(std::string_view method, std::string_view name, const rtl::Variant& v);
// A text without its outer blanks, at most `maxLength` bytes; null is empty.
std::string ReadText(std::string_view method, std::string_view name, std::size_t maxLength, const rtl::Variant& v);
// A text as sent, for the server to take apart; null is empty.
std::string ReadWholeText(std::string_view method, std::string_view name, const rtl::Variant& v);
// A company code as the screens write it ("1" is "01"); with `digits`,
// nothing but two digits or nothing at all.
std::string ReadCompany(std::string_view method, std::string_view name, bool digits, const rtl::Variant& v);
rtl::Bytes ReadBinary(std::string_view method, std::string_view name, const rtl::Variant& v);

// How the server reads one kind of value.
namespace rule {
struct Date {
    rtl::TDateTime Read(std::string_view m, std::string_view n, const rtl::Variant& v) const { return ReadDate(m, n, v); }
};
struct Text {
    std::size_t maxLength;
    std::string Read(std::string_view m, std::string_view n, const rtl::Variant& v) const {
        return ReadText(m, n, maxLength, v);
    }
};
struct WholeText {
    std::string Read(std::string_view m, std::string_view n, const rtl::Variant& v) const { return ReadWholeText(m, n, v); }
};
struct Company {
    bool digits;
    std::string Read(std::string_view m, std::string_view n, const rtl::Variant& v) const {
        return ReadCompany(m, n, digits, v);
    }
};
struct Binary {
    rtl::Bytes Read(std::string_view m, std::string_view n, const rtl::Variant& v) const { return ReadBinary(m, n, v); }
};
}  // namespace rule

template <class Args, class T, class Rule>
struct Argument {
    T Args::*member;
    std::string_view name;
    Rule rule;
    static constexpr bool kOptional = false;
    void Read(std::string_view method, const rtl::Variant& v, Args& a) const { a.*member = rule.Read(method, name, v); }
    void Write(Args& a, rtl::VariantArray& out) const { out.emplace_back(std::move(a.*member)); }
};

// A last argument that may be left out, taken as sent: its checks belong to
// the method's work.
template <class Args>
struct OptionalArgument {
    std::optional<rtl::Variant> Args::*member;
    std::string_view name;
    static constexpr bool kOptional = true;
    void Read(std::string_view, const rtl::Variant& v, Args& a) const { a.*member = v; }
    void Write(Args& a, rtl::VariantArray& out) const {
        if (a.*member) out.push_back(std::move(*(a.*member)));
    }
};

template <class A>
constexpr auto Date(rtl::TDateTime A::*m, std::string_view name) {
    return Argument<A, rtl::TDateTime, rule::Date>{m, name, {}};
}
template <class A>
constexpr auto Text(std::string A::*m, std::string_view name, std::size_t maxLength) {
    return Argument<A, std::string, rule::Text>{m, name, {maxLength}};
}
template <class A>
constexpr auto WholeText(std::string A::*m, std::string_view name) {
    return Argument<A, std::string, rule::WholeText>{m, name, {}};
}
template <class A>
constexpr auto Company(std::string A::*m, std::string_view name) {
    return Argument<A, std::string, rule::Company>{m, name, {false}};
}
template <class A>
constexpr auto CompanyDigits(std::string A::*m, std::string_view name) {
    return Argument<A, std::string, rule::Company>{m, name, {true}};
}
template <class A>
constexpr auto Binary(rtl::Bytes A::*m, std::string_view name) {
    return Argument<A, rtl::Bytes, rule::Binary>{m, name, {}};
}
template <class A>
constexpr auto Optional(std::optional<rtl::Variant> A::*m, std::string_view name) {
    return OptionalArgument<A>{m, name};
}

}  // namespace contract
