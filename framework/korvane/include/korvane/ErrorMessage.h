#pragma once
#include <QString>
#include <string_view>

namespace korvane {

// Shows `text` to the user as an error message. With `raise` true it then
// raises rtl::EAbort, which ends the running operation; the handler boundary
// lets that abort pass without showing anything more.
void MensErro(const QString& text, bool raise = true);
void MensErro(std::string_view text, bool raise = true);
inline void MensErro(const char* text, bool raise = true) { MensErro(std::string_view(text), raise); }

}  // namespace korvane
