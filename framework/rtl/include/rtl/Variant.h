#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rtl/DateTime.h"

namespace rtl {

// An encoded data packet or change packet carried as one opaque binary value.
// Shared and immutable, so passing it around never copies the bytes. It may
// view part of a larger block (a received message) that it keeps alive.
class Bytes {
public:
    Bytes() = default;
    explicit Bytes(std::string data) {
        auto owned = std::make_shared<const std::string>(std::move(data));
        view_ = *owned;
        owner_ = std::move(owned);
    }
    // `view` lies inside the block `owner` keeps alive.
    Bytes(std::shared_ptr<const void> owner, std::string_view view) : owner_(std::move(owner)), view_(view) {}
    std::string_view View() const { return view_; }
    std::size_t Size() const { return view_.size(); }
    bool operator==(const Bytes& other) const { return View() == other.View(); }
    // Keeps the bytes alive for views into them.
    std::shared_ptr<const void> Shared() const { return owner_; }

private:
    std::shared_ptr<const void> owner_;
    std::string_view view_;
};

class Variant;
using VariantArray = std::vector<Variant>;

// What the module passes to and receives from the application server.
class Variant {
public:
    enum class Kind { Null, Boolean, Integer, Float, DateTime, Text, Array, Binary };

    Variant() = default;
    Variant(std::nullptr_t) {}
    Variant(bool v) : value_(v) {}
    Variant(int v) : value_(static_cast<std::int64_t>(v)) {}
    Variant(std::int64_t v) : value_(v) {}
    Variant(double v) : value_(v) {}
    Variant(TDateTime v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}
    Variant(std::string_view v) : value_(std::string(v)) {}
    Variant(VariantArray v) : value_(std::move(v)) {}
    Variant(Bytes v) : value_(std::move(v)) {}

    Kind GetKind() const { return static_cast<Kind>(value_.index()); }
    bool IsNull() const { return GetKind() == Kind::Null; }
    bool IsArray() const { return GetKind() == Kind::Array; }

    // Strict accessors: throw rtl::Exception naming both kinds when the value
    // is of another kind.
    bool AsBoolean() const;
    std::int64_t AsInteger() const;
    double AsFloat() const;          // also accepts Integer
    TDateTime AsDateTime() const;    // also accepts Float and Integer day counts
    const std::string& AsText() const;
    const VariantArray& AsArray() const;
    const Bytes& AsBinary() const;

    // Element of an array value; throws when not an array or out of range.
    const Variant& operator[](std::size_t index) const;
    std::size_t ArrayLength() const;

    bool operator==(const Variant& other) const { return value_ == other.value_; }

    static const char* KindName(Kind kind);

private:
    std::variant<std::monostate, bool, std::int64_t, double, TDateTime, std::string, VariantArray,
                 Bytes>
        value_;
};

// Builds an array variant from its elements: VarArrayOf({a, b}).
Variant VarArrayOf(VariantArray elements);

}  // namespace rtl
