// The event-stream parser against hostile and large streams: what one byte costs and what
// the parser holds between reads.
//
// BM_SseEndlessLine: "data: " and then 32 MiB without a line break, in 4 KiB reads, as a
//   broken or hostile server might send. Each read must cost the same, however much of the
//   line came before (`ns_per_byte`, CPU time), and the parser keeps at most its limit of the line
//   (`peak_buffer_mib`).
// BM_SseLargeStream/N: N MiB of Responses text deltas, cut into 16 KiB reads that fall
//   anywhere in the events. `ns_per_byte` and `mib_per_s` are the parser's speed, events
//   decoded included; `peak_buffer_kib` what it held between reads and `rss_growth_mib` how
//   much the process grew over the stream (nothing of it is kept).
//
//   build/bench/bench_sseparser
#include "platform/SseParser.h"

#include <QFile>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

constexpr qsizetype kMiB = 1024 * 1024;

// The parser's own time: the thread's CPU time, so a busy machine does not inflate it.
qint64 cpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double residentMib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void BM_SseEndlessLine(benchmark::State &state)
{
    const QByteArray read(4096, 'a');
    const qsizetype total = 32 * kMiB;
    qint64 nanoseconds = 0;
    qsizetype bytes = 0;
    qsizetype peak = 0;
    for (auto _ : state) {
        SseParser parser;
        const qint64 start = cpuNanoseconds();
        parser.feed("data: ");
        for (qsizetype fed = 0; fed < total; fed += read.size()) {
            benchmark::DoNotOptimize(parser.feed(read));
            peak = std::max(peak, parser.bufferedBytes());
        }
        const QList<SseParser::Event> events = parser.feed("\n\ndata: next\n\n");
        nanoseconds += cpuNanoseconds() - start;
        bytes += total;
        if (events.size() != 2 || !events[0].tooLarge)
            state.SkipWithError("the endless line did not come out as one event too large");
    }
    state.counters["ns_per_byte"] = double(nanoseconds) / double(bytes);
    state.counters["peak_buffer_mib"] = double(peak) / kMiB;
}
BENCHMARK(BM_SseEndlessLine)->Unit(benchmark::kMillisecond)->Iterations(3);

// One block of delta events; the stream repeats it.
QByteArray deltaBlock()
{
    QByteArray block;
    for (int i = 0; i < 100; ++i) {
        block += "event: response.output_text.delta\n"
                 "data: {\"type\":\"response.output_text.delta\",\"sequence_number\":";
        block += QByteArray::number(i);
        block += ",\"item_id\":\"msg_fake\",\"output_index\":1,\"content_index\":0,"
                 "\"delta\":\"The square of the hypotenuse \\u00e9 \"}\n\n";
    }
    return block;
}

void BM_SseLargeStream(benchmark::State &state)
{
    const qsizetype total = state.range(0) * kMiB;
    const QByteArray block = deltaBlock();
    // A window of the repeated block, so a read can start anywhere in an event.
    const QByteArray doubled = block + block;
    constexpr qsizetype readSize = 16 * 1024;
    qint64 nanoseconds = 0;
    qsizetype bytes = 0;
    qsizetype peak = 0;
    double growth = 0;
    for (auto _ : state) {
        const double before = residentMib();
        SseParser parser;
        qsizetype events = 0;
        const qint64 start = cpuNanoseconds();
        qsizetype offset = 0;
        for (qsizetype fed = 0; fed < total; fed += readSize) {
            // Reads of 16 KiB taken from the endless repetition of the block.
            QByteArray read;
            read.reserve(readSize);
            qsizetype left = readSize;
            while (left > 0) {
                const qsizetype take = std::min(left, block.size() - offset);
                read.append(doubled.constData() + offset, take);
                offset = (offset + take) % block.size();
                left -= take;
            }
            events += parser.feed(read).size();
            peak = std::max(peak, parser.bufferedBytes());
        }
        events += parser.finish().size();
        nanoseconds += cpuNanoseconds() - start;
        bytes += total;
        growth = std::max(growth, residentMib() - before);
        benchmark::DoNotOptimize(events);
    }
    state.counters["ns_per_byte"] = double(nanoseconds) / double(bytes);
    state.counters["mib_per_s"] = double(bytes) / kMiB / (double(nanoseconds) / 1e9);
    state.counters["peak_buffer_kib"] = double(peak) / 1024;
    state.counters["rss_growth_mib"] = growth;
}
BENCHMARK(BM_SseLargeStream)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
