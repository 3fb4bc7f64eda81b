#pragma once
// The kinds of a method's arguments: how the desktop sends each one and how
// the server reads it back, refusing a wrong one as "bad arguments" in the
// words the desktops show. Each kind names the member of the method's Args
// it fills and the words that name it.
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

namespace kind {

template <class Args>
struct Date {
    rtl::TDateTime Args::*member;
    std::string_view name;
    static constexpr bool kOptional = false;
    void Read(std::string_view m, const rtl::Variant& v, Args& a) const { a.*member = ReadDate(m, name, v); }
    void Write(Args& a, rtl::VariantArray& out) const { out.emplace_back(a.*member); }
};

template <class Args>
struct Text {
    std::string Args::*member;
    std::string_view name;
    std::size_t maxLength;
    static constexpr bool kOptional = false;
    void Read(std::string_view m, const rtl::Variant& v, Args& a) const { a.*member = ReadText(m, name, maxLength, v); }
    void Write(Args& a, rtl::VariantArray& out) const { out.emplace_back(std::move(a.*member)); }
};

template <class Args>
struct WholeText {
    std::string Args::*member;
    std::string_view name;
    static constexpr bool kOptional = false;
    void Read(std::string_view m, const rtl::Variant& v, Args& a) const { a.*member = ReadWholeText(m, name, v); }
    void Write(Args& a, rtl::VariantArray& out) const { out.emplace_back(std::move(a.*member)); }
};

template <class Args>
struct Company {
    std::string Args::*member;
    std::string_view name;
    bool digits;
    static constexpr bool kOptional = false;
    void Read(std::string_view m, const rtl::Variant& v, Args& a) const { a.*member = ReadCompany(m, name, digits, v); }
    void Write(Args& a, rtl::VariantArray& out) const { out.emplace_back(std::move(a.*member)); }
};

template <class Args>
struct Binary {
    rtl::Bytes Args::*member;
    std::string_view name;
    static constexpr bool kOptional = false;
    void Read(std::string_view m, const rtl::Variant& v, Args& a) const { a.*member = ReadBinary(m, name, v); }
    void Write(Args& a, rtl::VariantArray& out) const { out.emplace_back(std::move(a.*member)); }
};

// A last argument that may be left out, taken as sent: its checks belong to
// the method's work.
template <class Args>
struct Optional {
    std::optional<rtl::Variant> Args::*member;
    std::string_view name;
    static constexpr bool kOptional = true;
    void Read(std::string_view, const rtl::Variant& v, Args& a) const { a.*member = v; }
    void Write(Args& a, rtl::VariantArray& out) const {
        if (a.*member) out.push_back(std::move(*(a.*member)));
    }
};

}  // namespace kind

template <class A>
constexpr kind::Date<A> Date(rtl::TDateTime A::*m, std::string_view name) { return {m, name}; }
template <class A>
constexpr kind::Text<A> Text(std::string A::*m, std::string_view name, std::size_t maxLength) { return {m, name, maxLength}; }
template <class A>
constexpr kind::WholeText<A> WholeText(std::string A::*m, std::string_view name) { return {m, name}; }
template <class A>
constexpr kind::Company<A> Company(std::string A::*m, std::string_view name) { return {m, name, false}; }
template <class A>
constexpr kind::Company<A> CompanyDigits(std::string A::*m, std::string_view name) { return {m, name, true}; }
template <class A>
constexpr kind::Binary<A> Binary(rtl::Bytes A::*m, std::string_view name) { return {m, name}; }
template <class A>
constexpr kind::Optional<A> Optional(std::optional<rtl::Variant> A::*m, std::string_view name) { return {m, name}; }

}  // namespace contract
