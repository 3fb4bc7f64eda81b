/*
 * Makes up a receivables database from a seeded random stream and hands its rows one by one to a
 * Sink. Companies, operators and clients come first, because each renegotiation draws its client
 * and operator from the lists those steps leave in memory. Then come fixed cases for today, and
 * random renegotiations and plain sales until enough accounts exist. Generator carries the shared
 * state: counters that number entries, slips and renegotiations, and the summary, whose account
 * count also ends the main loop. As one stream feeds each choice, adding, removing or moving a
 * draw changes the rows after it.
 */
#include "DemoData.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "Documents.h"
#include "Random.h"
#include "ReceivablesSchema.h"
#include "Sink.h"
#include "rtl/Variant.h"

namespace seed {
namespace {

using rtl::TDateTime;
using rtl::Variant;

struct Company {
    const char* code;
    const char* name;
};

constexpr Company kCompanies[] = {
    {"01", "Comercial Paulista de Alimentos Ltda"},
    {"02", "Distribuidora Mineira de Bebidas S.A."},
    {"03", "Indústria Gaúcha de Calçados Ltda"},
    {"04", "Atacadão Nordeste Comércio Ltda"},
    {"05", "Têxtil Catarinense S.A."},
    {"06", "Farmácias União do Paraná Ltda"},
};

struct OperatorSeed {
    const char* code;
    const char* name;
    // Two characters per code with no separator: "0102" means companies 01 and 02. Lists depends
    // on that width.
    const char* companies;  // codes joined, empty for all
    bool supervisor;        // may undo deletions
};

// "joao" and "ana" lack some companies, so access refusals can be shown;
// only "admin" may undo a deletion.
constexpr OperatorSeed kOperators[] = {
    {"admin", "Administrador do Sistema", "", true},
    {"maria", "Maria das Graças Souza", "", false},
    {"joao", "João Carlos Pereira", "01020406", false},
    {"ana", "Ana Beatriz Conceição Lima", "0102", false},
};

constexpr const char* kFirstNames[] = {
    "José", "João", "Antônio", "Francisco", "Carlos", "Paulo", "Pedro", "Lucas", "Luiz", "Marcos",
    "Maria", "Ana", "Francisca", "Antônia", "Adriana", "Juliana", "Márcia", "Fernanda", "Patrícia", "Aline",
    "Sebastião", "Raimundo", "Conceição", "Luíza", "Inês", "Cecília", "Vitória", "Estêvão", "Otávio", "Lúcia",
};
constexpr const char* kSurnames[] = {
    "Silva", "Santos", "Oliveira", "Souza", "Rodrigues", "Ferreira", "Alves", "Pereira", "Lima", "Gomes",
    "Ribeiro", "Carvalho", "Gonçalves", "Araújo", "Magalhães", "Conceição", "Simões", "Brandão", "Falcão", "Assunção",
};
constexpr const char* kBusinessKinds[] = {
    "Comércio de Alimentos", "Distribuidora", "Indústria", "Transportes", "Supermercado", "Padaria",
    "Auto Peças", "Construtora", "Farmácia", "Papelaria", "Materiais de Construção", "Confecções",
};
constexpr const char* kBusinessNames[] = {
    "São Jorge", "Boa Esperança", "Horizonte", "Ipiranga", "Três Irmãos", "Paraná", "Nordeste",
    "Central", "Águia Dourada", "Progresso", "Santa Luzia", "União", "Pôr do Sol", "Itaú", "Jequitibá",
};
constexpr const char* kLegalSuffixes[] = {"Ltda", "S.A.", "ME", "EIRELI", "Ltda ME"};
constexpr const char* kSaleKinds[] = {
    "Venda de mercadorias", "Prestação de serviços", "Venda a prazo", "Fornecimento mensal", "Locação de equipamento",
};
constexpr const char* kReasons[] = {
    "atraso no pagamento", "pedido do cliente", "acordo comercial", "revisão de prazos", "dificuldade financeira",
};

// Text of at most maxChars characters comes back whole. UTF-8 continuation bytes look like
// 10xxxxxx, so the mask skips them. "José" is five bytes: with a limit of 3, the lead byte of "é"
// arrives when chars is already 3 and the result is "Jos"; with 4, that byte is counted, its
// continuation skipped, and the whole name returned.
std::string Fit(std::string text, std::size_t maxChars) {
    // Cut on a character boundary: count UTF-8 lead bytes.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == maxChars) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

// Pads but does not cut: 3 gives "03", and 100 would give three digits. Callers here pass at most
// 6.
std::string TwoDigits(int n) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

// Amounts stay in whole cents until a row is written, so sums and splits are exact; 12345 becomes
// 123.45 only here.
double Money(std::int64_t cents) { return static_cast<double>(cents) / 100.0; }

// What a history row repeats of its client.
struct Client {
    std::string code;
    std::string type, document, name;
};

class Generator {
public:
    Generator(const DemoOptions& options, Sink& sink) : options_(options), sink_(sink), random_(options.seed) {}

    // The first three steps must keep their place before any renegotiation: RandomClient needs a
    // filled clients_, and OperatorFor needs summary_.operators. The options' day must not be
    // before 2022-01-03, or the range of days below is empty.
    DemoSummary Run() {
        today_ = options_.today.DateOnly();
        WriteCompanies();
        WriteOperators();
        WriteClients();
        WriteTodaysRenegotiations();
        const std::int64_t firstDay = TDateTime::FromDate(2022, 1, 3).DayNumber();
        const std::int64_t lastDay = today_.DayNumber();
        // The target is a minimum. One pass adds 2 to 13 accounts (1 to 4 replaced, 1 to 6
        // generated, up to 3 from a sale), so the total can end up to 12 above it. Today's
        // renegotiations count too, and a small target may already be met before the first pass.
        while (summary_.accounts < options_.accounts) {
            // One draw per statement: C++ leaves the order of arguments open.
            const Company& company = random_.Pick(kCompanies);
            const std::int64_t day = random_.Between(firstDay, lastDay);
            const Client& client = RandomClient();
            const TDateTime when = AtTime(day);
            Renegotiate(company, client, when, Outcome::Random);
            if (random_.Chance(40)) {
                const Client& buyer = RandomClient();
                OrdinarySale(company, buyer, day);
            }
        }
        return summary_;
    }

private:
    // How the new instalments of a renegotiation turn out. Random draws for each instalment; the
    // others are fixed, and where they set a status or a slip they do so on the first instalment
    // only. FreeToDelete leaves them all open and without slips.
    enum class Outcome { Random, FreeToDelete, Settled, RealSlip, ProvisionalSlip };

    void WriteCompanies() {
        for (const Company& c : kCompanies) {
            sink_.Insert(Table::Empresa, {Variant(c.code), Variant(c.name)});
            summary_.companyCodes.emplace_back(c.code);
        }
        summary_.companies = std::size(kCompanies);
    }

    void WriteOperators() {
        for (const OperatorSeed& o : kOperators) {
            DemoOperator op{o.code, o.name, {}, {}};
            const std::string only = o.companies;
            // An empty list grants every company; otherwise only the codes that Lists finds.
            for (const Company& c : kCompanies)
                if (only.empty() || Lists(only, c.code)) op.companies.emplace_back(c.code);
            sink_.Insert(Table::Operador,
                         {Variant(op.code), Variant(op.name), Variant(options_.passwordHash(op.code)), Variant("S")});
            for (const std::string& company : op.companies)
                sink_.Insert(Table::OperadorEmpresa, {Variant(op.code), Variant(company)});
            if (o.supervisor) op.rights.emplace_back(dbschema::kRightUndoDeletion);
            for (const std::string& right : op.rights)
                sink_.Insert(Table::OperadorDireito, {Variant(op.code), Variant(right)});
            // Moved last, once its rows are written. OperatorFor later picks from this list, so an
            // operator's companies here and its OperadorEmpresa rows must agree.
            summary_.operators.push_back(std::move(op));
        }
    }

    // Compares at even positions only, so a match cannot straddle two codes: "0102" holds "01" and
    // "02" but not "10". An empty list matches nothing, which is why the caller tests for it
    // first.
    static bool Lists(const std::string& codes, const char* code) {
        for (std::size_t i = 0; i + 1 < codes.size(); i += 2)
            if (codes.compare(i, 2, code) == 0) return true;
        return false;
    }

    void WriteClients() {
        // One client per 50 accounts asked for, but at least 40: 20,000 accounts give 400 clients,
        // and 1,000 give 40 rather than 20. The minimum also keeps RandomClient's range from being
        // empty.
        const std::size_t count = std::max<std::size_t>(40, options_.accounts / 50);
        clients_.reserve(count);
        for (std::size_t i = 1; i <= count; ++i) {
            Client client;
            client.code = std::to_string(i);
            if (random_.Chance(55)) {
                // Each pick has its own statement because C++ does not fix the order in which the
                // operands of + are evaluated; drawn inside the concatenation, the same seed could
                // give other names with another compiler.
                const std::string first = random_.Pick(kFirstNames);
                const std::string middle = random_.Pick(kSurnames);
                const std::string last = random_.Pick(kSurnames);
                const std::string name = first + " " + middle + " " + last;
                const Variant tradeName = random_.Chance(30) ? Variant(std::string(random_.Pick(kFirstNames)))
                                                             : Variant();
                client.type = "F";
                client.document = MakeCpf(random_);
                // Cut before it is kept, so the history rows repeat exactly the name stored in the
                // client's own row.
                client.name = Fit(name, 50);
                sink_.Insert(Table::Cliente, {Variant(client.code), Variant(client.type), Variant(client.document),
                                              tradeName, Variant(client.name)});
            } else {
                const std::string core = random_.Pick(kBusinessNames);
                const std::string kind = random_.Pick(kBusinessKinds);
                const std::string suffix = random_.Pick(kLegalSuffixes);
                const std::string tradeKind = random_.Pick(kBusinessKinds);
                const std::string legal = kind + " " + core + " " + suffix;
                const std::string trade = core + " " + tradeKind;
                client.type = "J";
                client.document = MakeCnpj(random_);
                client.name = Fit(legal, 50);
                sink_.Insert(Table::Cliente, {Variant(client.code), Variant(client.type), Variant(client.document),
                                              Variant(Fit(trade, 50)), Variant(client.name)});
            }
            clients_.push_back(std::move(client));
        }
        summary_.clients = count;
    }

    // Four renegotiations per company on today's date, one of each kind the
    // deletion rules tell apart, so the default filter shows rows.
    void WriteTodaysRenegotiations() {
        // With six companies this writes 24 renegotiations, whatever number of accounts was asked
        // for.
        const Outcome kinds[] = {Outcome::FreeToDelete, Outcome::Settled, Outcome::RealSlip,
                                 Outcome::ProvisionalSlip};
        for (const Company& company : kCompanies)
            for (Outcome kind : kinds) {
                const Client& client = RandomClient();
                const TDateTime when = AtTime(today_.DayNumber());
                Renegotiate(company, client, when, kind);
            }
    }

    // The reference points into clients_, so it stays valid only because nothing is added to that
    // vector after WriteClients.
    const Client& RandomClient() {
        return clients_[static_cast<std::size_t>(random_.Between(0, static_cast<std::int64_t>(clients_.size()) - 1))];
    }

    // Draws a time from 08:00:00 to 17:59:59 on the given day, in three separate statements so
    // that the order of the draws is fixed.
    TDateTime AtTime(std::int64_t day) {
        const auto d = TDateTime(static_cast<double>(day)).ToDate();
        const int hour = static_cast<int>(random_.Between(8, 17));
        const int minute = static_cast<int>(random_.Between(0, 59));
        const int second = static_cast<int>(random_.Between(0, 59));
        return TDateTime::FromDateTime(d.year, d.month, d.day, hour, minute, second);
    }

    static TDateTime Day(std::int64_t day) { return TDateTime(static_cast<double>(day)); }

    // The company's code plus a two-digit suffix: company "03" yields "0301" or "0302".
    std::string Branch(const Company& company) {
        return std::string(company.code) + (random_.Chance(70) ? "01" : "02");
    }

    // A branch not seen before starts at zero in the map, so its first entry is "1". Replaced,
    // generated and ordinary accounts share this counter, which keeps an entry number from being
    // used twice in a branch.
    std::string NextEntry(const std::string& branch) { return std::to_string(++entries_[branch]); }

    // Draws again until the operator may work for the company, so a history row does not name
    // someone without access. The loop can end because "admin" and "maria" have every company;
    // each company must keep at least one operator.
    const std::string& OperatorFor(const Company& company) {
        for (;;) {
            const DemoOperator& op = summary_.operators[static_cast<std::size_t>(
                random_.Between(0, static_cast<std::int64_t>(summary_.operators.size()) - 1))];
            if (std::find(op.companies.begin(), op.companies.end(), company.code) != op.companies.end())
                return op.code;
        }
    }

    // The slip's branch and entry go together: both set, or both empty Variants for an account
    // without a slip. The count raised here is the one Run's loop waits on.
    void Account(const std::string& branch, const std::string& entry, int seq, const Company& company,
                 const Client& client, int instalment, std::int64_t dueDay, const std::string& description,
                 std::int64_t cents, const char* status, const Variant& slipBranch, const Variant& slipEntry) {
        sink_.Insert(Table::Conta, {Variant(branch), Variant(entry), Variant(TwoDigits(seq)), Variant(company.code),
                                    Variant(client.code), Variant(TwoDigits(instalment)), Variant(Day(dueDay)),
                                    Variant(Fit(description, 200)), Variant(Money(cents)), Variant(status),
                                    slipBranch, slipEntry});
        ++summary_.accounts;
    }

    // A slip for one account, real or provisional; returns its entry.
    std::string Slip(const std::string& branch, bool real, std::int64_t issueDay, std::int64_t cents) {
        // Slips are numbered per branch in their own map, apart from the account entries, so both
        // sequences may hold the same number.
        const std::string entry = std::to_string(++slips_[branch]);
        sink_.Insert(Table::Boleto, {Variant(branch), Variant(entry), Variant(real ? "S" : "N"),
                                     Variant(Day(issueDay)), Variant(Money(cents))});
        ++summary_.bankSlips;
        return entry;
    }

    void Renegotiate(const Company& company, const Client& client, TDateTime when, Outcome outcome) {
        const std::int64_t day = when.DayNumber();
        const std::string sale = random_.Pick(kSaleKinds);

        // The accounts being replaced: one earlier entry of 1..4 instalments.
        const std::string oldBranch = Branch(company);
        const std::string oldEntry = NextEntry(oldBranch);
        const int replaced = static_cast<int>(random_.Between(1, 4));
        std::int64_t total = 0;
        // The first old instalment fell due 15 to 300 days before the renegotiation, the next ones
        // 30 days apart. Later ones may still lie ahead: with 15 days and four instalments, the
        // last is due 75 days after it.
        const std::int64_t firstDue = day - random_.Between(15, 300);
        for (int i = 1; i <= replaced; ++i) {
            const std::int64_t cents = random_.Between(15'000, 500'000);
            total += cents;
            Account(oldBranch, oldEntry, i, company, client, i, firstDue + 30 * (i - 1),
                    sale + " - lançamento " + oldEntry + " - parcela " + std::to_string(i) + "/" +
                        std::to_string(replaced),
                    cents, "R", Variant(), Variant());
        }

        // Numbered per client, from "1"; client code and this number together tie the history row
        // to its HistConta rows.
        const std::string seq = std::to_string(++renegotiationsOf_[client.code]);
        const std::string newBranch = Branch(company);
        const std::string newEntry = NextEntry(newBranch);
        const int generated = static_cast<int>(random_.Between(1, 6));
        const std::string reason = random_.Pick(kReasons);
        // The new branch and entry lead from the history row to the generated accounts, while the
        // replaced ones are listed in HistConta. The operator is drawn here, before the draws for
        // the instalments.
        const std::vector<Variant> history{
            Variant(client.code), Variant(seq), Variant(company.code), Variant(when), Variant(OperatorFor(company)),
            Variant(Fit("Renegociação de " + std::to_string(replaced) + " título(s) em " + std::to_string(generated) +
                            " parcela(s) por " + reason,
                        200)),
            Variant(newBranch), Variant(newEntry), Variant(client.type), Variant(client.document), Variant(client.name)};

        // The new instalments: the replaced total plus 2% per instalment.
        const std::int64_t newTotal = total + total * 2 * generated / 100;
        std::int64_t left = newTotal;
        for (int i = 1; i <= generated; ++i) {
            // The last instalment takes what is left, so the cents lost to integer division are
            // not missing from the sum. A replaced total of 100,000 cents in 3 instalments becomes
            // 106,000: two of 35,333 and a last one of 35,334.
            const std::int64_t cents = i == generated ? left : newTotal / generated;
            left -= cents;
            const std::int64_t due = day + 30 * i;
            const char* status = "A";
            Variant slipBranch, slipEntry;
            switch (outcome) {
            case Outcome::Random:
                // Only an instalment due before today may be settled. Chance is not called for the
                // others, so the day given in the options affects the later draws as well as the
                // dates.
                if (due < today_.DayNumber() && random_.Chance(70)) status = "B";
                if (random_.Chance(35)) {
                    slipBranch = Variant(newBranch);
                    slipEntry = Variant(Slip(newBranch, random_.Chance(60), day, cents));
                }
                break;
            case Outcome::FreeToDelete: break;
            case Outcome::Settled:
                if (i == 1) status = "B";
                break;
            case Outcome::RealSlip:
            case Outcome::ProvisionalSlip:
                if (i == 1) {
                    slipBranch = Variant(newBranch);
                    // The slip's row is written before the account that refers to it, since
                    // Account needs the entry number Slip returns.
                    slipEntry = Variant(Slip(newBranch, outcome == Outcome::RealSlip, day, cents));
                }
                break;
            }
            Account(newBranch, newEntry, i, company, client, i, due,
                    "Renegociação " + client.code + "/" + seq + " - parcela " + std::to_string(i) + "/" +
                        std::to_string(generated),
                    cents, status, slipBranch, slipEntry);
        }
        // After its accounts, so the database adds up each total once.
        sink_.Insert(Table::Hist, history);
        ++summary_.renegotiations;
        // Runs over the same 1..replaced as the first loop, so each row names an old account by
        // the very branch, entry and two-digit number written there.
        for (int i = 1; i <= replaced; ++i)
            sink_.Insert(Table::HistConta, {Variant(client.code), Variant(seq), Variant(oldBranch), Variant(oldEntry),
                                            Variant(TwoDigits(i)), Variant("A")});
    }

    // Accounts no renegotiation touched: open, or settled when due.
    void OrdinarySale(const Company& company, const Client& client, std::int64_t day) {
        const std::string branch = Branch(company);
        const std::string entry = NextEntry(branch);
        const int count = static_cast<int>(random_.Between(1, 3));
        const std::string sale = random_.Pick(kSaleKinds);
        for (int i = 1; i <= count; ++i) {
            const std::int64_t due = day + 30 * i;
            // Instalments due today or later stay open; of the earlier ones, those the draw passes
            // over stay open as overdue.
            const char* status = due < today_.DayNumber() && random_.Chance(85) ? "B" : "A";
            Account(branch, entry, i, company, client, i, due,
                    sale + " - lançamento " + entry + " - parcela " + std::to_string(i) + "/" + std::to_string(count),
                    random_.Between(5'000, 300'000), status, Variant(), Variant());
        }
    }

    // Both are references: the options and the sink must outlive the generator, which lives only
    // for the call in GenerateDemoData.
    const DemoOptions& options_;
    Sink& sink_;
    Random random_;
    TDateTime today_;
    DemoSummary summary_;
    std::vector<Client> clients_;
    std::map<std::string, std::int64_t> entries_;
    std::map<std::string, std::int64_t> slips_;
    std::map<std::string, std::int64_t> renegotiationsOf_;
};

}  // namespace

DemoSummary GenerateDemoData(const DemoOptions& options, Sink& sink) { return Generator(options, sink).Run(); }

}  // namespace seed
