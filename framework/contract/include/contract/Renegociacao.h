#pragma once
// REC22000.rdmRenegociacao: the server module of the renegotiation history,
// each of its methods with its arguments and its reply.
#include "ReceivablesSchema.h"
#include "contract/Method.h"
#include "contract/Packets.h"

namespace contract {

inline constexpr char kRenegociacaoModule[] = "REC22000.rdmRenegociacao";

// A read: a call whose server went away may go to the next one.
struct Read {
    static constexpr Repeat kRepeat = Repeat::Safe;
};

// The history list of a company over a period, of all clients or of the
// listed ones ("code;code"; empty: all).
struct GetRenegociacao : Read {
    static constexpr std::string_view kName = "GetRenegociacao";
    struct Args {
        rtl::TDateTime start;
        rtl::TDateTime end;
        std::string clients;
        std::string company;
    };
    static constexpr std::tuple kArgs{Date(&Args::start, "a data inicial"), Date(&Args::end, "a data final"),
                                      WholeText(&Args::clients, "a lista de clientes"),
                                      Company(&Args::company, "a empresa")};
    using Reply = Payload<RenegotiationList>;
};

// The accounts one renegotiation replaced and those it generated.
struct GetContasRenegociacao : Read {
    static constexpr std::string_view kName = "GetContasRenegociacao";
    struct Args {
        std::string client;
        std::string seq;
        std::string branch;
        std::string entry;
    };
    static constexpr std::tuple kArgs{Text(&Args::client, "CDCLIENTE", 21), Text(&Args::seq, "NRSEQHISTRENEGO", 10),
                                      Text(&Args::branch, "CDFILIALNF", 4), Text(&Args::entry, "NRLANCTONF", 10)};
    using Reply = Payload<ReplacedAccounts, GeneratedAccounts>;
};

// A check the screen makes before a deletion, of the renegotiation's entry.
template <Packet P>
struct EntryCheck : Read {
    struct Args {
        std::string branch;
        std::string entry;
    };
    static constexpr std::tuple kArgs{Text(&Args::branch, "CDFILIALNF", 4), Text(&Args::entry, "NRLANCTONF", 10)};
    using Reply = Payload<P>;
};

// The settled accounts among those a renegotiation generated.
struct GetOriginadasBaixadas : EntryCheck<SettledAccounts> {
    static constexpr std::string_view kName = "GetOriginadasBaixadas";
};

// Whether a generated account is on a real bank slip.
struct GetVdBolAs : EntryCheck<RealSlips> {
    static constexpr std::string_view kName = "GetVdBolAs";
};

// Deletes the renegotiations of a change packet of the list. With an
// idempotency key a resend is answered with the first outcome and deletes
// nothing twice, so only then may it go to another server.
struct ExcluiRenegociacao {
    static constexpr std::string_view kName = "ExcluiRenegociacao";
    struct Args {
        rtl::Bytes changes;
        std::optional<rtl::Variant> idempotencyKey = {};  // may be left out
    };
    static constexpr Repeat RepeatOf(const Args& a) { return a.idempotencyKey ? Repeat::Safe : Repeat::Never; }
    static constexpr std::tuple kArgs{Binary(&Args::changes, "o pacote de alterações"),
                                      Optional(&Args::idempotencyKey, "a chave de idempotência")};
    using Reply = NoPayload;
};

// The renegotiations of a company deleted over a period.
struct GetExclusoes : Read {
    static constexpr std::string_view kName = "GetExclusoes";
    struct Args {
        rtl::TDateTime start;
        rtl::TDateTime end;
        std::string company;
    };
    static constexpr std::tuple kArgs{Date(&Args::start, "a data inicial"), Date(&Args::end, "a data final"),
                                      CompanyDigits(&Args::company, "a empresa")};
    using Reply = Payload<Deletions, DeletedAccounts>;
};

// Undoes one deletion of a company's list (GetExclusoes, NRSEQAUDITEXC):
// the renegotiation back as it was, for an operator with the right kRight.
// Like a deletion, only with its idempotency key may a resend go to
// another server.
struct DesfazExclusao {
    static constexpr std::string_view kName = "DesfazExclusao";
    static constexpr const char* kRight = dbschema::kRightUndoDeletion;
    struct Args {
        std::string deletion;
        std::string company;
        std::optional<rtl::Variant> idempotencyKey = {};  // may be left out
    };
    static constexpr Repeat RepeatOf(const Args& a) { return a.idempotencyKey ? Repeat::Safe : Repeat::Never; }
    static constexpr std::tuple kArgs{Text(&Args::deletion, "a exclusão", 20), CompanyDigits(&Args::company, "a empresa"),
                                      Optional(&Args::idempotencyKey, "a chave de idempotência")};
    using Reply = NoPayload;
};

using RenegociacaoMethods = MethodList<GetRenegociacao, GetContasRenegociacao, GetOriginadasBaixadas, GetVdBolAs,
                                       ExcluiRenegociacao, GetExclusoes, DesfazExclusao>;

}  // namespace contract
