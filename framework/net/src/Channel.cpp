#include "Channel.h"

#include "net/Protocol.h"
#include "net/Session.h"
#include "rtl/Exceptions.h"

namespace net {

Channel::Channel(Socket socket, const MessageLimits& limits)
    : socket_(std::move(socket)), limits_(limits), frames_(limits.maxMessageBytes), lastUse_(Clock::now()) {}

Response Channel::Exchange(const std::string& method, const rtl::VariantArray& params, int timeoutMs) {
    if (broken_) throw rtl::ENetError("Conexão com o servidor de aplicação perdida.");
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::uint32_t id = nextId_++;
    try {
        if (timeoutMs != receiveTimeoutMs_) {
            SetReceiveTimeout(socket_.Fd(), timeoutMs);
            receiveTimeoutMs_ = timeoutMs;
        }
        BeginFrame(out_);
        AppendRequest(out_, id, method, params);
        FinishFrame(out_);
        SendAll(socket_.Fd(), out_, deadline);
        Response resp;
        try {
            resp = DecodeResponse(ReadFrame(socket_.Fd(), frames_, deadline), limits_);
            frames_.Shrink();  // a large reply's storage is not kept for the next call
        } catch (const rtl::EDecodeError& e) {
            throw rtl::ENetError(std::string("Resposta inválida do servidor de aplicação: ") + e.what());
        }
        if (resp.id != id)
            throw rtl::ENetError("Resposta do servidor de aplicação fora de ordem.");
        lastUse_ = Clock::now();
        return resp;
    } catch (...) {
        broken_ = true;
        throw;
    }
}

void RaiseCallError(const CallError& error) {
    std::string message = error.message.empty() ? "Falha na chamada ao servidor de aplicação." : error.message;
    if (error.code == static_cast<std::int64_t>(ErrorCode::Unauthenticated)) throw EAuthError(message);
    throw rtl::ENetError(message);
}

}  // namespace net
