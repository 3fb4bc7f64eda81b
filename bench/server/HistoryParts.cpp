// The history list: how its cost follows the rows returned as the database
// grows, the whole list end to end, and what the client holds after loading it.
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QObject>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>

#include "BareList.h"
#include "BenchProcess.h"
#include "Parts.h"
#include "RenegotiationPacket.h"
#include "db/DataSet.h"
#include "db/Packet.h"
#include "net/ServerResult.h"
#include "support/ChildProcess.h"

namespace bench {
namespace {

constexpr const char* kCompany = "01";

// `rows` is the count found for the span, which can exceed the count asked for; it is 0 in the
// windows open on both sides, where nobody reads it.
struct Window {
    rtl::TDateTime from, to;
    std::size_t rows = 0;
};

// The days of the company's history that hold exactly `rows` rows between
// them (or the fewest over it), from the rows per day in the database.
std::optional<Window> WindowOf(const std::string& dbPath, std::size_t rows) {
    // Day text and its row count, in ascending day order, which the sliding window below relies
    // on.
    std::vector<std::pair<std::string, std::size_t>> days;
    for (const auto& row : TextRows(dbPath,
                                    "SELECT substr(DTHISTRENEGOFIN, 1, 10) AS D, COUNT(*) FROM HISTRENEGOFIN "
                                    "WHERE CDEMPRESA = ? GROUP BY D ORDER BY D",
                                    {kCompany}))
        days.emplace_back(row[0], static_cast<std::size_t>(std::stoull(row[1])));
    // First and last day of the best span so far, as inclusive indexes into `days`.
    std::optional<std::pair<std::size_t, std::size_t>> best;
    std::size_t bestRows = 0, sum = 0;
    // `sum` is the rows of days i up to, not including, j; both ends only move forward. With days
    // of 3, 5, 4 and 2 rows and 6 asked for, the spans tried are 3+5=8, 5+4=9 and 4+2=6, and the
    // last is taken as exact.
    for (std::size_t i = 0, j = 0; i < days.size(); sum -= days[i].second, ++i) {
        while (j < days.size() && sum < rows) sum += days[j++].second;
        // The days have run out, and a later start would hold fewer rows still.
        if (sum < rows) break;
        if (!best || sum < bestRows) best = {i, j - 1}, bestRows = sum;
        if (bestRows == rows) break;
    }
    if (!best) return std::nullopt;
    // Takes year, month and day from positions 0, 5 and 8 of the ten-character text the query cut.
    auto date = [](const std::string& d) {
        return rtl::TDateTime::FromDate(std::stoi(d.substr(0, 4)), std::stoi(d.substr(5, 2)), std::stoi(d.substr(8, 2)));
    };
    return Window{date(days[best->first].first), date(days[best->second].first), bestRows};
}

// One list call, unwrapped to its packet. A refusal throws, so a failed call ends the run and
// never becomes a quick sample.
rtl::Bytes ListPacket(net::TNetConnection& conn, const Window& w) {
    const net::ServerResult r =
        net::ParseServerResult(conn.AppServer().Call("GetRenegociacao", {w.from, w.to, "", kCompany}));
    if (!r.ok) throw std::runtime_error("GetRenegociacao: " + r.message);
    return r.payload.AsBinary();
}

using benchpacket::RenegotiationList;

// Members are destroyed in reverse order, so the connection goes before the server it talks to.
struct Sized {
    std::size_t accounts;
    std::string path;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<net::TNetConnection> conn;
};

// Label for the figures, by whole division: 400,000 gives "400k" and 4,000,000 gives "4M".
std::string Thousands(std::size_t n) {
    return n >= 1'000'000 ? std::to_string(n / 1'000'000) + "M" : std::to_string(n / 1000) + "k";
}

// Drops the file's pages from the OS page cache (pages some process maps
// stay); the share of its pages still resident after.
double DropFromPageCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened counts as wholly resident, the pessimistic answer.
    if (fd < 0) return 1;
    ::fdatasync(fd);  // dirty pages are not dropped
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    struct stat st {};
    // Stays 1 for an empty file, which cannot be mapped, and when the size, the mapping or the
    // residency query fails.
    double resident = 1;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        const auto size = static_cast<std::size_t>(st.st_size);
        // Mapping alone reads no page in, so the query below sees the cache as the drop left it.
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
            // One byte per page, rounded up: 4,097 bytes in 4,096-byte pages need two. Only the
            // lowest bit of each byte tells residency.
            std::vector<unsigned char> in((size + page - 1) / page);
            if (::mincore(map, size, in.data()) == 0) {
                std::size_t n = 0;
                for (unsigned char b : in) n += b & 1;
                resident = static_cast<double>(n) / static_cast<double>(in.size());
            }
            ::munmap(map, size);
        }
    }
    ::close(fd);
    return resident;
}

// The first GetRenegociacao of a freshly started server (one worker) over
// `path`, with the file in the page cache as a server restarted on a
// machine in use finds it, against the same call again on that server once
// warm; for information, the same first call after the file's pages were
// dropped from the page cache (what the disk adds).
void FirstCalls(Context& c, const std::string& path, std::size_t accounts) {
    for (std::size_t rows : {std::size_t{200}, std::size_t{1000}, std::size_t{10'000}}) {
        const auto w = WindowOf(path, rows);
        const std::string figure = "history " + std::to_string(rows) + " rows " + Thousands(accounts) +
                                   " accounts, first call on a fresh server (file in the page cache) / warm";
        if (!w) {
            c.goals.Missing(figure, "the database does not hold them");
            continue;
        }
        // Starts take turns between a file left in the page cache and one
        // dropped from it: the first is the server's own first-call work,
        // the second adds the disk's.
        std::vector<double> dropped, first, warm;
        // The worst share over the dropped starts, so one drop that did not take effect shows in
        // the printed line.
        double resident = 0;
        const int starts = c.quick ? 2 : 3, again = rows >= 10'000 ? 5 : 20;
        // Even turns drop the file, odd ones leave it; three starts of each kind make six turns.
        for (int s = 0; s < 2 * starts; ++s) {
            const bool drop = s % 2 == 0;
            if (drop) {
                resident = std::max(resident, DropFromPageCache(path));
                // SQLite's side files go too. Their results are ignored, since an absent one would
                // report 1 and spoil the maximum.
                for (const char* log : {"-wal", "-shm"}) DropFromPageCache(path + log);
            }
            // A new server each turn, started only after the drop; the previous turn's was
            // destroyed at the end of its scope.
            ServerProcess server(path, 1, c.cache->Folder() + "/server-first.log", {c.cpuB});
            const ScopedPin client({c.cpuA});
            const net::Session session = net::Login("127.0.0.1", server.Port(), "admin", c.cache->Password());
            auto conn = OpenConnection(server.Port(), session);
            // The clock starts after login and connection, so the sample holds just the list call.
            auto t = Clock::now();
            ListPacket(*conn, *w);
            (drop ? dropped : first).push_back(Micros(Clock::now() - t));
            // Warm samples come only from servers started with the file left in the cache, the
            // same ones that gave `first`.
            for (int i = 0; !drop && i < again; ++i) {
                t = Clock::now();
                ListPacket(*conn, *w);
                warm.push_back(Micros(Clock::now() - t));
            }
        }
        const double f = Median(first), m = Median(warm);
        std::printf("history %zu rows, %s accounts: first call on a fresh server %.0f us (median of %d starts, the "
                    "file in the page cache), warm %.0f us: %.2fx; for information, the first call with the file "
                    "dropped from the page cache %.0f us (%.1fx; at most %.1f%% of the file resident before each)\n",
                    w->rows, Thousands(accounts).c_str(), f, starts, m, f / m, Median(dropped), Median(dropped) / m,
                    100 * resident);
        // A first call of 900 us against 600 us warm is 1.5 and meets the goal.
        c.goals.AtMost(figure, f / m, 2.0);
    }
}

}  // namespace

// The warm part goes first and destroys its servers on return, one of which is over the same
// 4,000,000-account database whose pages the second part drops.
void HistorySizes(Context& c) {
    WarmHistory(c);
    FirstCalls(c, c.cache->Accounts(4'000'000), 4'000'000);
}

void WarmHistory(Context& c) {
    // Ascending order matters: it carries through to `runs`, whose first entry is the baseline and
    // whose ends name the goal.
    const std::vector<std::size_t> sizes{10'000, 100'000, 400'000, 1'000'000, 4'000'000};
    std::vector<Sized> dbs;
    for (std::size_t accounts : sizes) dbs.push_back({accounts, c.cache->Accounts(accounts), nullptr, nullptr});
    // All servers at once (one worker each, on one CPU), so their calls can
    // take turns: a change in the machine's load falls on every size alike.
    for (Sized& d : dbs) {
        d.server = std::make_unique<ServerProcess>(d.path, 1, c.cache->Folder() + "/server-hist-" + Thousands(d.accounts) + ".log",
                                                   CpuSet{c.cpuB});
    }
    const ScopedPin client({c.cpuA});
    for (Sized& d : dbs) {
        const net::Session session = net::Login("127.0.0.1", d.server->Port(), "admin", c.cache->Password());
        d.conn = OpenConnection(d.server->Port(), session);
    }
    for (std::size_t rows : {std::size_t{200}, std::size_t{1000}, std::size_t{10'000}}) {
        // Holds pointers into `dbs`, which must not grow from here on. A database with too few
        // rows for the window is left out.
        std::vector<std::pair<Sized*, Window>> runs;
        for (Sized& d : dbs)
            if (auto w = WindowOf(d.path, rows)) runs.emplace_back(&d, *w);
        // With a single database there is no ratio to judge.
        if (runs.size() < 2) {
            c.goals.Missing("history " + std::to_string(rows) + " rows", "fewer than two databases hold them");
            continue;
        }
        for (auto& [d, w] : runs) ListPacket(*d->conn, w);  // warm
        std::vector<std::vector<double>> samples(runs.size());
        const int rounds = rows >= 10'000 ? (c.quick ? 10 : 30) : (c.quick ? 40 : 150);
        // Each round calls every database once, one at a time from this thread, so the servers
        // sharing a CPU do not compete.
        for (int r = 0; r < rounds; ++r)
            for (std::size_t i = 0; i < runs.size(); ++i) {
                const auto t = Clock::now();
                ListPacket(*runs[i].first->conn, runs[i].second);
                samples[i].push_back(Micros(Clock::now() - t));
            }
        // The smallest database that holds the window, which need not be the 10,000-account one.
        const double first = Median(samples[0]);
        double worst = 0;
        std::ostringstream line;
        line << "history " << rows << " rows:";
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const double m = Median(samples[i]);
            // The first run compares with itself, so the result is at least 1. Medians of 500, 510
            // and 545 us give 1.09, within the 1.1 allowed.
            worst = std::max(worst, m / first);
            char text[160];
            std::snprintf(text, sizeof text, " %s accounts %.0f us (%zu rows, %.2fx)", Thousands(runs[i].first->accounts).c_str(),
                          m, runs[i].second.rows, m / first);
            line << text;
        }
        std::printf("%s\n", line.str().c_str());
        c.goals.AtMost("history " + std::to_string(rows) + " rows " + Thousands(runs.front().first->accounts) + "->" +
                           Thousands(runs.back().first->accounts) + " accounts, slowest/smallest",
                       worst, 1.1);
    }
}

void FullList(Context& c) {
    const std::string db = c.cache->Accounts(4'000'000);
    // The last argument turns on the line per call that the in-server times are read from after
    // the loop.
    ServerProcess server(db, 1, c.cache->Folder() + "/server-full.log", {c.cpuB}, true);
    const ScopedPin client({c.cpuA});
    const net::Session session = net::Login("127.0.0.1", server.Port(), "admin", c.cache->Password());
    auto conn = OpenConnection(server.Port(), session);
    const Window all{rtl::TDateTime(), rtl::TDateTime(), 0};  // open on both sides
    RenegotiationList list;
    list.cds.SetData(ListPacket(*conn, all));  // warm
    // The floor: the same statement stepped and the same rows written, bare,
    // on the server's CPU.
    std::unique_ptr<BareList> bare;
    {
        // The first step and write are untimed, like the warming call, so both sides are compared
        // warm.
        const ScopedPin atServer({c.cpuB});
        bare = std::make_unique<BareList>(db, kCompany);
        bare->Step();
        bare->Write();
    }
    std::vector<double> samples, calls, loads, steps, writes, onePass;
    std::size_t bytes = 0, bareBytes = 0;
    for (int i = 0; i < (c.quick ? 5 : 15); ++i) {
        // The total runs from the request to the loaded data set; `received` splits it into call
        // and load.
        const auto t = Clock::now();
        const rtl::Bytes packet = ListPacket(*conn, all);
        const auto received = Clock::now();
        list.cds.SetData(packet);
        const auto loaded = Clock::now();
        samples.push_back(Micros(loaded - t) / 1000);
        calls.push_back(Micros(received - t) / 1000);
        loads.push_back(Micros(loaded - received) / 1000);
        bytes = packet.Size();
        // Moves this thread to the server's CPU for the bare work, while the server has no call to
        // answer. The pin ends with the iteration, so the next call leaves from the client's CPU
        // again.
        const ScopedPin atServer({c.cpuB});
        const auto s0 = Clock::now();
        bare->Step();
        const auto s1 = Clock::now();
        bareBytes = bare->Write();
        const auto s2 = Clock::now();
        bare->StepAndWrite();
        steps.push_back(Micros(s1 - s0) / 1000);
        writes.push_back(Micros(s2 - s1) / 1000);
        onePass.push_back(Micros(Clock::now() - s2) / 1000);
    }
    // The log lists the untimed first call as well, so its entry is dropped to match the samples;
    // the rest become milliseconds.
    std::vector<double> inServer = LoggedCallMicros(server.Log(), "GetRenegociacao");
    if (!inServer.empty()) inServer.erase(inServer.begin());  // the warming call
    for (double& us : inServer) us /= 1000;
    // Medians are taken series by series, so call and load need not add up exactly to the total.
    const double ms = Median(samples), call = Median(calls), step = Median(steps), write = Median(writes);
    std::printf("full_list (4M accounts, company %s): %zu rows, %.1f MB packet, call to loaded data set %.1f ms "
                "(call %.1f ms, of which %.1f ms in the server; load %.1f ms)\n",
                kCompany, list.cds.RecordCount(), static_cast<double>(bytes) / 1e6, ms, call,
                inServer.empty() ? 0.0 : Median(inServer), Median(loads));
    std::printf("full_list floor (server CPU %d): bare sqlite3 stepping of the statement %.1f ms (%zu rows) + bare "
                "packet writing of the rows %.1f ms (%.1f MB) = %.1f ms; the call %.2fx, the server's part %.2fx; "
                "for information, both bare in one pass %.1f ms\n",
                c.cpuB, step, bare->Rows(), write, static_cast<double>(bareBytes) / 1e6, step + write,
                call / (step + write), inServer.empty() ? 0.0 : Median(inServer) / (step + write), Median(onePass));
    c.goals.AtMost("full_list 4M accounts call_to_loaded", ms, 150, " ms");
    // A 115 ms call over 60 ms of stepping and 40 ms of writing is 1.15, within the goal.
    c.goals.AtMost("full_list call_per_bare_step_and_write", call / (step + write), 1.2);
}

void ClientMemory(Context& c) {
    const std::string db = c.cache->Accounts(4'000'000);
    ServerProcess server(db, 1, c.cache->Folder() + "/server-memory.log", {c.cpuB});
    std::unique_ptr<support::ChildProcess> probe;
    {
        // Pinned only while the probe starts, which then keeps the client's CPU.
        const ScopedPin client({c.cpuA});
        // The probe is this same program run again, so the heap it measures holds none of the
        // benchmark's own data. It is given the password file's path and reads the password
        // itself.
        probe = std::make_unique<support::ChildProcess>(
            c.self, std::vector<std::string>{"--client-memory-probe", std::to_string(server.Port()), c.cache->PasswordFile()},
            std::vector<std::string>{}, support::ErrorOutput::WithOutput());
    }
    std::vector<double> heap;
    double packet = 0;
    while (auto line = probe->ReadLine(std::chrono::seconds(120))) {
        double h = 0, p = 0;
        // Must match the line the probe prints; anything else it says is echoed as a remark.
        if (std::sscanf(line->c_str(), "load heap %lf packet %lf", &h, &p) == 2) {
            heap.push_back(h);
            packet = p;
        } else {
            std::printf("# probe: %s\n", line->c_str());
        }
    }
    probe->Wait(std::chrono::seconds(10));
    // Also keeps the divisions below from an empty list or a zero packet size.
    if (heap.size() < 5 || packet <= 0) {
        c.goals.Missing("client_memory", "the probe did not report five loads");
        return;
    }
    std::printf("client_memory: packet %.1f MB; process heap after loads 1..5:", packet / 1e6);
    for (double h : heap) std::printf(" %.1f", h / 1e6);
    std::printf(" MB\n");
    c.goals.AtMost("client_memory heap_per_packet after 1 load", heap.front() / packet, 2.0);
    c.goals.AtMost("client_memory heap_per_packet after 5 loads", heap.back() / packet, 2.0);
    // Growth shows what repeated loads leave behind: 180 MB rising to 183 MB is 1.017 and passes,
    // 184 MB is 1.022 and does not.
    c.goals.AtMost("client_memory growth load 5 / load 1", heap.back() / heap.front(), 1.02);
}

// Runs in the child process: loads the whole list five times into one data set and reports the
// heap after each. Returns 2 when the password file cannot be opened.
int ClientMemoryProbe(int port, const std::string& passwordFile) {
    std::string password;
    {
        FILE* f = std::fopen(passwordFile.c_str(), "r");
        if (!f) return 2;
        char buf[256] = {};
        if (std::fgets(buf, sizeof buf, f)) password = buf;
        std::fclose(f);
        while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    }
    const net::Session session = net::Login("127.0.0.1", port, "admin", password);
    auto conn = OpenConnection(port, session);
    RenegotiationList list;
    const Window all{rtl::TDateTime(), rtl::TDateTime(), 0};
    for (int i = 0; i < 5; ++i) {
        std::size_t bytes = 0;
        {
            // The packet is released at the end of this scope, before the heap is read, so the
            // figure covers what the data set keeps and not the received bytes.
            const rtl::Bytes packet = ListPacket(*conn, all);
            bytes = packet.Size();
            list.cds.SetData(packet);
        }
        // glibc counts blocks it maps separately, as it does large ones, outside `uordblks`; the
        // sum covers both.
        const struct mallinfo2 m = mallinfo2();
        std::printf("load heap %zu packet %zu\n", m.uordblks + m.hblkhd, bytes);
        // Output to a pipe is buffered in full, so without the flush the parent would wait for its
        // line until the probe ended.
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace bench
