// Measures the file index over a tree (see generate.py): build until watching, query latency over
// a fixed mix, memory per name, reopen time, and how soon a new file is found.
// varnel_bench <tree> <index dir> [rounds] [--reuse]

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Timing.h"
#include "varnel/Varnel.h"

using namespace qel::varnel;
using namespace qel::varnel::bench;

namespace {

// A field of /proc/self/status in KiB, such as "VmRSS" or "RssAnon".
long statusKb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // The colon keeps a field from matching a longer name that starts the same way. For
        // "VmRSS:    1234 kB", stol skips the blanks and stops at the unit, giving 1234.
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    // A missing field or an unreadable file counts as 0, so it shows up as zero memory and not as
    // an error.
    return 0;
}

long rssKb() { return statusKb("VmRSS"); }

// Bytes the heap hands out at the moment (small blocks and mapped ones).
double heapBytes() {
    // Blocks that were freed but are still held by the allocator are not counted, so this figure
    // falls on a free even where the resident size does not.
    struct mallinfo2 m = ::mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

// The resident KiB of each mapping by name, largest first (the index store's files summed by kind).
void printMappings() {
    std::ifstream in("/proc/self/smaps");
    std::string line, file;
    std::map<std::string, long> kb;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // Tells a mapping's header, such as "7f10-7f20 r-xp 0000 08:01", from the attribute lines
        // under it. Some attributes, such as "AnonHugePages:", also begin with a hex digit, but
        // they have no hyphen and their colon comes before the first blank.
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos &&
            line.find(':') > line.find(' ')) {
            auto slash = line.find('/');
            auto bracket = line.find('[');
            // The name is the path if there is one, else a label such as [heap]. It stays set for
            // the attribute lines that follow, until the next header replaces it.
            file = slash != std::string::npos ? line.substr(slash) : bracket != std::string::npos ? line.substr(bracket) : "(anonymous)";
            if (file.find("/names/") != std::string::npos) file = "index store files (" + file.substr(file.rfind('.')) + ")";
        } else if (line.rfind("Rss:", 0) == 0 && !file.empty()) {
            // Adds up, because one file is often mapped in several pieces, each with its own
            // header and Rss line.
            kb[file] += std::stol(line.substr(4));
        }
    }
    // The size goes first in the pair so that sorting orders by size; the reverse iterators put
    // the largest in front.
    std::vector<std::pair<long, std::string>> sorted;
    for (auto& [f, k] : kb) sorted.emplace_back(k, f);
    std::sort(sorted.rbegin(), sorted.rend());
    for (std::size_t i = 0; i < sorted.size() && i < 6; ++i) {
        std::printf("    %7ld KiB %s\n", sorted[i].first, sorted[i].second.c_str());
    }
}

// The three resident figures are in KiB and heap is in bytes, which is why the reports below
// multiply only the former by 1024.
struct Memory {
    long rss, anon, file;
    double heap;
    static Memory now() { return {rssKb(), statusKb("RssAnon"), statusKb("RssFile"), heapBytes()}; }
};

// Ends the program on failure, so a caller can use the handle without a check. The first build and
// the reopening both come through here and so use equal options.
std::unique_ptr<IndexHandle> open(const std::string& dir, const std::string& tree) {
    auto opened = openRoots(dir, IndexOptions{{{tree, "", true}},
                                              {"pdf", "docx", "txt", "md", "xlsx", "pptx", "csv", "rtf", "jpg", "png",
                                               "heic", "mp3", "mov", "mp4"}});
    if (auto* e = std::get_if<VarnelError>(&opened)) {
        std::fprintf(stderr, "open failed: %s\n", e->text().c_str());
        std::exit(1);
    }
    return std::move(std::get<std::unique_ptr<IndexHandle>>(opened));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: varnel_bench <tree> <index dir> [rounds]\n");
        return 2;
    }
    std::string tree = std::filesystem::canonical(argv[1]).string();
    std::string dir = argv[2];
    // Arguments are positional: --reuse is looked for only after a rounds value.
    int rounds = argc > 3 ? std::atoi(argv[3]) : 30;
    // --reuse resumes an index left by an earlier run, to profile queries without the build.
    bool reuse = argc > 4 && std::string(argv[4]) == "--reuse";
    // Deletes everything under the index directory, so the argument must name a folder that holds
    // nothing else of worth.
    if (!reuse) std::filesystem::remove_all(dir);

    // Taken before the index is opened; the growth per name is measured against this.
    Memory before = Memory::now();
    long rssBefore = before.rss;
    // The clock starts ahead of open(), so opening is part of the build time.
    auto t0 = Clock::now();
    double cpu0 = cpuMs();
    auto index = open(dir, tree);
    if (index->start()) return 1;
    // Waits without a time limit, leaving only on Watching or Failed. The 5 ms sleep bounds how
    // finely the build time is resolved.
    while (index->status().phase != Phase::Watching) {
        if (index->status().phase == Phase::Failed) {
            std::fprintf(stderr, "failed: %s\n", index->status().error->c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    double build = ms(Clock::now() - t0);
    std::uint64_t names = index->status().scannedFiles;
    long rssAfter = rssKb();
    Memory watching = Memory::now();
    // A reciprocal, so the reports multiply by it; it is 0 for an empty tree, which avoids a
    // division by zero. Growth of 50,000 KiB over 1,000,000 names gives 50,000 x 1024 / 1,000,000
    // = 51.2 bytes per name.
    double perName = names ? 1.0 / static_cast<double>(names) : 0.0;
    std::printf("build until watching: %.0f ms for %llu names (%.0f ms processor)\n", build,
                static_cast<unsigned long long>(names), cpuMs() - cpu0);
    std::printf("RSS: %.1f bytes per name (%ld KiB over %ld KiB at start; peak %ld KiB)\n",
                static_cast<double>(rssAfter - rssBefore) * 1024.0 * perName, rssAfter - rssBefore, rssBefore,
                statusKb("VmHWM"));
    std::printf("  anonymous %.1f, file-backed %.1f, heap in use %.1f bytes per name\n",
                static_cast<double>(watching.anon - before.anon) * 1024.0 * perName,
                static_cast<double>(watching.file - before.file) * 1024.0 * perName, (watching.heap - before.heap) * perName);
    printMappings();

    // Goes from the empty query through growing prefixes to scattered letters ("rprt" from
    // "report"), a folder, a word with UTF-8 accents and a path from the home folder.
    const char* mix[] = {"", "r", "rep", "report", "rprt", "docs/", "r\xC3\xA9sum\xC3\xA9", "~/Documents/report"};
    std::vector<double> all;
    for (const char* q : mix) {
        std::vector<double> times;
        std::size_t hits = 0;
        double cpu = cpuMs();
        for (int i = 0; i < rounds; ++i) {
            auto s = Clock::now();
            hits = index->query(q, 20).size();
            times.push_back(ms(Clock::now() - s));
        }
        cpu = (cpuMs() - cpu) / rounds;
        // Pools the raw samples, since percentiles of single queries cannot be averaged into one
        // for the mix. With 30 rounds, a single query's p99 takes index 29 (0.99 x 30 = 29.7, cut
        // down), which is its slowest run.
        all.insert(all.end(), times.begin(), times.end());
        std::printf("query %-22s p50 %7.2f  p95 %7.2f  p99 %7.2f ms, %6.2f ms processor  (%zu hits)\n",
                    (std::string("\"") + q + "\"").c_str(), percentile(times, 0.5), percentile(times, 0.95),
                    percentile(times, 0.99), cpu, hits);
    }
    std::printf("query mix              p50 %7.2f  p95 %7.2f  p99 %7.2f ms\n", percentile(all, 0.5),
                percentile(all, 0.95), percentile(all, 0.99));

    // The tree needs a Documents folder for this file to be created. The odd name keeps other
    // files from answering the query.
    std::string fresh = tree + "/Documents/zqxjfreshfile.txt";
    auto w = Clock::now();
    // The temporary stream is closed at the end of this statement, so the content is written
    // before polling starts.
    std::ofstream(fresh) << "x";
    bool found = false;
    while (!found && Clock::now() - w < std::chrono::seconds(10)) {
        found = !index->query("zqxjfreshfile", 5).empty();
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("new file findable after: %.0f ms%s\n", ms(Clock::now() - w), found ? "" : " (not found)");
    std::filesystem::remove(fresh);

    // Three snapshots bracket two releases, first close() and then the handle, so each difference
    // belongs to one of them. Trimming after each step returns free heap to the system, so that
    // the resident size can follow.
    Memory beforeClose = Memory::now();
    (void)index->close();
    ::malloc_trim(0);
    Memory closed = Memory::now();
    index.reset();
    ::malloc_trim(0);
    Memory released = Memory::now();
    // Close releases the engine and keeps the names table; releasing the handle frees the table.
    std::printf("heap per name: engine %.1f, names table %.1f, rest %.1f (RSS after release %ld KiB)\n",
                (beforeClose.heap - closed.heap) * perName, (closed.heap - released.heap) * perName,
                (released.heap - before.heap) * perName, released.rss);
    // The old handle is gone by now. start() is not called, so this times opening alone, and
    // memory is compared with the state after the release.
    auto r = Clock::now();
    auto reopened = open(dir, tree);
    double reopen = ms(Clock::now() - r);
    Memory after = Memory::now();
    std::printf("reopen: %.0f ms; then RSS %.1f bytes per name (anonymous %.1f, file-backed %.1f, heap %.1f)\n", reopen,
                static_cast<double>(after.rss - released.rss) * 1024.0 * perName,
                static_cast<double>(after.anon - released.anon) * 1024.0 * perName,
                static_cast<double>(after.file - released.file) * 1024.0 * perName, (after.heap - released.heap) * perName);
    (void)reopened->close();
    return 0;
}
