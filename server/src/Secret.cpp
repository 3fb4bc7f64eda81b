#include "Secret.h"

#include <sodium.h>

namespace srv {

Secret::Secret(Secret&& other) noexcept : text_(other.text_) { other.Wipe(); }

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        Wipe();
        text_ = other.text_;
        other.Wipe();
    }
    return *this;
}

void Secret::Wipe() noexcept {
    sodium_memzero(text_.data(), text_.capacity());
    text_.clear();
}

void WipeText(const rtl::Variant& value) noexcept {
    if (value.GetKind() != rtl::Variant::Kind::Text) return;
    // The value itself is not const (it is a request's own argument); only
    // the accessor is.
    auto& text = const_cast<std::string&>(value.AsText());
    sodium_memzero(text.data(), text.capacity());
}

void WipeBytes(std::string_view bytes) noexcept {
    sodium_memzero(const_cast<char*>(bytes.data()), bytes.size());
}

}  // namespace srv
