// Loading a renegotiation list of 1,000, 10,000 and 100,000 rows: decoding
// into a client data set against the barest parse of the same bytes (a
// MessagePack parse whose visitor does nothing: no tree, no copies), the
// loaded set's memory against the packet size, and encoding. Goals: decoding
// at most 1.3x the bare parse at each size; the loaded set at most 2x the
// packet. --check exits non-zero when one is missed. Runs pinned to one CPU.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <map>
#include <msgpack.hpp>

#include "CounterReporter.h"
#include "Goals.h"
#include "RenegotiationPacket.h"
#include "db/DataSet.h"

namespace {

constexpr std::size_t kRows = 100'000;

const rtl::Bytes& Packet(std::size_t rows = kRows) {
    static std::map<std::size_t, rtl::Bytes> packets;
    auto it = packets.find(rows);
    if (it == packets.end()) it = packets.emplace(rows, benchpacket::MakeRenegotiationPacket(rows)).first;
    return it->second;
}

// The floor of any decoder: every value of the packet visited once, nothing
// kept.
bool BareParse(std::string_view bytes) {
    msgpack::null_visitor nothing;
    std::size_t at = 0;
    return msgpack::parse(bytes.data(), bytes.size(), at, nothing) && at == bytes.size();  // the packet is one value
}

using benchpacket::RenegotiationList;

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_BareParse(benchmark::State& state) {
    const auto view = Packet().View();
    for (auto _ : state) benchmark::DoNotOptimize(BareParse(view));
    state.SetBytesProcessed(std::int64_t(state.iterations() * view.size()));
}

void BM_DecodeIntoDataSet(benchmark::State& state) {
    RenegotiationList list;
    for (auto _ : state) {
        list.cds.SetData(Packet());
        benchmark::DoNotOptimize(list.cds.RecordCount());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * Packet().Size()));
}

// Both in one loop, alternating, so the ratio comes from the same conditions.
void BM_DecodeVsBareParse(benchmark::State& state) {
    const rtl::Bytes& packet = Packet(static_cast<std::size_t>(state.range(0)));
    const auto view = packet.View();
    RenegotiationList list;
    double parse = 0, decode = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (!BareParse(view)) state.SkipWithError("bare parse failed");
        auto t1 = std::chrono::steady_clock::now();
        list.cds.SetData(packet);
        benchmark::DoNotOptimize(list.cds.RecordCount());
        auto t2 = std::chrono::steady_clock::now();
        parse += Seconds(t1 - t0);
        decode += Seconds(t2 - t1);
    }
    const double n = double(state.iterations());
    state.counters["parse_ms"] = parse / n * 1e3;
    state.counters["decode_ms"] = decode / n * 1e3;
    state.counters["decode_per_parse"] = decode / parse;  // goal <= 1.3
}

void BM_LoadedMemory(benchmark::State& state) {
    const double packetBytes = double(Packet().Size());
    double tableRatio = 0, heapRatio = 0;
    for (auto _ : state) {
        RenegotiationList list;
        const auto before = mallinfo2().uordblks;
        list.cds.SetData(Packet());
        const auto after = mallinfo2().uordblks;
        // The table holds the packet buffer itself; the heap delta does not
        // see it because the packet was allocated before.
        tableRatio = double(list.cds.Table().MemoryUsage()) / packetBytes;
        heapRatio = (double(after - before) + packetBytes) / packetBytes;
    }
    state.counters["packet_MB"] = packetBytes / 1e6;
    state.counters["table_per_packet"] = tableRatio;  // goal <= 2
    state.counters["heap_per_packet"] = heapRatio;
}

void BM_Encode(benchmark::State& state) {
    const db::RowTable table = db::DecodePacket(Packet());
    for (auto _ : state) {
        rtl::Bytes out = db::EncodePacket(table);
        benchmark::DoNotOptimize(out.Size());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * Packet().Size()));
}

void BM_StreamWithPacketWriter(benchmark::State& state) {
    for (auto _ : state) {
        rtl::Bytes out = benchpacket::MakeRenegotiationPacket(kRows);
        benchmark::DoNotOptimize(out.Size());
    }
}

}  // namespace

// The writer alone, as the server feeds it: the values already in hand.
void BM_WriteWithPacketWriter(benchmark::State& state) {
    const db::RowTable table = db::DecodePacket(Packet());
    const auto fields = benchpacket::RenegotiationFields();
    for (auto _ : state) {
        db::PacketWriter w(fields);
        for (std::size_t r = 0; r < table.RowCount(); ++r) {
            w.DateTime(table.DateTime(r, 0));
            for (std::size_t c = 1; c < fields.size(); ++c) {
                if (fields[c].type == db::FieldType::Float)
                    w.Float(table.Float(r, c));
                else
                    w.Text(table.Text(r, c));
            }
        }
        rtl::Bytes out = w.Finish();
        benchmark::DoNotOptimize(out.Size());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * Packet().Size()));
}

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeIntoDataSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeVsBareParse)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10'000)->Arg(100'000);
BENCHMARK(BM_LoadedMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamWithPacketWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteWithPacketWriter)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The allocator's thresholds as a long-running client has them after its
    // first large load frees its packet (glibc raises them then): otherwise
    // the decode's speed depends on whether building the test packet
    // happened to free a large block, and the ratio with it.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    const bool check = bench::TakeCheckFlag(argc, argv);
    bench::CounterReporter reporter;
    if (!bench::RunOnOneCpu(argc, argv, reporter)) return 2;

    bench::Goals goals;
    for (const char* rows : {"1000", "10000", "100000"})
        bench::CounterAtMost(goals, reporter, std::string("BM_DecodeVsBareParse/") + rows, "decode_per_parse",
                             std::string("decode_per_parse ") + rows + " rows", 1.3);
    bench::CounterAtMost(goals, reporter, "BM_LoadedMemory", "table_per_packet", "table_per_packet", 2.0);
    bench::CounterAtMost(goals, reporter, "BM_LoadedMemory", "heap_per_packet", "heap_per_packet", 2.0);
    return goals.Finish(check);
}
