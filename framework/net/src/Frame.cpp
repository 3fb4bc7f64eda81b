#include "net/Frame.h"

#include "rtl/Exceptions.h"

namespace net {

std::string FrameOf(std::string_view body) {
    std::string out;
    out.reserve(kFrameHeaderBytes + body.size());
    BeginFrame(out);
    out.append(body);
    FinishFrame(out);
    return out;
}

void BeginFrame(std::string& buffer) {
    buffer.clear();
    buffer.append(kFrameHeaderBytes, '\0');
}

void FinishFrame(std::string& buffer) {
    const auto n = static_cast<std::uint32_t>(buffer.size() - kFrameHeaderBytes);
    for (int i = 0; i < 4; ++i) buffer[static_cast<std::size_t>(i)] = static_cast<char>(n >> (24 - 8 * i));
}

std::size_t FrameBuffer::DeclaredLength() const {
    if (used_ - start_ < kFrameHeaderBytes) return 0;
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(data_[start_ + i]);
    return n;
}

char* FrameBuffer::Reserve(std::size_t want) {
    if (start_ > 0 && start_ == used_) start_ = used_ = 0;
    if (data_.size() - used_ < want) {
        // Move unread bytes to the front before growing the storage.
        if (start_ > 0) {
            data_.erase(0, start_);
            data_.resize(data_.size() + start_);
            used_ -= start_;
            start_ = 0;
        }
        if (data_.size() - used_ < want) data_.resize(used_ + want);
    }
    return data_.data() + used_;
}

FrameBuffer::Status FrameBuffer::Next(std::string_view& body) {
    if (used_ - start_ < kFrameHeaderBytes) return Status::NeedMore;
    const std::size_t n = DeclaredLength();
    if (n > max_) return Status::TooLarge;
    if (used_ - start_ - kFrameHeaderBytes < n) return Status::NeedMore;
    body = std::string_view(data_).substr(start_ + kFrameHeaderBytes, n);
    start_ += kFrameHeaderBytes + n;
    return Status::Frame;
}

std::string_view ReadFrame(int fd, FrameBuffer& buffer, Clock::time_point deadline) {
    std::string_view body;
    for (;;) {
        switch (buffer.Next(body)) {
            case FrameBuffer::Status::Frame: return body;
            case FrameBuffer::Status::TooLarge:
                throw rtl::ENetError("Resposta do servidor de aplicação excede o tamanho máximo (" +
                                     std::to_string(buffer.DeclaredLength()) + " bytes).");
            case FrameBuffer::Status::NeedMore: break;
        }
        // Ask for the rest of a large declared frame at once.
        std::size_t want = 64 * 1024;
        const std::size_t declared = buffer.DeclaredLength();
        if (declared > 0 && declared + kFrameHeaderBytes - buffer.Buffered() > want)
            want = declared + kFrameHeaderBytes - buffer.Buffered();
        buffer.Commit(ReceiveSome(fd, buffer.Reserve(want), want, deadline));
    }
}

}  // namespace net
