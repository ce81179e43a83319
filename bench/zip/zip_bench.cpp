// Throughput of the ZIP reader on archives held in memory: walking a large
// central directory, and reading stored, deflated and encrypted entries.
#include <benchmark/benchmark.h>

#include <vector>

#include "zip/zip_reader.h"
#include "zip/zip_test_builder.h"
#include "zip/zip_test_util.h"

namespace {

using namespace imagotwin;

// Builds 70,000 tiny entries once per process, with a ZIP64 end record, and every iteration reuses
// them.
const ziptest::Bytes& manyEntries() {
    static const ziptest::Bytes bytes = [] {
        std::vector<ziptest::Entry> entries(70000);
        for (size_t i = 0; i < entries.size(); ++i) {
            entries[i].name = "folder/entry" + std::to_string(i) + ".txt";
            entries[i].data = std::to_string(i);
        }
        return ziptest::build(entries, {.zip64End = true});
    }();
    return bytes;
}

void BM_ListEntries(benchmark::State& state) {
    for (auto _ : state) {
        auto zip = ZipReader::Open(memoryArchiveSource(manyEntries()));
        ArchiveEntryInfo info;
        // The call with -1 fills info.index, which the loop then uses as the number of entries to
        // walk.
        zip->GetEntry(-1, info);
        const int32_t n = info.index;
        for (int32_t i = 0; i < n; ++i) zip->GetEntry(i, info);
        benchmark::DoNotOptimize(info.index);
    }
    // Items are counted as 70,000 per iteration, whatever n the archive reported.
    state.SetItemsProcessed(state.iterations() * 70000);
}
BENCHMARK(BM_ListEntries)->Unit(benchmark::kMillisecond);

// arg: 0 stored, 8 deflated, 1 stored with the traditional cipher
void BM_ReadEntry(benchmark::State& state) {
    const size_t size = 16u << 20;
    ziptest::Entry e;
    e.name = "data.bin";
    // The 16 MiB payload is four quarters: noise, 'x' runs, other noise and 'y' runs, so deflate
    // can shrink only half of it.
    e.data = ziptest::pseudoRandom(size / 4, 1) + std::string(size / 4, 'x') +
             ziptest::pseudoRandom(size / 4, 2) + std::string(size / 4, 'y');
    // Argument 8 selects deflate, and anything else is stored. Argument 1 also turns on
    // encryption, so encrypted data is always stored.
    e.method = state.range(0) == 8 ? 8 : 0;
    e.encrypt = state.range(0) == 1;
    const ziptest::Bytes bytes = ziptest::build({e});
    std::vector<char> buffer(16384);
    for (auto _ : state) {
        auto zip = ZipReader::Open(memoryArchiveSource(bytes));
        ArchiveEntryInfo info;
        zip->GetEntry(0, info);
        zip->OpenEntry(nullptr);
        // Reads in 16 KiB chunks until the reader sets atEnd, or stops early on a zero or negative
        // return.
        for (bool atEnd = false; !atEnd;)
            if (zip->ReadEntry(buffer.data(), static_cast<uint32_t>(buffer.size()), atEnd) <= 0) break;
        // A status other than Ok from CloseEntry is reported as a CRC-32 mismatch and skips the
        // run.
        if (zip->CloseEntry() != EntryStatus::Ok) state.SkipWithError("CRC-32 mismatch");
    }
    // Throughput is counted on the uncompressed 16 MiB, whatever the method.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_ReadEntry)->Arg(0)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
