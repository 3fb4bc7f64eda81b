#include "korvane/ServerResult.h"

#include <QString>

#include "net/ServerResult.h"
#include "rtl/Exceptions.h"
#include "vcl/Interaction.h"

namespace korvane {
namespace {
vcl::MessageKind MessageKindOf(int kind) {
    // The enum's underlying type is int, so casting any number is well defined; a kind of 7
    // matches no case and falls through to Error.
    switch (static_cast<ServerFailureKind>(kind)) {
    case ServerFailureKind::Warning: return vcl::MessageKind::Warning;
    case ServerFailureKind::Information: return vcl::MessageKind::Information;
    case ServerFailureKind::Error: break;
    }
    return vcl::MessageKind::Error;
}
}  // namespace

rtl::Variant CheckResultServ(const rtl::Variant& result, bool raise, int kind) {
    net::ServerResult parsed = net::ParseServerResult(result);
    if (parsed.ok) return std::move(parsed.payload);

    // A failure without text must still tell the user something went wrong.
    QString text = QString::fromStdString(parsed.message).trimmed();
    if (text.isEmpty()) text = QStringLiteral("O servidor de aplicação informou uma falha sem descrição.");
    // A database that is unavailable is a state to wait out, not a fault.
    vcl::CurrentInteraction().ShowMessage(
        parsed.status == net::kStatusDatabaseUnavailable ? vcl::MessageKind::Warning : MessageKindOf(kind), text);
    if (raise) rtl::Abort();
    return std::move(parsed.payload);
}

}  // namespace korvane
