/*
 * Builds the export book of the renegotiation list, asking the application server for the accounts
 * of each row. The screen's state is gathered into a source first, and the fetching works from
 * that source without touching the screen. Several threads, each with its own connection, then
 * share out the rows through an atomic counter and fill the matching items. The first failure
 * stops them all and is thrown again once they have been joined; a cancellation yields no book.
 */
#include "ListCollection.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "Cli_rec22000.h"
#include "FetchProgress.h"
#include "contract/Call.h"
#include "contract/Renegociacao.h"
#include "ger/PersonNumber.h"
#include "korvane/HostContext.h"
#include "net/NetConnection.h"
#include "net/ServerResult.h"
#include "rtl/Exceptions.h"

namespace {

// Connections asking at once, and rows each takes at a time: a long list is
// spread over the server's workers; a short one needs no second connection.
constexpr std::size_t kMaxConnections = 8;
constexpr std::size_t kRowsPerConnection = 256;
constexpr std::size_t kBatch = 32;

// A negative index stands for a column the table lacks; its key goes to the server as an empty
// text.
std::string KeyAt(const db::RowTable& t, std::size_t row, int col) {
    return col < 0 ? std::string() : std::string(t.Text(row, std::size_t(col)));
}

}  // namespace

// The order here must agree with the lc* positions Fill writes to. The first two columns, date and
// client, are also the keys repeated on account rows, as keyColumns keeps its default of 2.
TExportBook ListBook() {
    TExportBook book;
    book.mainSheet = QStringLiteral("Renegociações");
    book.mainKindName = QStringLiteral("Renegociação");
    book.mainColumns = {
        {QStringLiteral("Data"), TExportKind::DateTime},
        {QStringLiteral("Cliente"), TExportKind::Text},
        {QStringLiteral("CPF/CNPJ"), TExportKind::Text},
        {QStringLiteral("Operador"), TExportKind::Text},
        {QStringLiteral("Descrição"), TExportKind::Text},
        {QStringLiteral("Total substituído"), TExportKind::Amount},
        {QStringLiteral("Total gerado"), TExportKind::Amount},
        {QStringLiteral("Diferença"), TExportKind::Amount},
    };
    return book;
}

namespace {

// The rows' accounts: each connection's thread runs Run, taking the next
// batch of rows until none is left.
class Fetcher {
public:
    // The column positions are looked up once, before the threads start, and are only read
    // afterwards. Their order is the order in which Fill passes the keys to the call.
    Fetcher(const TListSource& source, TExportBook& book, TWorkProgress& progress)
        : source_(source), book_(book), progress_(progress) {
        const db::RowTable& t = source.rows;
        for (const char* f : {"CDCLIENTE", "NRSEQHISTRENEGO", "CDFILIALNF", "NRLANCTONF"}) keys_.push_back(t.FieldIndex(f));
    }

    // Runs on several threads at once over the same Fetcher. No exception may leave it, since one
    // that escapes a std::thread ends the program.
    void Run() {
        try {
            net::TNetConnection conn(nullptr, QStringLiteral("netExportacao"));
            conn.SetServerName(source_.module);
            conn.SetHost(source_.host);
            conn.SetPort(source_.port);
            conn.SetSession(source_.session);  // its own: a refusal asks no one for a password here
            // Zero or less leaves the connection's own timeout in place.
            if (source_.callTimeoutMs > 0) conn.SetCallTimeoutMs(source_.callTimeoutMs);
            conn.Open();
            const std::size_t n = source_.rows.RowCount();
            while (!Stopped()) {
                // fetch_add returns the value before the addition, so no two threads get the same
                // batch: the first takes rows 0 to 31, the next 32 to 63. With 40 rows, the second
                // batch is cut at 40 and a third request, starting at 64, ends the loop.
                const std::size_t from = next_.fetch_add(kBatch);
                if (from >= n) break;
                for (std::size_t r = from; r < std::min(n, from + kBatch) && !Stopped(); ++r) {
                    Fill(conn, r);
                    progress_.Advance();
                }
            }
        } catch (...) {
            // Several threads may fail together; only the first failure is kept, and the flag
            // makes the others stop at their next look.
            std::lock_guard lock(failureMutex_);
            if (!failure_) failure_ = std::current_exception();
            stop_ = true;
        }
    }
    // Reads the failure without the lock, so it may be called only after all the threads have been
    // joined.
    void Rethrow() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    bool Stopped() const { return stop_.load(std::memory_order_relaxed) || progress_.Cancelled(); }

    // Fills item `r` from row `r`. Threads need no lock on the book because each row belongs to
    // one batch and CollectList sizes the items beforehand; the vector must not grow while they
    // run.
    void Fill(net::TNetConnection& conn, std::size_t r) {
        const db::RowTable& rows = source_.rows;
        TExportItem& item = book_.items[r];
        // One place for each of the eight columns of ListBook; the assignments by position below
        // rely on it.
        item.values.resize(8);
        item.values[lcData] = DateValue(rows, r, "DTHISTRENEGOFIN");
        item.values[lcCliente] = TextValue(rows, r, "NMRAZSOCCLIE");
        // In its mask, as a text: a bare number loses its leading zeros in a spreadsheet.
        item.values[lcInscricao] = ger::FormatInscricao(TextValue(rows, r, "IDTPIJURCLIE").toString(),
                                                        TextValue(rows, r, "NRINSJURCLIE").toString());
        item.values[lcOperador] = TextValue(rows, r, "NMOPERADOR");
        item.values[lcDescricao] = TextValue(rows, r, "DSHISTRENEGOFIN");
        const rtl::Variant result = contract::Call<contract::GetContasRenegociacao>(
            conn.AppServer(), KeyAt(rows, r, keys_[0]), KeyAt(rows, r, keys_[1]), KeyAt(rows, r, keys_[2]),
            KeyAt(rows, r, keys_[3]));
        const net::ServerResult parsed = net::ParseServerResult(result);
        if (!parsed.ok) {
            const std::string message = parsed.message.empty()
                                            ? "O servidor de aplicação informou uma falha sem descrição."
                                            : parsed.message;
            // Leaves through the catch in Run, so one refused row ends the whole collection rather
            // than exporting a list with gaps.
            throw rtl::Exception(message);
        }
        const auto [origem, originadas] = contract::ReadPayload<contract::GetContasRenegociacao>(parsed.payload);
        // AccountRows adds each account's value to these sums while it converts the rows, so the
        // totals come from the same accounts that are exported.
        double replaced = 0, generated = 0;
        item.replaced = AccountRows(db::DecodePacket(origem), &replaced);
        item.generated = AccountRows(db::DecodePacket(originadas), &generated);
        item.values[lcSubstituido] = replaced;
        item.values[lcGerado] = generated;
        // Rounded to whole cents to drop binary residue: 0.30 - 0.10 gives 0.19999999999999998,
        // which becomes 20 cents and then 0.2.
        item.values[lcDiferenca] = double(std::llround((generated - replaced) * 100.0)) / 100.0;
    }

    const TListSource& source_;
    TExportBook& book_;
    TWorkProgress& progress_;
    std::vector<int> keys_;
    std::atomic<std::size_t> next_{0};  // the first row no thread has taken
    std::atomic<bool> stop_{false};     // a thread failed: the others stop
    std::mutex failureMutex_;
    std::exception_ptr failure_;        // the first failure
};

}  // namespace

TListSource ListSourceOf(TfrmRenegociacao& screen) {
    TListSource source;
    // With the data set closed, the source keeps its default rows.
    if (screen.cdsRenegociacao->Active()) source.rows = screen.cdsRenegociacao->Table();
    source.host = korvane::WebURL;
    source.port = korvane::WebPort;
    source.module = screen.netRenegociacao->ServerName();
    source.session = net::CurrentSession();
    source.callTimeoutMs = screen.netRenegociacao->CallTimeoutMs();
    return source;
}

std::optional<TExportBook> CollectList(const TListSource& source, TWorkProgress& progress) {
    TExportBook book = ListBook();
    const std::size_t n = source.rows.RowCount();
    progress.Begin(QStringLiteral("Buscando as contas das renegociações…"), int(n));
    book.items.resize(n);
    if (n == 0) return book;
    // One connection for every 256 full rows, between 1 and 8: 100 rows use one, 1000 use three,
    // 2048 or more use eight.
    const std::size_t connections = std::clamp<std::size_t>(n / kRowsPerConnection, 1, kMaxConnections);
    Fetcher fetcher(source, book, progress);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < connections; ++i) threads.emplace_back([&fetcher] { fetcher.Run(); });
    for (auto& t : threads) t.join();
    // Comes before the look at the cancellation, so a failure is reported even when the person
    // also cancelled.
    fetcher.Rethrow();
    // The threads may have stopped halfway, so the partly filled book is dropped.
    if (progress.Cancelled()) return std::nullopt;
    return book;
}
