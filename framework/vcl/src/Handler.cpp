#include "vcl/Handler.h"

#include <QString>
#include <typeinfo>

#include "rtl/Exceptions.h"
#include "vcl/Interaction.h"

namespace vcl {

void HandleException(std::exception_ptr failure) noexcept {
    QString text, details;
    MessageKind kind = MessageKind::Error;
    try {
        std::rethrow_exception(failure);
    } catch (const rtl::EAbort&) {
        return;
    } catch (const rtl::EUnavailable& e) {
        // Nothing went wrong with what the user did: it may work in a moment.
        text = QString::fromUtf8(e.what());
        details = QString::fromStdString(e.Details());
        kind = MessageKind::Warning;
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
        CurrentInteraction().ShowDetailedMessage(kind, text, details);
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
