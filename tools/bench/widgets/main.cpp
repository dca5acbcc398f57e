// The widgets folder readers against a bare parse of the same bytes (goal: at least half its
// throughput), on files at their caps:
//   Catalog:  readCatalog of a catalog.json just under 16 MiB (apps with 16 declared widgets each).
//   Snapshot: readSnapshot of a snapshot just under 64 KiB (24 entries of mixed trees, 6 levels deep).
//   Bare:     the same bytes parsed into the JSON reader's document, nothing decoded.
// `bench-widgets --memory` prints the catalog read's peak resident size as a multiple of the file size
// (a child reads it; a child that only starts is the baseline).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "Folder/WidgetFiles.h"

namespace {

using namespace qel;

// Pads to ten digits, so 7 gives "app-0000000007" and the ids have equal length. The index must
// have at most ten digits, since the unsigned subtraction would wrap beyond that.
std::string appId(std::size_t i) {
    std::string digits = std::to_string(i);
    return "app-" + std::string(10 - digits.size(), '0') + digits;
}

// Appends whole apps until the next one would pass the limit, so the text stays valid JSON and
// ends less than one app short of it. A limit too small for one app gives an empty list.
std::string catalogText(std::size_t limit) {
    std::string apps;
    std::string out;
    for (std::size_t i = 0;; ++i) {
        std::string app = R"({"appId":")" + appId(i) + R"(","name":"App number )" + std::to_string(i) +
                          R"(","accentColor":"#1e90ff","widgets":[)";
        // Widget ids run from 0 to 15 in each app, so they are unique only within their app.
        for (int w = 0; w < 16; ++w) {
            if (w) app += ",";
            app += R"({"id":"widget-)" + std::to_string(w) + R"(","title":"Widget )" + std::to_string(w) +
                   R"(","description":"Shows the latest figures of this app at a glance.","families":["systemSmall","systemMedium","systemLarge"],"refreshMinutes":30})";
        }
        app += "]}";
        const std::string head = R"({"writtenAt":"2025-01-01T00:00:00Z","apps":[)";
        // The 3 covers the comma before the app and the closing "]}". The check comes before
        // appending, so the result never exceeds a limit that has room for the frame.
        if (head.size() + apps.size() + app.size() + 3 > limit) return head + apps + "]}";
        if (!apps.empty()) apps += ",";
        apps += app;
    }
}

// Builds a full binary tree of stacks. Depth 6 gives 31 stacks and 32 leaves. A leaf's seed is the
// starting seed plus the number of second-child steps on its path, 0 to 5 here, so modulo 6 each
// such tree contains all six leaf types.
std::string treeText(int depth, int seed) {
    if (depth <= 1) {
        switch (seed % 6) {
        case 0: return R"({"type":"text","text":"Sunny, 21 degrees","style":"headline","lineLimit":2})";
        case 1: return R"({"type":"gauge","value":0.4,"min":0,"max":1,"label":"Load","style":"circular","color":"accent"})";
        case 2: return R"({"type":"list","rows":[{"title":"Milk","subtitle":"2 l","symbol":"cart.fill","trailing":"3.20"},{"title":"Bread"}]})";
        case 3: return R"({"type":"chart","kind":"bar","points":[{"x":"Mon","y":1},{"x":"Tue","y":2.5},{"x":"Wed","y":-1}]})";
        case 4: return R"({"type":"date","date":"2025-01-01T12:00:00Z","style":"relative","textStyle":"footnote"})";
        default: return R"({"type":"image","src":"photos/cover.png","contentMode":"fill","width":64,"height":64})";
        }
    }
    std::string children;
    for (int i = 0; i < 2; ++i) {
        if (i) children += ",";
        children += treeText(depth - 1, seed + i);
    }
    return R"({"type":"vstack","alignment":"leading","spacing":4,"children":[)" + children + "]}";
}

// Adds one entry for each hour from 00 to 23, but stops before an entry that would not fit, so the
// limit decides how many there are.
std::string snapshotText(std::size_t limit) {
    std::string entries;
    for (int i = 0; i < 24; ++i) {
        const std::string entry = R"({"date":"2025-01-01T)" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                                  R"(:00:00Z","route":"/day/)" + std::to_string(i) + R"(","view":)" + treeText(6, i) + "}";
        // The 100 bytes leave room for the frame, which takes 64 characters, and for a comma.
        if (entries.size() + entry.size() + 100 > limit) break;
        if (!entries.empty()) entries += ",";
        entries += entry;
    }
    return R"({"generatedAt":"2025-01-01T00:00:00Z","timeline":{"entries":[)" + entries + "]}}";
}

// Writes both files once and keeps their text, so the bare parse works on the very bytes the
// readers load from disk. The process id in the path keeps runs at the same time apart.
struct Folder {
    std::filesystem::path root;
    std::string catalog;
    std::string snapshot;
    Folder() {
        root = std::filesystem::temp_directory_path() / ("qel-bench-widgets-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "snapshots");
        catalog = catalogText(WidgetFiles::catalogMaxBytes);
        snapshot = snapshotText(static_cast<std::size_t>(WidgetContract::snapshotMaxBytes));
        std::ofstream(root / "catalog.json", std::ios::binary) << catalog;
        // The name must match the app, widget and family that BM_SnapshotRead asks for.
        std::ofstream(root / "snapshots" / "app-0000000000.weather.systemSmall.json", std::ios::binary) << snapshot;
    }
    ~Folder() {
        std::error_code ignored;
        // The overload with an error code reports failure without throwing, which a destructor
        // must not do.
        std::filesystem::remove_all(root, ignored);
    }
    WidgetFiles files() const { return WidgetFiles::at(root.string()); }
};

// Built on the first call. The benchmarks call it before their timed loops, so generating and
// writing the files is not measured. A normal exit destroys it and removes the folder.
const Folder& folder() {
    static const Folder f;
    return f;
}

// The parser is obtained inside the loop, so its cost counts in each iteration. DoNotOptimize
// keeps the unused result from being optimised away.
void bareParse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        json::PooledParser parser;
        benchmark::DoNotOptimize(parser->parse(text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_CatalogRead(benchmark::State& state) {
    const WidgetFiles files = folder().files();
    for (auto _ : state) {
        auto read = files.readCatalog();
        // Checked on each iteration, so a read that fails is reported as an error and not as a
        // fast one.
        if (!std::holds_alternative<WidgetCatalogFile>(read)) state.SkipWithError("the catalog did not read");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(folder().catalog.size()));
}
void BM_CatalogBare(benchmark::State& state) { bareParse(state, folder().catalog); }

void BM_SnapshotRead(benchmark::State& state) {
    const WidgetFiles files = folder().files();
    for (auto _ : state) {
        auto read = files.readSnapshot("app-0000000000", "weather", WidgetFamily::systemSmall);
        if (!std::holds_alternative<WidgetSnapshot>(read)) state.SkipWithError("the snapshot did not read");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(folder().snapshot.size()));
}
void BM_SnapshotBare(benchmark::State& state) { bareParse(state, folder().snapshot); }

BENCHMARK(BM_CatalogRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotBare)->Unit(benchmark::kMicrosecond);

// Peak resident size in bytes of a forked child, or -1 if the fork, the wait or the child's work
// failed. wait4 returns the usage of that one child, so the two measurements do not mix.
long childPeak(bool read) {
    const pid_t pid = fork();
    if (pid == 0) {
        bool ok = true;
        if (read) ok = std::holds_alternative<WidgetCatalogFile>(folder().files().readCatalog());
        // _exit skips the destructors of static objects. With a plain exit, the child would delete
        // the folder that the parent and the next child still need.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    // Linux gives ru_maxrss in KiB.
    return usage.ru_maxrss * 1024;
}

int memoryReport() {
    // This first call to folder() has to come before the forks; otherwise each child that reads
    // would generate the files itself and its peak would include that work.
    const double size = static_cast<double>(folder().catalog.size());
    // The parent holds the generated text; the children inherit it, so both peaks include it.
    const long base = childPeak(false);
    const long read = childPeak(true);
    if (base < 0 || read < 0) {
        std::puts("a child failed");
        return 1;
    }
    constexpr double MB = 1 << 20;
    // The baseline is subtracted to leave the cost of reading alone: 40 MB at baseline and 88 MB
    // when reading a 16 MB file give (88 - 40) / 16 = 3.00.
    std::printf("catalog %.1f MB: baseline %.0f MB, reading %.0f MB, read costs %.2f x the file size\n", size / MB,
                base / MB, read / MB, (read - base) / size);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before the benchmark library sees the arguments, as it would reject this flag as
    // unrecognised.
    if (argc == 2 && std::string_view(argv[1]) == "--memory") return memoryReport();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
