// Times the store engine: inserting path-like entries, flushing, reopening and listing a prefix, the
// bytes on disk per entry, and journal appends against a plain buffered write of the same bytes.
//
//   kestrin_bench [entries] [directory]

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrin/SegmentedIndex.h"
#include "Wal.h"
#include "platform/files/Files.h"

using namespace qel::kestrin;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

std::string pathFor(std::size_t i) {
    static const char* kinds[] = {"Documents", "Projects", "Pictures", "Downloads", "Music"};
    static const char* extensions[] = {"txt", "pdf", "swift", "png", "md", "json", "cpp", "h"};
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "/%s/area%zu/module-%zu/Part%zuItem/file_%zu.%s", kinds[i % 5], i % 97,
                  (i / 7) % 211, (i / 13) % 17, i, extensions[i % 8]);
    return buffer;
}

std::uint64_t directoryBytes(const std::string& dir) {
    std::uint64_t total = 0;
    auto names = qel::files::listDirectory(dir);
    if (!names) return 0;
    for (const auto& entry : *names) {
        struct stat info {};
        if (::stat((dir + "/" + entry.name).c_str(), &info) == 0) total += static_cast<std::uint64_t>(info.st_size);
    }
    return total;
}

void fail(const char* what, const KestrinError& error) {
    std::fprintf(stderr, "%s: %s\n", what, error.text().c_str());
    std::exit(1);
}

// Journal appends against a plain 8 KiB-buffered sequential write of the same record bytes.
void journalThroughput(const std::string& dir, std::size_t count) {
    std::vector<StoreEntry> entries;
    entries.reserve(count);
    std::string encoded;
    for (std::size_t i = 0; i < count; ++i) {
        StoreEntry e{pathFor(i), "/Users/ann", {}};
        e.meta.seq = 1700000000000000ull + i;
        e.meta.modifiedUs = 1700000000ull * 1000000;
        encoded += encodeEntryRecord(e.key, e.value, e.meta);
        entries.push_back(std::move(e));
    }
    double journalBest = 1e9, plainBest = 1e9;
    for (int round = 0; round < 5; ++round) {
        std::string journalPath = dir + "/bench-journal.wal";
        ::unlink(journalPath.c_str());
        auto start = Clock::now();
        {
            auto writer = WalWriter::open(*Env::posix(), journalPath, nullptr);
            for (const auto& e : entries) {
                if (writer->appendEntry(e.key, e.value, e.meta)) std::exit(1);
            }
            if (writer->flush()) std::exit(1);
        }
        journalBest = std::min(journalBest, seconds(start));

        std::string plainPath = dir + "/bench-plain.bin";
        ::unlink(plainPath.c_str());
        start = Clock::now();
        {
            std::FILE* out = std::fopen(plainPath.c_str(), "wb");
            std::setvbuf(out, nullptr, _IOFBF, 8192);
            // Record by record, as a program without a journal layer would write them.
            std::size_t offset = 0;
            for (const auto& e : entries) {
                std::size_t size = 1 + 4 + e.key.size() + 4 + e.value.size() + kEntryMetaSize;
                std::fwrite(encoded.data() + offset, 1, size, out);
                offset += size;
            }
            std::fclose(out);
        }
        plainBest = std::min(plainBest, seconds(start));
        ::unlink(journalPath.c_str());
        ::unlink(plainPath.c_str());
    }
    double megabytes = static_cast<double>(encoded.size()) / (1024.0 * 1024.0);
    std::printf("journal append: %.1f MiB/s, plain buffered write: %.1f MiB/s, ratio %.2f (%zu records, %.1f MiB)\n",
                megabytes / journalBest, megabytes / plainBest, plainBest / journalBest, count, megabytes);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    std::string dir;
    if (argc > 2) {
        dir = argv[2];
    } else {
        char pattern[] = "/tmp/kestrin-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return 1;
        dir = pattern;
    }
    std::string store = dir + "/names";
    StoreOptions options;  // the options the core passes

    std::vector<StoreEntry> all;
    all.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        StoreEntry e{pathFor(i), "/Users/ann", {}};
        e.meta.modifiedUs = (1600000000ull + i % 100000000) * 1000000;
        all.push_back(std::move(e));
    }

    double insertSeconds, flushSeconds, closeSeconds;
    {
        auto opened = SegmentedIndex::open(store, options);
        if (!opened) fail("open", opened.error());
        auto& index = *opened.value();
        auto start = Clock::now();
        for (std::size_t at = 0; at < all.size(); at += 4096) {
            std::vector<StoreEntry> batch(all.begin() + static_cast<std::ptrdiff_t>(at),
                                          all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), at + 4096)));
            if (Status s = index.insertEntries(std::move(batch)); !s) fail("insert", s.error());
        }
        insertSeconds = seconds(start);
        start = Clock::now();
        if (Status s = index.syncWal(); !s) fail("sync", s.error());
        if (Status s = index.waitForFlush(); !s) fail("flush", s.error());
        flushSeconds = seconds(start);
        start = Clock::now();
        opened.value().reset();
        closeSeconds = seconds(start);
    }
    std::uint64_t bytes = directoryBytes(store);

    auto start = Clock::now();
    auto reopened = SegmentedIndex::open(store, options);
    if (!reopened) fail("reopen", reopened.error());
    reopened.value()->waitForRecovery();
    double reopenSeconds = seconds(start);
    std::size_t segments = reopened.value()->segmentCount();

    start = Clock::now();
    auto listed = reopened.value()->lookup("/Projects/area12");
    if (!listed) fail("lookup", listed.error());
    double prefixSeconds = seconds(start);
    start = Clock::now();
    auto everything = reopened.value()->lookup("");
    if (!everything) fail("lookup", everything.error());
    double fullSeconds = seconds(start);
    reopened.value().reset();

    std::printf("entries: %zu\n", count);
    std::printf("insert: %.2f s, %.0f entries/s (journal + memtable, background flushes running)\n", insertSeconds,
                static_cast<double>(count) / insertSeconds);
    std::printf("sync + wait for flush: %.2f s; close (waits for compaction): %.2f s\n", flushSeconds, closeSeconds);
    std::printf("on disk: %llu bytes, %.1f bytes per entry, %zu Segments\n", static_cast<unsigned long long>(bytes),
                static_cast<double>(bytes) / static_cast<double>(count), segments);
    std::printf("reopen: %.1f ms\n", reopenSeconds * 1000);
    std::printf("list prefix /Projects/area12: %zu entries in %.1f ms\n", listed.value().size(), prefixSeconds * 1000);
    std::printf("list everything: %zu entries in %.2f s\n", everything.value().size(), fullSeconds);
    journalThroughput(dir, std::min<std::size_t>(count, 200000));
    if (argc <= 2) std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
