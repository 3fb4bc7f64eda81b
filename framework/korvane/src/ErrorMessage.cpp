/*
 * Shows an error through the current Interaction, then aborts if asked; byte text is read as UTF-8
 * and forwarded.
 */
#include "korvane/ErrorMessage.h"

#include "rtl/Exceptions.h"
#include "vcl/Interaction.h"

namespace korvane {

void MensErro(const QString& text, bool raise) {
    vcl::CurrentInteraction().ShowMessage(vcl::MessageKind::Error, text);
    if (raise) rtl::Abort();
}

void MensErro(std::string_view text, bool raise) {
    MensErro(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), raise);
}

}  // namespace korvane
