#pragma once
#include <string>
#include <string_view>

#include "rtl/Variant.h"

namespace srv {

// A password on its way to being checked. Wiped when it dies and when it is
// moved from: a moved short string leaves its bytes behind otherwise.
class Secret {
public:
    Secret() = default;
    explicit Secret(std::string_view text) : text_(text) {}
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { Wipe(); }

    const std::string& Text() const { return text_; }
    void Wipe() noexcept;

private:
    std::string text_;
};

// Overwrites the bytes of a text value (a password in a decoded request).
void WipeText(const rtl::Variant& value) noexcept;
// Overwrites bytes the server owns (the request frame a password came in).
void WipeBytes(std::string_view bytes) noexcept;

}  // namespace srv
