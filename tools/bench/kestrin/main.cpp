// Times the store engine: inserting path-like entries, flushing, reopening and listing a prefix, the
// bytes on disk per entry, journal appends against a plain buffered write of the same bytes, and
// the flush after one folder removal on a large store.
//
//   kestrin_bench [entries] [directory]
//   kestrin_bench --one-removal entries directory   (a folder removed from a large store, then a flush)
//   kestrin_bench --open-journals journals directory [rounds]   (an open that finds that many journals)

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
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

// Bytes per entry of each kind of file (by extension), to see where the disk goes.
std::string breakdown(const std::string& dir, std::size_t count) {
    std::map<std::string, std::uint64_t> bytes;
    auto names = qel::files::listDirectory(dir);
    if (!names) return {};
    for (const auto& entry : *names) {
        struct stat info {};
        if (::stat((dir + "/" + entry.name).c_str(), &info) != 0) continue;
        std::size_t dot = entry.name.rfind('.');
        bytes[dot == std::string::npos ? entry.name : entry.name.substr(dot + 1)] += static_cast<std::uint64_t>(info.st_size);
    }
    std::string out;
    for (const auto& [kind, size] : bytes) {
        char line[64];
        std::snprintf(line, sizeof line, " %s %.1f", kind.c_str(), static_cast<double>(size) / static_cast<double>(count));
        out += line;
    }
    return out;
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

// ---- Side by side with SQLite ----

// Peak resident memory split into anonymous (heap) and file-backed (mapped files) pages, sampled from
// /proc/self/status while the load runs: the maximum resident size alone does not say where it went.
struct ResidentPeaks {
    long anonKiB = 0;
    long fileKiB = 0;
};

long statusField(const std::string& status, const char* name) {
    std::size_t at = status.find(name);
    if (at == std::string::npos) return 0;
    return std::strtol(status.c_str() + at + std::strlen(name), nullptr, 10);
}

class ResidentSampler {
public:
    ResidentSampler()
        : thread_([this] {
              while (!stop_.load()) {
                  sample();
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ResidentPeaks finish() {
        stop_ = true;
        thread_.join();
        sample();
        return peaks_;
    }

private:
    void sample() {
        std::FILE* file = std::fopen("/proc/self/status", "r");
        if (file == nullptr) return;
        char buffer[4096];
        std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
        std::fclose(file);
        std::string status(buffer, n);
        peaks_.anonKiB = std::max(peaks_.anonKiB, statusField(status, "RssAnon:"));
        peaks_.fileKiB = std::max(peaks_.fileKiB, statusField(status, "RssFile:"));
    }
    std::atomic<bool> stop_{false};
    ResidentPeaks peaks_;
    std::thread thread_;
};

struct Figures {
    double loadSeconds = 0;   // inserts, a final sync, everything written out, close
    long peakKiB = 0;         // peak resident memory of the loading process
    ResidentPeaks peaks;      // its anonymous and file-backed parts, sampled
    double bytesPerEntry = 0;
    double lookupMicros = 0;  // mean point lookup
    double listSeconds = 0;   // every entry in key order
    std::size_t listed = 0;
    double reopenMillis = 0;
};

// Runs `load` in a child process: its peak memory is the load's alone. Answers the seconds it took.
double loadInChild(const std::function<double()>& load, long* peakKiB, ResidentPeaks* peaks) {
    int fds[2];
    if (::pipe(fds) != 0) std::exit(1);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ResidentSampler sampler;
        struct {
            double seconds;
            ResidentPeaks peaks;
        } reply{load(), {}};
        reply.peaks = sampler.finish();
        if (::write(fds[1], &reply, sizeof reply) != sizeof reply) ::_exit(1);
        ::_exit(0);
    }
    ::close(fds[1]);
    double seconds = -1;
    struct {
        double seconds;
        ResidentPeaks peaks;
    } reply{};
    if (::read(fds[0], &reply, sizeof reply) == sizeof reply) {
        seconds = reply.seconds;
        *peaks = reply.peaks;
    }
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || seconds < 0) {
        std::fprintf(stderr, "load failed (status %d)\n", status);
        std::exit(1);
    }
    *peakKiB = usage.ru_maxrss;
    return seconds;
}

StoreEntry benchEntry(std::size_t i) {
    StoreEntry e{pathFor(i), "/Users/ann", {}};
    e.meta.modifiedUs = (1600000000ull + i % 100000000) * 1000000;
    return e;
}

std::vector<std::size_t> probeOrder(std::size_t count, std::size_t probes) {
    std::vector<std::size_t> order;
    std::uint64_t x = 88172645463325252ull;
    for (std::size_t i = 0; i < probes; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        order.push_back(static_cast<std::size_t>(x % count));
    }
    return order;
}

// The load alone: inserts, a final sync, everything written out, close. Answers the seconds it took.
double kestrinLoad(const std::string& store, std::size_t count) {
    auto start = Clock::now();
    auto opened = SegmentedIndex::open(store, StoreOptions{});
    if (!opened) fail("open", opened.error());
    for (std::size_t at = 0; at < count; at += 1024) {
        std::vector<StoreEntry> batch;
        for (std::size_t i = at; i < std::min(count, at + 1024); ++i) batch.push_back(benchEntry(i));
        if (Status s = opened.value()->insertEntries(std::move(batch)); !s) fail("insert", s.error());
    }
    if (Status s = opened.value()->syncWal(); !s) fail("sync", s.error());
    if (Status s = opened.value()->waitForFlush(); !s) fail("flush", s.error());
    opened.value().reset();
    return seconds(start);
}

void kestrinLoadFigures(Figures& f, const std::string& store, std::size_t count) {
    f.loadSeconds = loadInChild([&] { return kestrinLoad(store, count); }, &f.peakKiB, &f.peaks);
    f.bytesPerEntry = static_cast<double>(directoryBytes(store)) / static_cast<double>(count);
}

void kestrinReadFigures(Figures& f, const std::string& store, std::size_t count) {
    auto start = Clock::now();
    auto opened = SegmentedIndex::open(store, StoreOptions{});
    if (!opened) fail("reopen", opened.error());
    opened.value()->waitForRecovery();
    auto first = opened.value()->lookup(pathFor(count / 2));
    if (!first || first.value().size() != 1) fail("lookup", first ? KestrinError::invalidInput("missing") : first.error());
    f.reopenMillis = seconds(start) * 1000;
    auto probes = probeOrder(count, 20000);
    start = Clock::now();
    for (std::size_t i : probes) {
        auto found = opened.value()->lookup(pathFor(i));
        if (!found || found.value().size() != 1) fail("lookup", found ? KestrinError::invalidInput("missing") : found.error());
    }
    f.lookupMicros = seconds(start) * 1e6 / static_cast<double>(probes.size());
    start = Clock::now();
    auto everything = opened.value()->lookup("");
    if (!everything) fail("list", everything.error());
    f.listSeconds = seconds(start);
    f.listed = everything.value().size();
}

void sqliteCheck(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

sqlite3* openSqlite(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::exit(1);
    sqliteCheck(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr), db,
                "pragmas");
    return db;
}

void sqliteLoadFigures(Figures& f, const std::string& dir, std::size_t count) {
    std::string path = dir + "/names.sqlite";
    f.loadSeconds = loadInChild(
        [&] {
            auto start = Clock::now();
            sqlite3* db = openSqlite(path);
            sqliteCheck(sqlite3_exec(db,
                                     "CREATE TABLE entries(key TEXT PRIMARY KEY, value TEXT NOT NULL, modified INTEGER "
                                     "NOT NULL) WITHOUT ROWID",
                                     nullptr, nullptr, nullptr),
                        db, "create");
            sqlite3_stmt* insert = nullptr;
            sqliteCheck(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO entries VALUES (?, ?, ?)", -1, &insert, nullptr),
                        db, "prepare");
            for (std::size_t at = 0; at < count; at += 10000) {
                sqliteCheck(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
                for (std::size_t i = at; i < std::min(count, at + 10000); ++i) {
                    StoreEntry e = benchEntry(i);
                    sqlite3_bind_text(insert, 1, e.key.data(), static_cast<int>(e.key.size()), SQLITE_TRANSIENT);
                    sqlite3_bind_text(insert, 2, e.value.data(), static_cast<int>(e.value.size()), SQLITE_TRANSIENT);
                    sqlite3_bind_int64(insert, 3, static_cast<sqlite3_int64>(e.meta.modifiedUs));
                    sqliteCheck(sqlite3_step(insert), db, "insert");
                    sqlite3_reset(insert);
                }
                sqliteCheck(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
            }
            sqlite3_finalize(insert);
            sqlite3_close(db);
            return seconds(start);
        },
        &f.peakKiB, &f.peaks);
    f.bytesPerEntry = static_cast<double>(directoryBytes(dir)) / static_cast<double>(count);
}

void sqliteReadFigures(Figures& f, const std::string& dir, std::size_t count) {
    std::string path = dir + "/names.sqlite";
    auto start = Clock::now();
    sqlite3* db = openSqlite(path);
    sqlite3_stmt* get = nullptr;
    sqliteCheck(sqlite3_prepare_v2(db, "SELECT value, modified FROM entries WHERE key = ?", -1, &get, nullptr), db,
                "prepare");
    auto probe = [&](std::size_t i) {
        std::string key = pathFor(i);
        sqlite3_bind_text(get, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(get) != SQLITE_ROW) std::exit(1);
        sqlite3_reset(get);
    };
    probe(count / 2);
    f.reopenMillis = seconds(start) * 1000;
    auto probes = probeOrder(count, 20000);
    start = Clock::now();
    for (std::size_t i : probes) probe(i);
    f.lookupMicros = seconds(start) * 1e6 / static_cast<double>(probes.size());
    sqlite3_finalize(get);
    start = Clock::now();
    sqlite3_stmt* all = nullptr;
    sqliteCheck(sqlite3_prepare_v2(db, "SELECT key, value, modified FROM entries ORDER BY key", -1, &all, nullptr), db,
                "prepare");
    std::vector<StoreEntry> listed;
    while (sqlite3_step(all) == SQLITE_ROW) {
        StoreEntry e;
        e.key.assign(reinterpret_cast<const char*>(sqlite3_column_text(all, 0)), sqlite3_column_bytes(all, 0));
        e.value.assign(reinterpret_cast<const char*>(sqlite3_column_text(all, 1)), sqlite3_column_bytes(all, 1));
        e.meta.modifiedUs = static_cast<std::uint64_t>(sqlite3_column_int64(all, 2));
        listed.push_back(std::move(e));
    }
    sqlite3_finalize(all);
    f.listSeconds = seconds(start);
    f.listed = listed.size();
    sqlite3_close(db);
}

void sideBySide(const std::string& dir, std::size_t count) {
    std::string kestrinDir = dir + "/side-kestrin", sqliteDir = dir + "/side-sqlite";
    std::system(("rm -rf '" + kestrinDir + "' '" + sqliteDir + "'").c_str());
    (void)qel::files::createDirectories(sqliteDir);
    // Both loads run first, each in a child forked from this still small process: a child starts with
    // the parent's resident pages, and the reads below grow the parent.
    Figures k, q;
    kestrinLoadFigures(k, kestrinDir + "/names", count);
    sqliteLoadFigures(q, sqliteDir, count);
    kestrinReadFigures(k, kestrinDir + "/names", count);
    sqliteReadFigures(q, sqliteDir, count);
    auto rate = [&](const Figures& f) { return static_cast<double>(count) / f.loadSeconds; };
    std::printf("\nside by side, %zu path-like entries (SQLite: WAL, synchronous=FULL, 10k rows per transaction)\n", count);
    std::printf("%-28s %14s %14s %10s  goal\n", "", "kestrin", "sqlite", "ratio");
    std::printf("%-28s %14.0f %14.0f %10.2f  >= 2\n", "load, entries/s", rate(k), rate(q), rate(k) / rate(q));
    std::printf("%-28s %14.1f %14.1f %10.2f  kestrin <= 64 MiB\n", "peak memory loading, MiB", k.peakKiB / 1024.0,
                q.peakKiB / 1024.0, static_cast<double>(k.peakKiB) / static_cast<double>(q.peakKiB));
    std::printf("%-28s %14.1f %14.1f\n", "  of it heap (anon), MiB", k.peaks.anonKiB / 1024.0, q.peaks.anonKiB / 1024.0);
    std::printf("%-28s %14.1f %14.1f\n", "  of it mapped files, MiB", k.peaks.fileKiB / 1024.0, q.peaks.fileKiB / 1024.0);
    std::printf("%-28s %14.1f %14.1f %10.2f  <= 2\n", "point lookup, us", k.lookupMicros, q.lookupMicros,
                k.lookupMicros / q.lookupMicros);
    std::printf("%-28s %14.1f %14.1f %10.2f  <= 1.2\n", "disk, bytes per entry", k.bytesPerEntry, q.bytesPerEntry,
                k.bytesPerEntry / q.bytesPerEntry);
    std::printf("%-28s %14.2f %14.2f %10.2f\n", "list everything, s", k.listSeconds, q.listSeconds,
                k.listSeconds / q.listSeconds);
    std::printf("%-28s %14.1f %14.1f %10.2f\n", "reopen + first lookup, ms", k.reopenMillis, q.reopenMillis,
                k.reopenMillis / q.reopenMillis);
    std::printf("kestrin bytes per entry by file kind:%s\n", breakdown(kestrinDir + "/names", count).c_str());
    if (k.listed != count || q.listed != count) std::printf("listed %zu and %zu entries!\n", k.listed, q.listed);
}

// What a flush and the compaction it starts write, and which Segments they retire, seen from the
// directory: the files that appeared, and the Segments whose seg file went.
struct Rewrite {
    double seconds = 0;
    std::uint64_t bytesWritten = 0;
    std::size_t segmentsRetired = 0;
    std::size_t segmentsBefore = 0;
};

std::map<std::string, std::uint64_t> fileSizes(const std::string& dir) {
    std::map<std::string, std::uint64_t> sizes;
    auto names = qel::files::listDirectory(dir);
    if (!names) return sizes;
    for (const auto& entry : *names) {
        struct stat info {};
        if (::stat((dir + "/" + entry.name).c_str(), &info) == 0) sizes[entry.name] = static_cast<std::uint64_t>(info.st_size);
    }
    return sizes;
}

// A few new entries, then the flush and whatever compaction it starts, timed to their end.
Rewrite flushAfter(SegmentedIndex& store, std::size_t firstNew) {
    Rewrite r;
    auto before = fileSizes(store.dir());
    r.segmentsBefore = store.segmentCount().value();
    std::vector<StoreEntry> batch;
    for (std::size_t i = firstNew; i < firstNew + 1000; ++i) batch.push_back(benchEntry(i));
    if (Status s = store.insertEntries(std::move(batch)); !s) fail("insert", s.error());
    auto start = Clock::now();
    if (Status s = store.waitForFlush(); !s) fail("flush", s.error());
    store.waitForCompaction();
    r.seconds = seconds(start);
    auto after = fileSizes(store.dir());
    for (const auto& [name, size] : after) {
        bool segmentFile = !name.ends_with(".wal") && name.find('.') != std::string::npos && name[0] != '.';
        if (segmentFile && before.count(name) == 0) r.bytesWritten += size;
    }
    for (const auto& [name, size] : before) {
        if (name.ends_with(".seg") && after.count(name) == 0) ++r.segmentsRetired;
    }
    return r;
}

// The first `levels` folders of entry i's path: "/<kind>/area<n>" (2) holds about one entry in 485,
// "/<kind>/area<n>/module-<m>" (3) about 5 entries.
std::string folderOf(std::size_t i, int levels) {
    std::string path = pathFor(i);
    std::size_t end = 0;
    for (int level = 0; level < levels; ++level) end = path.find('/', end + 1);
    path.resize(end);
    return path;
}

// Removes small folders, with a flush after every kRemovalsPerFlush removals, until a flush rewrites
// every Segment: what the removals cost in all, per removal.
void removalsUntilEverythingIsRewritten(SegmentedIndex& index, std::size_t count) {
    constexpr std::size_t kRemovalsPerFlush = 50;
    // Far more than a rewrite of everything needs on any store this bench builds.
    constexpr std::size_t kMostRemovals = 10000;
    std::size_t flushes = 0;
    std::uint64_t written = 0;
    double took = 0;
    for (std::size_t removals = 1; removals <= kMostRemovals; ++removals) {
        // Spread over the store; a folder met twice is still one removal more.
        if (Status s = index.removePrefix(std::nullopt, folderOf(removals * 7919 % count, 3)); !s) fail("remove", s.error());
        if (removals % kRemovalsPerFlush != 0) continue;
        Rewrite r = flushAfter(index, count + 2000 + 1000 * flushes++);
        written += r.bytesWritten;
        took += r.seconds;
        if (r.segmentsRetired == r.segmentsBefore) {
            std::printf("then removals of 5-entry folders, a flush after every %zu: everything rewritten after %zu "
                        "removals and %zu flushes,\n  %.1f ms and %.2f MiB written in all, %.1f KiB per removal "
                        "(%zu tombstone(s) left)\n",
                        kRemovalsPerFlush, removals, flushes, took * 1000,
                        static_cast<double>(written) / (1024.0 * 1024.0),
                        static_cast<double>(written) / 1024.0 / static_cast<double>(removals),
                        index.prefixTombstones().value().size());
            return;
        }
    }
    std::printf("%zu removals and %zu flushes rewrote %.2f MiB, not yet everything\n", kMostRemovals, flushes,
                static_cast<double>(written) / (1024.0 * 1024.0));
}

// One folder removed from a large store reopened (as the index removes a deleted build folder), then
// the next flush: what it and its compaction cost, against a flush without a removal, what a full
// listing costs while the tombstone is live, and what further removals cost until one rewrites all.
void oneRemoval(const std::string& store, std::size_t count) {
    auto opened = SegmentedIndex::open(store, StoreOptions{});
    if (!opened) fail("open", opened.error());
    SegmentedIndex& index = *opened.value();
    index.waitForRecovery();
    // Best of three: every older entry of a listing is tested against the live tombstones.
    auto listEverything = [&] {
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            auto start = Clock::now();
            auto everything = index.lookup("");
            if (!everything) fail("list", everything.error());
            best = std::min(best, seconds(start));
        }
        return best;
    };
    Rewrite plain = flushAfter(index, count);
    double listBefore = listEverything();
    std::string folder = folderOf(count / 3, 2);
    auto under = index.lookup(folder);
    if (!under) fail("lookup", under.error());
    if (Status s = index.removePrefix(std::nullopt, folder); !s) fail("remove", s.error());
    Rewrite removal = flushAfter(index, count + 1000);
    double listAfter = listEverything();
    std::printf("\none removal on a store of %zu entries (%zu Segments; folder of %zu entries), then 1000 new "
                "entries and the next flush:\n", count, plain.segmentsBefore, under.value().size());
    auto line = [](const char* what, const Rewrite& r) {
        std::printf("  %-22s flush+compaction %8.1f ms, %8.2f MiB written, %zu of %zu Segments retired\n", what,
                    r.seconds * 1000, static_cast<double>(r.bytesWritten) / (1024.0 * 1024.0), r.segmentsRetired,
                    r.segmentsBefore);
    };
    line("without a removal", plain);
    line("after one removal", removal);
    std::printf("  list everything: %.3f s before the removal, %.3f s after it (%zu tombstone(s) live)\n", listBefore,
                listAfter, index.prefixTombstones().value().size());
    removalsUntilEverythingIsRewritten(index, count);
}

// An open that finds `journals` journals, as a run stopped before its flushes left them: each holds a
// few records, written but not synced (the open must make them durable before anything depends on
// them). Times the open's return (the caller's wait), then the first listing (which waits for the
// replay), over fresh copies; prints the median and the range of each.
void openWithJournals(const std::string& dir, std::size_t journals, int rounds) {
    constexpr std::size_t kRecordsPerJournal = 5;
    std::vector<double> opens, listings;
    for (int round = 0; round < rounds; ++round) {
        std::string store = dir + "/open-journals-" + std::to_string(round);
        std::system(("rm -rf '" + store + "'").c_str());
        if (qel::files::createDirectories(store, 0777)) std::exit(1);
        for (std::size_t j = 0; j < journals; ++j) {
            std::string path = store + "/journal." + std::to_string(1000 + j) + ".flushing.wal";
            auto writer = WalWriter::open(*Env::posix(), path, nullptr);
            if (!writer) std::exit(1);
            for (std::size_t r = 0; r < kRecordsPerJournal; ++r) {
                EntryMeta meta;
                meta.seq = 1700000000000000ull + j * kRecordsPerJournal + r;
                if (writer->appendEntry(pathFor(j * kRecordsPerJournal + r), "/Users/ann", meta)) std::exit(1);
            }
            if (writer->flush()) std::exit(1);
        }
        auto start = Clock::now();
        auto opened = SegmentedIndex::open(store, StoreOptions{});
        if (!opened) fail("open", opened.error());
        opens.push_back(seconds(start));
        auto listed = opened.value()->lookup("");
        if (!listed) fail("list", listed.error());
        listings.push_back(seconds(start));
        if (listed.value().size() != journals * kRecordsPerJournal) {
            std::fprintf(stderr, "listed %zu entries, wrote %zu\n", listed.value().size(), journals * kRecordsPerJournal);
            std::exit(1);
        }
        opened.value().reset();
        std::system(("rm -rf '" + store + "'").c_str());
    }
    auto line = [](const char* what, std::vector<double> times) {
        std::sort(times.begin(), times.end());
        std::printf("  %-28s median %.3f s (%.3f to %.3f s)\n", what, times[times.size() / 2], times.front(), times.back());
    };
    std::printf("an open that finds %zu journals of %zu unsynced records each, %d rounds:\n", journals,
                kRecordsPerJournal, rounds);
    line("open returns", opens);
    line("first listing answered", listings);
}

}  // namespace

int main(int argc, char** argv) {
    // "--load-only N DIR": the store's load in this process alone, for a memory or CPU profiler.
    if (argc == 4 && std::string(argv[1]) == "--load-only") {
        std::size_t count = std::strtoull(argv[2], nullptr, 10);
        ResidentSampler sampler;
        double took = kestrinLoad(argv[3], count);
        ResidentPeaks peaks = sampler.finish();
        std::printf("loaded %zu entries in %.2f s; peak heap %.1f MiB, peak mapped files %.1f MiB\n", count, took,
                    peaks.anonKiB / 1024.0, peaks.fileKiB / 1024.0);
        return 0;
    }
    // "--lookup-only N DIR PROBES": point lookups on a store loaded before with N entries, for a profiler.
    if (argc == 5 && std::string(argv[1]) == "--lookup-only") {
        std::size_t count = std::strtoull(argv[2], nullptr, 10);
        auto opened = SegmentedIndex::open(argv[3], StoreOptions{});
        if (!opened) fail("open", opened.error());
        opened.value()->waitForRecovery();
        auto probes = probeOrder(count, std::strtoull(argv[4], nullptr, 10));
        auto start = Clock::now();
        for (std::size_t i : probes) {
            auto found = opened.value()->lookup(pathFor(i));
            if (!found || found.value().size() != 1) fail("lookup", found ? KestrinError::invalidInput("missing") : found.error());
        }
        std::printf("%zu lookups, %.1f us each\n", probes.size(), seconds(start) * 1e6 / static_cast<double>(probes.size()));
        return 0;
    }
    // "--one-removal N DIR": loads N entries into DIR (when it holds no store yet), then times one
    // folder removal and the flush after it.
    if (argc == 4 && std::string(argv[1]) == "--one-removal") {
        std::size_t count = std::strtoull(argv[2], nullptr, 10);
        std::string store = std::string(argv[3]) + "/names";
        struct stat info {};
        if (::stat(store.c_str(), &info) != 0) kestrinLoad(store, count);
        oneRemoval(store, count);
        return 0;
    }
    // "--open-journals N DIR [ROUNDS]": the open over N journals left unsynced, and its first listing.
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--open-journals") {
        openWithJournals(argv[3], std::strtoull(argv[2], nullptr, 10), argc == 5 ? std::max(1, std::atoi(argv[4])) : 5);
        return 0;
    }
    std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    std::string dir;
    if (argc > 2) {
        dir = argv[2];
    } else {
        char pattern[] = "/tmp/kestrin-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return 1;
        dir = pattern;
    }
    sideBySide(dir, count);
    journalThroughput(dir, std::min<std::size_t>(count, 200000));
    oneRemoval(dir + "/side-kestrin/names", count);
    if (argc <= 2) std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
