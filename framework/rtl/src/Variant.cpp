/*
 * Gives typed access to the value a Variant holds. Each accessor probes the stored alternative
 * and, when none it accepts is there, ends in WrongKind, which throws with both kind names. Only
 * AsFloat and AsDateTime widen from other kinds. GetKind casts the alternative's index straight to
 * Kind, so the enum and the std::variant list must stay in the same order.
 */
#include "rtl/Variant.h"

#include <string>

#include "rtl/Exceptions.h"

namespace rtl {
namespace {
// Being noreturn lets the accessors end with this call and no return statement.
[[noreturn]] void WrongKind(Variant::Kind wanted, Variant::Kind actual) {
    throw Exception(std::string("Variant: esperado ") + Variant::KindName(wanted) + ", recebido " +
                    Variant::KindName(actual));
}
}  // namespace

const char* Variant::KindName(Kind kind) {
    switch (kind) {
        case Kind::Null: return "nulo";
        case Kind::Boolean: return "lógico";
        case Kind::Integer: return "inteiro";
        case Kind::Float: return "número";
        case Kind::DateTime: return "data";
        case Kind::Text: return "texto";
        case Kind::Array: return "vetor";
        case Kind::Binary: return "pacote";
    }
    return "?";
}

bool Variant::AsBoolean() const {
    if (auto* v = std::get_if<bool>(&value_)) return *v;
    WrongKind(Kind::Boolean, GetKind());
}

// No conversion from Float, not even for a whole number such as 3.0.
std::int64_t Variant::AsInteger() const {
    if (auto* v = std::get_if<std::int64_t>(&value_)) return *v;
    WrongKind(Kind::Integer, GetKind());
}

double Variant::AsFloat() const {
    if (auto* v = std::get_if<double>(&value_)) return *v;
    // Integers beyond 2^53 may be rounded here.
    if (auto* v = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*v);
    WrongKind(Kind::Float, GetKind());
}

TDateTime Variant::AsDateTime() const {
    if (auto* v = std::get_if<TDateTime>(&value_)) return *v;
    if (auto* v = std::get_if<double>(&value_)) return TDateTime(*v);
    // A bare number is taken as a day count, so 25569 becomes 1970-01-01.
    if (auto* v = std::get_if<std::int64_t>(&value_)) return TDateTime(static_cast<double>(*v));
    WrongKind(Kind::DateTime, GetKind());
}

// The reference points into this variant and is valid only until it is assigned or destroyed.
const std::string& Variant::AsText() const {
    if (auto* v = std::get_if<std::string>(&value_)) return *v;
    WrongKind(Kind::Text, GetKind());
}

const VariantArray& Variant::AsArray() const {
    if (auto* v = std::get_if<VariantArray>(&value_)) return *v;
    WrongKind(Kind::Array, GetKind());
}

const Bytes& Variant::AsBinary() const {
    if (auto* v = std::get_if<Bytes>(&value_)) return *v;
    WrongKind(Kind::Binary, GetKind());
}

std::size_t Variant::ArrayLength() const { return AsArray().size(); }

const Variant& Variant::operator[](std::size_t index) const {
    // Throws for a value that is not an array before the index is looked at.
    const VariantArray& a = AsArray();
    if (index >= a.size())
        throw Exception("Variant: índice " + std::to_string(index) + " fora do vetor de " +
                        std::to_string(a.size()) + " elementos");
    return a[index];
}

Variant VarArrayOf(VariantArray elements) { return Variant(std::move(elements)); }

}  // namespace rtl
