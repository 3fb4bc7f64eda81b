#pragma once
// How a method is declared and what both sides get from the declaration.
//
// A method is a type with
//   kName    its name on the wire;
//   kRepeat  whether a call whose server went away may go to the next one
//            (or RepeatOf(args), when that depends on the arguments);
//   Args     a struct of its arguments, in order;
//   kArgs    a tuple of argument kinds (Arguments.h), one per member of Args;
//   Reply    NoPayload, or Payload<P...>: one packet, or an array of them.
// The desktop builds requests from Args (Request); the server reads them
// back into Args (Decode) and answers with the packets (MakePayload).
#include <array>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "contract/Arguments.h"
#include "contract/FieldList.h"
#include "db/Packet.h"
#include "rtl/Variant.h"

namespace contract {

enum class Repeat { Never, Safe };

// The payload is nil.
struct NoPayload {};
// The payload is one packet of P, or an array of packets in this order.
template <Packet... P>
struct Payload {
    static constexpr std::size_t kCount = sizeof...(P);
    static_assert(kCount > 0);
};

// The methods of one server module, in the order they are listed.
template <class... M>
struct MethodList {};

template <class M>
constexpr Repeat RepeatOf(const typename M::Args& args) {
    if constexpr (requires { M::RepeatOf(args); })
        return M::RepeatOf(args);
    else
        return M::kRepeat;
}

template <class M>
rtl::VariantArray Request(typename M::Args args) {
    rtl::VariantArray out;
    out.reserve(std::tuple_size_v<decltype(M::kArgs)>);
    std::apply([&](const auto&... kind) { (kind.Write(args, out), ...); }, M::kArgs);
    return out;
}

template <class M>
typename M::Args Decode(const rtl::VariantArray& p) {
    typename M::Args args{};
    std::apply(
        [&](const auto&... kind) {
            const std::size_t optional = (std::size_t{0} + ... + std::size_t{kind.kOptional});
            CheckArity(M::kName, p.size(), sizeof...(kind) - optional, optional);
            std::size_t i = 0;
            ((i < p.size() ? kind.Read(M::kName, p[i], args) : void(), ++i), ...);
        },
        M::kArgs);
    return args;
}

namespace detail {
[[noreturn]] void MalformedReply(std::string_view method, const char* why);
}

// The packets of a reply as the server sends them.
template <class M, std::same_as<rtl::Bytes>... Packets>
rtl::Variant MakePayload(Packets... packets) {
    if constexpr (std::is_same_v<typename M::Reply, NoPayload>) {
        static_assert(sizeof...(Packets) == 0, "a reply without payload has no packet");
        return rtl::Variant();
    } else if constexpr (sizeof...(Packets) == 1) {
        static_assert(M::Reply::kCount == 1, "one packet for each of the reply's");
        return rtl::Variant(std::move(packets)...);
    } else {
        static_assert(sizeof...(Packets) == M::Reply::kCount, "one packet for each of the reply's");
        return rtl::VarArrayOf({rtl::Variant(std::move(packets))...});
    }
}

template <Packet P>
rtl::Bytes EmptyPacket() {
    return db::PacketWriter(Fields<P>()).Finish();
}

// The reply of M with no rows in any of its packets.
template <class M>
rtl::Variant EmptyPayload() {
    return []<Packet... P>(Payload<P...>*) { return MakePayload<M>(EmptyPacket<P>()...); }(
        static_cast<typename M::Reply*>(nullptr));
}

// The reply's packets as the desktop receives them: one packet's bytes, or
// an array of them (nothing for a reply without payload); throws
// rtl::ENetError for a payload of another shape.
template <class M>
auto ReadPayload(const rtl::Variant& payload) {
    if constexpr (std::is_same_v<typename M::Reply, NoPayload>) {
        if (!payload.IsNull()) detail::MalformedReply(M::kName, "vazia");
    } else if constexpr (M::Reply::kCount == 1) {
        if (payload.GetKind() != rtl::Variant::Kind::Binary) detail::MalformedReply(M::kName, "um pacote");
        return payload.AsBinary();
    } else {
        constexpr std::size_t n = M::Reply::kCount;
        if (!payload.IsArray() || payload.ArrayLength() != n) detail::MalformedReply(M::kName, "uma lista de pacotes");
        std::array<rtl::Bytes, n> out;
        for (std::size_t i = 0; i < n; ++i) {
            if (payload[i].GetKind() != rtl::Variant::Kind::Binary) detail::MalformedReply(M::kName, "uma lista de pacotes");
            out[i] = payload[i].AsBinary();
        }
        return out;
    }
}

}  // namespace contract
