#include "net/Message.h"

// g++ 12 reports std::variant moves inside the inlined parser as
// maybe-uninitialized; they are not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <msgpack.hpp>

#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "net/Protocol.h"
#include "rtl/Exceptions.h"

namespace net {
namespace {

constexpr std::int8_t kDateTimeExt = 1;

// msgpack-cxx's packer writes into anything with write(const char*, size_t).
struct StringSink {
    std::string& out;
    void write(const char* data, std::size_t size) { out.append(data, size); }
};

void Pack(msgpack::packer<StringSink>& pk, const rtl::Variant& value) {
    using K = rtl::Variant::Kind;
    switch (value.GetKind()) {
        case K::Null: pk.pack_nil(); break;
        case K::Boolean: value.AsBoolean() ? pk.pack_true() : pk.pack_false(); break;
        case K::Integer: pk.pack_int64(value.AsInteger()); break;
        case K::Float: pk.pack_double(value.AsFloat()); break;
        case K::DateTime: {
            const std::uint64_t bits =
                std::bit_cast<std::uint64_t>(value.AsDateTime().Value());
            char be[8];
            for (int i = 0; i < 8; ++i) be[i] = static_cast<char>(bits >> (56 - 8 * i));
            pk.pack_ext(8, kDateTimeExt);
            pk.pack_ext_body(be, 8);
            break;
        }
        case K::Text: {
            const std::string& s = value.AsText();
            pk.pack_str(static_cast<std::uint32_t>(s.size()));
            pk.pack_str_body(s.data(), static_cast<std::uint32_t>(s.size()));
            break;
        }
        case K::Array: {
            const auto& a = value.AsArray();
            pk.pack_array(static_cast<std::uint32_t>(a.size()));
            for (const auto& e : a) Pack(pk, e);
            break;
        }
        case K::Binary: {
            auto v = value.AsBinary().View();
            pk.pack_bin(static_cast<std::uint32_t>(v.size()));
            pk.pack_bin_body(v.data(), static_cast<std::uint32_t>(v.size()));
            break;
        }
    }
}

[[noreturn]] void Refuse(const std::string& why) {
    throw rtl::EDecodeError("Mensagem inválida: " + why);
}

// Builds a Variant straight from the parser's events, checking every count
// against the limits and the bytes that are left before reserving for it.
class VariantBuilder : public msgpack::null_visitor {
public:
    VariantBuilder(const MessageLimits& limits, std::size_t totalBytes)
        : limits_(limits), total_(totalBytes) {}

    bool visit_nil() { return Put(rtl::Variant()); }
    bool visit_boolean(bool v) { return Put(rtl::Variant(v)); }
    bool visit_positive_integer(std::uint64_t v) {
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            Refuse("inteiro fora do intervalo");
        return Put(rtl::Variant(static_cast<std::int64_t>(v)));
    }
    bool visit_negative_integer(std::int64_t v) { return Put(rtl::Variant(v)); }
    bool visit_float32(float v) { return Put(rtl::Variant(static_cast<double>(v))); }
    bool visit_float64(double v) { return Put(rtl::Variant(v)); }
    bool visit_str(const char* v, std::uint32_t size) {
        if (size > limits_.maxTextBytes) Refuse("texto de " + std::to_string(size) + " bytes excede o limite");
        return Put(rtl::Variant(std::string(v, size)));
    }
    bool visit_bin(const char* v, std::uint32_t size) {
        if (size > limits_.maxBinaryBytes) Refuse("pacote de " + std::to_string(size) + " bytes excede o limite");
        return Put(rtl::Variant(rtl::Bytes(std::string(v, size))));
    }
    bool visit_ext(const char* v, std::uint32_t size) {
        // v[0] is the ext type, then the payload.
        if (size != 9 || static_cast<std::int8_t>(v[0]) != kDateTimeExt)
            Refuse("tipo estendido desconhecido");
        std::uint64_t bits = 0;
        for (int i = 1; i <= 8; ++i) bits = (bits << 8) | static_cast<unsigned char>(v[i]);
        return Put(rtl::Variant(rtl::TDateTime(std::bit_cast<double>(bits))));
    }
    bool start_array(std::uint32_t n) {
        if (stack_.size() >= limits_.maxDepth) Refuse("aninhamento excede o limite");
        if (n > limits_.maxArrayLength) Refuse("vetor de " + std::to_string(n) + " elementos excede o limite");
        // Each element takes at least one byte: a count beyond the bytes left is a lie.
        if (n > total_) Refuse("vetor declara mais elementos do que a mensagem contém");
        stack_.emplace_back();
        stack_.back().reserve(n);
        return true;
    }
    bool end_array() {
        rtl::VariantArray done = std::move(stack_.back());
        stack_.pop_back();
        return Put(rtl::Variant(std::move(done)));
    }
    bool start_map(std::uint32_t) { Refuse("mapas não fazem parte do protocolo"); }
    void parse_error(std::size_t, std::size_t) { Refuse("bytes malformados"); }
    void insufficient_bytes(std::size_t, std::size_t) { Refuse("mensagem truncada"); }

    rtl::Variant Take() { return std::move(root_); }

private:
    bool Put(rtl::Variant v) {
        if (stack_.empty())
            root_ = std::move(v);
        else
            stack_.back().push_back(std::move(v));
        return true;
    }

    const MessageLimits& limits_;
    std::size_t total_;
    std::vector<rtl::VariantArray> stack_;
    rtl::Variant root_;
};

std::uint32_t MessageId(const rtl::Variant& v) {
    if (v.GetKind() != rtl::Variant::Kind::Integer || v.AsInteger() < 0 ||
        v.AsInteger() > std::numeric_limits<std::uint32_t>::max())
        Refuse("identificador da mensagem deve ser um inteiro de 0 a 4294967295");
    return static_cast<std::uint32_t>(v.AsInteger());
}

const rtl::VariantArray& Envelope(const rtl::Variant& v, std::int64_t type, const char* what) {
    if (!v.IsArray() || v.ArrayLength() != 4) Refuse(std::string(what) + " deve ser um vetor de 4 elementos");
    const auto& a = v.AsArray();
    if (a[0].GetKind() != rtl::Variant::Kind::Integer || a[0].AsInteger() != type)
        Refuse(std::string("tipo de mensagem inesperado (esperado ") + what + ")");
    return a;
}

}  // namespace

MessageLimits MessageLimits::ForClient() {
    MessageLimits l;
    l.maxMessageBytes = 512u << 20;
    l.maxBinaryBytes = 512u << 20;
    l.maxTextBytes = 16u << 20;
    return l;
}

void AppendValue(std::string& out, const rtl::Variant& value) {
    StringSink sink{out};
    msgpack::packer<StringSink> pk(sink);
    Pack(pk, value);
}

std::string EncodeValue(const rtl::Variant& value) {
    std::string out;
    AppendValue(out, value);
    return out;
}

rtl::Variant DecodeValue(std::string_view bytes, const MessageLimits& limits) {
    if (bytes.size() > limits.maxMessageBytes)
        Refuse("mensagem de " + std::to_string(bytes.size()) + " bytes excede o limite");
    if (bytes.empty()) Refuse("mensagem vazia");
    VariantBuilder builder(limits, bytes.size());
    std::size_t offset = 0;
    if (!msgpack::parse(bytes.data(), bytes.size(), offset, builder)) Refuse("bytes malformados");
    if (offset != bytes.size()) Refuse("bytes a mais depois do valor");
    return builder.Take();
}

void AppendRequest(std::string& out, std::uint32_t id, const std::string& method, const rtl::VariantArray& params) {
    StringSink sink{out};
    msgpack::packer<StringSink> pk(sink);
    pk.pack_array(4);
    pk.pack_int64(kRequest);
    pk.pack_uint32(id);
    pk.pack_str(static_cast<std::uint32_t>(method.size()));
    pk.pack_str_body(method.data(), static_cast<std::uint32_t>(method.size()));
    pk.pack_array(static_cast<std::uint32_t>(params.size()));
    for (const auto& p : params) Pack(pk, p);
}

std::string EncodeRequest(const Request& request) {
    std::string out;
    AppendRequest(out, request.id, request.method, request.params);
    return out;
}

std::string EncodeResponse(const Response& response) {
    std::string out;
    AppendResponse(out, response);
    return out;
}

void AppendResponse(std::string& out, const Response& response) {
    StringSink sink{out};
    msgpack::packer<StringSink> pk(sink);
    pk.pack_array(4);
    pk.pack_int64(kResponse);
    pk.pack_uint32(response.id);
    if (response.error) {
        pk.pack_array(2);
        pk.pack_int64(response.error->code);
        const auto& m = response.error->message;
        pk.pack_str(static_cast<std::uint32_t>(m.size()));
        pk.pack_str_body(m.data(), static_cast<std::uint32_t>(m.size()));
        pk.pack_nil();
    } else {
        pk.pack_nil();
        Pack(pk, response.result);
    }
}

Request DecodeRequest(std::string_view bytes, const MessageLimits& limits) {
    const rtl::Variant v = DecodeValue(bytes, limits);
    const auto& a = Envelope(v, kRequest, "pedido");
    Request r;
    r.id = MessageId(a[1]);
    if (a[2].GetKind() != rtl::Variant::Kind::Text || a[2].AsText().empty() || a[2].AsText().size() > 128)
        Refuse("nome do método deve ser um texto de 1 a 128 bytes");
    r.method = a[2].AsText();
    if (!a[3].IsArray()) Refuse("parâmetros devem ser um vetor");
    r.params = a[3].AsArray();
    return r;
}

Response DecodeResponse(std::string_view bytes, const MessageLimits& limits) {
    rtl::Variant v = DecodeValue(bytes, limits);
    const auto& a = Envelope(v, kResponse, "resposta");
    Response r;
    r.id = MessageId(a[1]);
    if (!a[2].IsNull()) {
        const auto& e = a[2];
        if (!e.IsArray() || e.ArrayLength() != 2 || e[0].GetKind() != rtl::Variant::Kind::Integer ||
            e[1].GetKind() != rtl::Variant::Kind::Text)
            Refuse("erro da resposta deve ser [código, mensagem]");
        r.error = CallError{e[0].AsInteger(), e[1].AsText()};
    }
    r.result = a[3];
    return r;
}

}  // namespace net
