#include "net/Message.h"

// g++ 12 reports std::variant moves inside the inlined parser as
// maybe-uninitialized; they are not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "net/Protocol.h"
#include "rtl/Exceptions.h"
#include "rtl/MessagePackWriter.h"
#include "rtl/Utf8.h"

namespace net {
namespace {

constexpr std::int8_t kDateTimeExt = 1;

// A message's bytes, written straight into a string. Headers and short
// values gather in a small buffer and reach the string in one append;
// Flush before the string is used.
class MessageBytes {
public:
    explicit MessageBytes(std::string& out) : out_(out) {}
    MessageBytes(const MessageBytes&) = delete;
    MessageBytes& operator=(const MessageBytes&) = delete;

    [[gnu::always_inline]] char* Extend(std::size_t n) {
        if (sizeof held_ - used_ < n) Flush();
        char* at = held_ + used_;
        used_ += n;
        return at;
    }
    [[gnu::always_inline]] void Append(std::string_view bytes) {
        if (bytes.size() > sizeof held_ - used_) {
            Flush();
            if (bytes.size() > sizeof held_) {
                out_.append(bytes);
                return;
            }
        }
        std::memcpy(held_ + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }
    void Flush() {
        out_.append(held_, used_);
        used_ = 0;
    }

private:
    std::string& out_;
    char held_[64];
    std::size_t used_ = 0;
};

using Packer = rtl::MessagePackWriter<MessageBytes>;
static_assert(Packer::kMaxExtend <= 64, "an Extend must fit in MessageBytes' buffer");

// `bodyLeftOut`, when given, is a binary value whose header is written but
// not its bytes: they travel after the message as they are.
void Pack(Packer& pk, const rtl::Variant& value, const rtl::Variant* bodyLeftOut = nullptr) {
    using K = rtl::Variant::Kind;
    switch (value.GetKind()) {
        case K::Null: pk.Nil(); break;
        case K::Boolean: pk.Boolean(value.AsBoolean()); break;
        case K::Integer: pk.Integer(value.AsInteger()); break;
        case K::Float: pk.Float(value.AsFloat()); break;
        case K::DateTime: pk.Extension8(kDateTimeExt, std::bit_cast<std::uint64_t>(value.AsDateTime().Value())); break;
        case K::Text: pk.Text(value.AsText()); break;
        case K::Array: {
            const auto& a = value.AsArray();
            pk.ArrayHeader(a.size());
            for (const auto& e : a) Pack(pk, e, bodyLeftOut);
            break;
        }
        case K::Binary: {
            auto v = value.AsBinary().View();
            if (&value == bodyLeftOut) pk.BinaryHeader(v.size());
            else pk.Binary(v);
            break;
        }
    }
}

// The binary value the encoding of `value` ends with, if any.
const rtl::Variant* EndingBinary(const rtl::Variant& value) {
    if (value.GetKind() == rtl::Variant::Kind::Binary) return &value;
    if (value.GetKind() == rtl::Variant::Kind::Array && !value.AsArray().empty())
        return EndingBinary(value.AsArray().back());
    return nullptr;
}

[[noreturn]] void Refuse(const std::string& why) {
    throw rtl::EDecodeError("Mensagem inválida: " + why);
}

// Decoded values may take the message's size and this much more: room for
// the few values of a small message. Every message of the protocol costs
// about its own size: its bulk is texts and packets, one value each.
constexpr std::size_t kSizeMultiple = 1;
constexpr std::size_t kFixedBudget = 64 * 1024;
// A text longer than this leaves std::string's inline buffer.
constexpr std::size_t kInlineText = 15;

// Reads MessagePack straight into Variants. Every count is checked against
// the bytes left before anything is reserved (each element needs at least
// one byte, also the elements that enclosing arrays still owe), and every
// allocation is charged to a budget of the message's own size, so a
// message of 1-byte values can never cost 40 bytes per byte.
class Reader {
public:
    // With `owner`, the block holding `bytes`, binary values view it
    // instead of copying.
    Reader(std::string_view bytes, const MessageLimits& limits, std::shared_ptr<const void> owner = {})
        : bytes_(bytes), limits_(limits), budget_(kSizeMultiple * bytes.size() + kFixedBudget),
          owner_(std::move(owner)) {
        if (bytes.size() > limits.maxMessageBytes)
            Refuse("mensagem de " + std::to_string(bytes.size()) + " bytes excede o limite");
        if (bytes.empty()) Refuse("mensagem vazia");
    }

    rtl::Variant Value() {
        const std::uint8_t b = Byte();
        if (b <= 0x7f) return rtl::Variant(static_cast<std::int64_t>(b));
        if (b >= 0xe0) return rtl::Variant(static_cast<std::int64_t>(static_cast<std::int8_t>(b)));
        if ((b & 0xf0) == 0x90) return Array(b & 0x0f);
        if ((b & 0xe0) == 0xa0) return Text(b & 0x1f);
        if ((b & 0xf0) == 0x80) Refuse("mapas não fazem parte do protocolo");
        switch (b) {
            case 0xc0: return rtl::Variant();
            case 0xc2: return rtl::Variant(false);
            case 0xc3: return rtl::Variant(true);
            case 0xc4: return Binary(Unsigned(1));
            case 0xc5: return Binary(Unsigned(2));
            case 0xc6: return Binary(Unsigned(4));
            case 0xc7: return Extension(Unsigned(1));
            case 0xc8: return Extension(Unsigned(2));
            case 0xc9: return Extension(Unsigned(4));
            case 0xca: return rtl::Variant(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(Unsigned(4)))));
            case 0xcb: return rtl::Variant(std::bit_cast<double>(Unsigned(8)));
            case 0xcc: return rtl::Variant(static_cast<std::int64_t>(Unsigned(1)));
            case 0xcd: return rtl::Variant(static_cast<std::int64_t>(Unsigned(2)));
            case 0xce: return rtl::Variant(static_cast<std::int64_t>(Unsigned(4)));
            case 0xcf: {
                const std::uint64_t v = Unsigned(8);
                if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    Refuse("inteiro fora do intervalo");
                return rtl::Variant(static_cast<std::int64_t>(v));
            }
            case 0xd0: return rtl::Variant(static_cast<std::int64_t>(static_cast<std::int8_t>(Unsigned(1))));
            case 0xd1: return rtl::Variant(static_cast<std::int64_t>(static_cast<std::int16_t>(Unsigned(2))));
            case 0xd2: return rtl::Variant(static_cast<std::int64_t>(static_cast<std::int32_t>(Unsigned(4))));
            case 0xd3: return rtl::Variant(static_cast<std::int64_t>(Unsigned(8)));
            case 0xd4: return Extension(1);
            case 0xd5: return Extension(2);
            case 0xd6: return Extension(4);
            case 0xd7: return Extension(8);
            case 0xd8: return Extension(16);
            case 0xd9: return Text(Unsigned(1));
            case 0xda: return Text(Unsigned(2));
            case 0xdb: return Text(Unsigned(4));
            case 0xdc: return Array(Unsigned(2));
            case 0xdd: return Array(Unsigned(4));
            case 0xde:
            case 0xdf: Refuse("mapas não fazem parte do protocolo");
            default: Refuse("bytes malformados");  // 0xc1, never used
        }
    }

    // The envelope's header, type and id as the encoder writes them (an
    // array of 4, a small type, the id in its smallest unsigned form), read
    // in one look with the general way's checks and charges; false, with
    // nothing read, for any other form, which then goes the general way.
    bool EnvelopeStart(std::uint8_t type, std::uint32_t& id) {
        const std::size_t left = bytes_.size() - pos_;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + pos_;
        if (left < 3 || p[0] != 0x94 || p[1] != type || type > 0x7f) return false;
        std::size_t idBytes = 0;
        if (p[2] <= 0x7f) {
            id = p[2];
        } else if (p[2] == 0xcc && left >= 4) {
            id = p[3], idBytes = 1;
        } else if (p[2] == 0xcd && left >= 5) {
            id = (std::uint32_t{p[3]} << 8) | p[4], idBytes = 2;
        } else if (p[2] == 0xce && left >= 7) {
            id = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[4]} << 16) | (std::uint32_t{p[5]} << 8) | p[6];
            idBytes = 4;
        } else {
            return false;
        }
        ++pos_;
        Open(4);
        NextElement();
        ++pos_;
        NextElement();
        pos_ += 1 + idBytes;
        return true;
    }

    // An array header, with its count checked and its elements' room charged.
    std::size_t ArrayHeader() {
        const std::uint8_t b = Byte();
        std::size_t n = 0;
        if ((b & 0xf0) == 0x90) n = b & 0x0f;
        else if (b == 0xdc) n = Unsigned(2);
        else if (b == 0xdd) n = Unsigned(4);
        else return kNotArray;
        Open(n);
        return n;
    }
    static constexpr std::size_t kNotArray = static_cast<std::size_t>(-1);

    // An integer read without building a value; nullopt (nothing read)
    // when the next value is not one, so the caller falls back to Value().
    std::optional<std::int64_t> Integer() {
        if (pos_ >= bytes_.size()) return std::nullopt;
        const auto b = static_cast<std::uint8_t>(bytes_[pos_]);
        if (b <= 0x7f) return ++pos_, static_cast<std::int64_t>(b);
        if (b >= 0xe0) return ++pos_, static_cast<std::int64_t>(static_cast<std::int8_t>(b));
        if (b < 0xcc || b > 0xd3 || b == 0xcf) return std::nullopt;  // 0xcf: Value() checks its range
        ++pos_;
        switch (b) {
            case 0xcc: return static_cast<std::int64_t>(Unsigned(1));
            case 0xcd: return static_cast<std::int64_t>(Unsigned(2));
            case 0xce: return static_cast<std::int64_t>(Unsigned(4));
            case 0xd0: return static_cast<std::int64_t>(static_cast<std::int8_t>(Unsigned(1)));
            case 0xd1: return static_cast<std::int64_t>(static_cast<std::int16_t>(Unsigned(2)));
            case 0xd2: return static_cast<std::int64_t>(static_cast<std::int32_t>(Unsigned(4)));
            default: return static_cast<std::int64_t>(Unsigned(8));  // 0xd3
        }
    }
    // A text as a view of the message, with the checks Value() makes;
    // nullopt (nothing read) when the next value is not a text.
    std::optional<std::string_view> TextView() {
        if (pos_ >= bytes_.size()) return std::nullopt;
        const auto b = static_cast<std::uint8_t>(bytes_[pos_]);
        std::size_t size = 0;
        if ((b & 0xe0) == 0xa0) {
            ++pos_;
            size = b & 0x1f;
        } else if (b >= 0xd9 && b <= 0xdb) {
            ++pos_;
            size = Unsigned(b == 0xd9 ? 1 : b == 0xda ? 2 : 4);
        } else {
            return std::nullopt;
        }
        if (size > limits_.maxTextBytes) Refuse("texto de " + std::to_string(size) + " bytes excede o limite");
        const std::string_view v = Body(size);
        if (size > kInlineText) Charge(size + 1);
        if (!rtl::IsValidUtf8(v)) badText_ = true;
        return v;
    }
    // Skips a nil; false (nothing read) when the next value is not one.
    bool Nil() {
        if (pos_ >= bytes_.size() || static_cast<std::uint8_t>(bytes_[pos_]) != 0xc0) return false;
        ++pos_;
        return true;
    }

    // The next value appended to `a`; a text (the usual argument) is made
    // in its place there rather than moved in.
    void AppendValue(rtl::VariantArray& a) {
        if (const std::optional<std::string_view> text = TextView())
            a.emplace_back(*text);
        else
            a.push_back(Value());
    }

    // Before each element of an open array.
    void NextElement() { --owed_; }
    void CloseArray() { --depth_; }

    void Finish() {
        if (pos_ != bytes_.size()) Refuse("bytes a mais depois do valor");
    }
    // Set when a text was not UTF-8: the message is whole, but refused.
    bool BadText() const { return badText_; }

private:
    std::uint8_t Byte() {
        if (pos_ >= bytes_.size()) Refuse("mensagem truncada");
        return static_cast<std::uint8_t>(bytes_[pos_++]);
    }
    std::uint64_t Unsigned(int size) {
        if (bytes_.size() - pos_ < static_cast<std::size_t>(size)) Refuse("mensagem truncada");
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i) v = (v << 8) | static_cast<std::uint8_t>(bytes_[pos_++]);
        return v;
    }
    std::string_view Body(std::size_t size) {
        if (bytes_.size() - pos_ < size) Refuse("mensagem truncada");
        const std::string_view v = bytes_.substr(pos_, size);
        pos_ += size;
        return v;
    }
    void Charge(std::size_t bytes) {
        if (bytes > budget_) Refuse("valores ocupariam memória demais para o tamanho da mensagem");
        budget_ -= bytes;
    }
    void Open(std::size_t n) {
        if (depth_ >= limits_.maxDepth) Refuse("aninhamento excede o limite");
        if (n > limits_.maxArrayLength) Refuse("vetor de " + std::to_string(n) + " elementos excede o limite");
        if (n > bytes_.size() - pos_ - std::min(owed_, bytes_.size() - pos_))
            Refuse("vetor declara mais elementos do que a mensagem contém");
        Charge(n * sizeof(rtl::Variant));
        owed_ += n;
        ++depth_;
    }
    rtl::Variant Array(std::size_t n) {
        Open(n);
        rtl::VariantArray a;
        a.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            NextElement();
            AppendValue(a);
        }
        CloseArray();
        return rtl::Variant(std::move(a));
    }
    rtl::Variant Text(std::size_t size) {
        if (size > limits_.maxTextBytes) Refuse("texto de " + std::to_string(size) + " bytes excede o limite");
        const std::string_view v = Body(size);
        if (size > kInlineText) Charge(size + 1);
        if (!rtl::IsValidUtf8(v)) badText_ = true;
        return rtl::Variant(std::string(v));
    }
    rtl::Variant Binary(std::size_t size) {
        if (size > limits_.maxBinaryBytes) Refuse("pacote de " + std::to_string(size) + " bytes excede o limite");
        const std::string_view v = Body(size);
        Charge(size + 64);  // the bytes and their shared holder
        if (owner_) return rtl::Variant(rtl::Bytes(owner_, v));
        return rtl::Variant(rtl::Bytes(std::string(v)));
    }
    rtl::Variant Extension(std::size_t size) {
        const std::int8_t type = static_cast<std::int8_t>(Byte());
        const std::string_view v = Body(size);
        if (size != 8 || type != kDateTimeExt) Refuse("tipo estendido desconhecido");
        std::uint64_t bits = 0;
        for (char c : v) bits = (bits << 8) | static_cast<std::uint8_t>(c);
        return rtl::Variant(rtl::TDateTime(std::bit_cast<double>(bits)));
    }

    std::string_view bytes_;
    const MessageLimits& limits_;
    std::size_t pos_ = 0;
    std::size_t budget_;
    std::shared_ptr<const void> owner_;
    std::size_t owed_ = 0;   // elements open arrays still have to read
    std::size_t depth_ = 0;
    bool badText_ = false;
};

// The next value as an integer, or nullopt when it is anything else. The
// envelope's integers are read without building a value.
std::optional<std::int64_t> IntegerOf(Reader& in) {
    if (std::optional<std::int64_t> n = in.Integer()) return n;
    const rtl::Variant v = in.Value();
    if (v.GetKind() != rtl::Variant::Kind::Integer) return std::nullopt;
    return v.AsInteger();
}

// Reads the envelope's header, its type and its id: [type, id, ...].
std::uint32_t OpenEnvelope(Reader& in, std::int64_t type, const char* what) {
    if (std::uint32_t id = 0; in.EnvelopeStart(static_cast<std::uint8_t>(type), id)) return id;
    if (in.ArrayHeader() != 4) Refuse(std::string(what) + " deve ser um vetor de 4 elementos");
    in.NextElement();
    const std::optional<std::int64_t> tag = IntegerOf(in);
    if (!tag || *tag != type) Refuse(std::string("tipo de mensagem inesperado (esperado ") + what + ")");
    in.NextElement();
    const std::optional<std::int64_t> id = IntegerOf(in);
    if (!id || *id < 0 || *id > std::numeric_limits<std::uint32_t>::max())
        Refuse("identificador da mensagem deve ser um inteiro de 0 a 4294967295");
    return static_cast<std::uint32_t>(*id);
}

const char* const kBadTextMessage = "texto que não é UTF-8 válido";

}  // namespace

MessageLimits MessageLimits::ForClient() {
    MessageLimits l;
    l.maxMessageBytes = 512u << 20;
    l.maxBinaryBytes = 512u << 20;
    l.maxTextBytes = 16u << 20;
    return l;
}

void AppendValue(std::string& out, const rtl::Variant& value) {
    MessageBytes bytes(out);
    Packer pk(bytes);
    Pack(pk, value);
    bytes.Flush();
}

std::string EncodeValue(const rtl::Variant& value) {
    std::string out;
    AppendValue(out, value);
    return out;
}

rtl::Variant DecodeValue(std::string_view bytes, const MessageLimits& limits) {
    Reader in(bytes, limits);
    rtl::Variant v = in.Value();
    in.Finish();
    if (in.BadText()) Refuse(kBadTextMessage);
    return v;
}

void AppendRequest(std::string& out, std::uint32_t id, const std::string& method, const rtl::VariantArray& params) {
    MessageBytes bytes(out);
    Packer pk(bytes);
    pk.ArrayHeader(4);
    pk.Integer(kRequest);
    pk.Unsigned(id);
    pk.Text(method);
    pk.ArrayHeader(params.size());
    for (const auto& p : params) Pack(pk, p);
    bytes.Flush();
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

namespace {
void PackResponse(std::string& out, const Response& response, const rtl::Variant* bodyLeftOut) {
    MessageBytes bytes(out);
    Packer pk(bytes);
    pk.ArrayHeader(4);
    pk.Integer(kResponse);
    pk.Unsigned(response.id);
    if (response.error) {
        pk.ArrayHeader(2);
        pk.Integer(response.error->code);
        pk.Text(response.error->message);
        pk.Nil();
    } else {
        pk.Nil();
        Pack(pk, response.result, bodyLeftOut);
    }
    bytes.Flush();
}
}  // namespace

void AppendResponse(std::string& out, const Response& response) { PackResponse(out, response, nullptr); }

void AppendResponse(std::string& out, const Response& response, std::size_t minTail, rtl::Bytes& tail) {
    tail = {};
    const rtl::Variant* ending = response.error ? nullptr : EndingBinary(response.result);
    if (ending && ending->AsBinary().Size() < minTail) ending = nullptr;
    PackResponse(out, response, ending);
    if (ending) tail = ending->AsBinary();
}

Request DecodeRequest(std::string_view bytes, const MessageLimits& limits) {
    Request r;
    DecodeRequest(bytes, limits, r);
    return r;
}

void DecodeRequest(std::string_view bytes, const MessageLimits& limits, Request& r) {
    Reader in(bytes, limits);
    r.params.clear();
    r.id = OpenEnvelope(in, kRequest, "pedido");
    in.NextElement();
    const std::optional<std::string_view> method = in.TextView();
    if (!method) in.Value();  // not a text: whatever it is must be well formed before it is refused
    if (!method || method->empty() || method->size() > 128)
        Refuse("nome do método deve ser um texto de 1 a 128 bytes");
    r.method.assign(method->data(), method->size());
    in.NextElement();
    // The arguments go straight into the request: never a second copy.
    const std::size_t n = in.ArrayHeader();
    if (n == Reader::kNotArray) Refuse("parâmetros devem ser um vetor");
    r.params.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        in.NextElement();
        in.AppendValue(r.params);
    }
    in.CloseArray();
    in.CloseArray();
    in.Finish();
    if (in.BadText())
        throw EBadText(r.id, "Texto recebido que não é UTF-8 válido: os textos devem ser enviados em UTF-8.");
}

Response DecodeResponse(std::string_view bytes, const MessageLimits& limits, std::shared_ptr<const void> owner) {
    Response r;
    DecodeResponse(bytes, limits, std::move(owner), r);
    return r;
}

void DecodeResponse(std::string_view bytes, const MessageLimits& limits, std::shared_ptr<const void> owner,
                    Response& r) {
    Reader in(bytes, limits, std::move(owner));
    r.error.reset();
    r.id = OpenEnvelope(in, kResponse, "resposta");
    in.NextElement();
    // Most answers carry no error: a nil is skipped without building a value.
    const rtl::Variant e = in.Nil() ? rtl::Variant() : in.Value();
    if (!e.IsNull()) {
        if (!e.IsArray() || e.ArrayLength() != 2 || e[0].GetKind() != rtl::Variant::Kind::Integer ||
            e[1].GetKind() != rtl::Variant::Kind::Text)
            Refuse("erro da resposta deve ser [código, mensagem]");
        r.error = CallError{e[0].AsInteger(), e[1].AsText()};
    }
    in.NextElement();
    r.result = in.Value();
    in.CloseArray();
    in.Finish();
    // The server's texts reach the user's screen: they must be UTF-8 too.
    if (in.BadText()) Refuse(kBadTextMessage);
}

}  // namespace net
