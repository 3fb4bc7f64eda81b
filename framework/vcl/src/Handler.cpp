#include "vcl/Handler.h"

#include <QString>
#include <typeinfo>

#include "rtl/Exceptions.h"
#include "vcl/Interaction.h"

namespace vcl {

void HandleException(std::exception_ptr failure) noexcept {
    QString text, details;
    try {
        std::rethrow_exception(failure);
    } catch (const rtl::EAbort&) {
        return;
    } catch (const rtl::Exception& e) {
        text = QString::fromUtf8(e.what());
        details = QString::fromStdString(e.Details());
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Erro inesperado.");
    }
    if (text.trimmed().isEmpty())
        text = QStringLiteral("Erro inesperado.");
    try {
        CurrentInteraction().ShowDetailedMessage(MessageKind::Error, text, details);
    } catch (...) {
        // Showing the failure failed as well; there is nobody left to tell.
    }
}

bool RunGuarded(const std::function<void()>& handler) noexcept {
    try {
        handler();
        return true;
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

}  // namespace vcl
