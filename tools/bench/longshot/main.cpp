// The long-screenshot stitcher on a 2880-column capture, every time beside a plain memcpy of the frame's
// BGRA pixels (rows x 2880 x 4 bytes) measured in the same run:
//   build:   a row signature at 800, 900, 901, 1800 and 2880 rows x 16 segments (the cells prepared);
//   match:   a true scroll of 60 rows, a still pair, an unrelated pair, a repeating pattern (1800 rows);
//   add:     p50 and p99 over 200 tracking frames of an automatic scroll;
//   lost:    the worst add of unrelated frames while lost, with 256 waypoints and area signatures, and the
//            references it may compare (at most 51; at most 12 area matches beyond the key references);
//   memory:  peak RSS after a capture grown to the geometry's row limit.
// Times are thread CPU time, the copy's included.
// Goals: tracking p99 at most 1x the copy; the lost worst case at most 8x and well under a 16 ms frame.

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "LongScreenshot/LongScreenshotMatcher.h"
#include "LongScreenshot/LongScreenshotStitch.h"
#include "LongScreenshot/Support/SyntheticScroll.h"

namespace {

using namespace qel;
using testing::SyntheticScroll;
// Thread CPU time: on a shared machine, preemption would otherwise land in the tail of every figure.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(duration(std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec));
    }
};

constexpr std::int64_t kWidth = 2880;
constexpr std::int64_t kSegments = 16;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Median time of copying one frame's pixels.
double copyMillis(std::int64_t rows) {
    const std::size_t bytes = static_cast<std::size_t>(rows * kWidth * 4);
    std::vector<std::uint8_t> from(bytes, 7), to(bytes);
    std::vector<double> times;
    for (int i = 0; i < 30; ++i) {
        from[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        const auto start = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        times.push_back(millis(Clock::now() - start));
        if (to[static_cast<std::size_t>(i)] != from[static_cast<std::size_t>(i)]) std::abort();
    }
    return median(times);
}

SyntheticScroll scrollOf(std::int64_t rows, std::uint64_t seed, std::int64_t contentRows) {
    SyntheticScroll::Options o;
    o.seed = seed;
    o.viewRows = rows;
    o.segments = kSegments;
    o.columnsPerSegment = kWidth / kSegments;
    o.contentRows = contentRows;
    o.headerRows = 60;
    o.footerRows = 40;
    o.blankFrom = 3000;
    o.blankRows = 120;
    o.repeatFrom = 5000;
    o.repeatRows = 400;
    return SyntheticScroll(o);
}

void line(const char* what, double ms, double copy) {
    std::printf("  %-44s %9.3f ms  %6.2fx copy\n", what, ms, ms / copy);
}

void signatureBuild() {
    std::printf("signature build (16 segments)\n");
    // The first large allocations of a process fault their pages in; warm the allocator first.
    for (int i = 0; i < 3; ++i) (void)scrollOf(2880, 9, 3000).frame(0);
    for (const std::int64_t rows : {800, 900, 901, 1800, 2880}) {
        const auto scroll = scrollOf(rows, 1, rows + 400);
        const auto frame = scroll.frame(100);
        std::vector<double> times;
        for (int i = 0; i < 15; ++i) {
            auto cells = frame.cells();
            auto informative = frame.informative();
            auto columns = frame.columns();
            auto columnsInformative = frame.columnsInformative();
            const auto start = Clock::now();
            const auto s = LongScreenshotSignature::make(rows, kSegments, std::move(cells), std::move(informative),
                                                         std::move(columns), std::move(columnsInformative));
            times.push_back(millis(Clock::now() - start));
            if (!s) std::abort();
        }
        char label[64];
        std::snprintf(label, sizeof label, "%lld rows", static_cast<long long>(rows));
        line(label, median(times), copyMillis(rows));
    }
}

void matching() {
    std::printf("match (1800 rows)\n");
    const double copy = copyMillis(1800);
    const auto scroll = scrollOf(1800, 1, 8000);
    const auto unrelated = scrollOf(1800, 2, 8000);
    const auto a = scroll.frame(1000), moved = scroll.frame(1060), other = unrelated.frame(1000);
    const auto repeatA = scroll.frame(5000 - 1700), repeatB = scroll.frame(5000 - 1700 + 25);
    struct Pair {
        const char* name;
        const LongScreenshotSignature *a, *b;
    } pairs[] = {{"true scroll (60 rows)", &moved, &a},
                 {"still pair", &a, &a},
                 {"unrelated pair", &other, &a},
                 {"repeating pattern", &repeatB, &repeatA}};
    for (const auto& p : pairs) {
        std::vector<double> times;
        for (int i = 0; i < 15; ++i) {
            const auto start = Clock::now();
            const auto o = LongScreenshotMatcher::match(*p.a, *p.b, {});
            times.push_back(millis(Clock::now() - start));
            if (o.index() > 2) std::abort();
        }
        line(p.name, median(times), copy);
    }
}

LongScreenshotGeometry geometry(std::int64_t rows) {
    return *LongScreenshotGeometry::make({0, 0, static_cast<double>(kWidth), static_cast<double>(rows)}, std::nullopt,
                                         {4000, 4000}, 1);
}

void tracking() {
    std::printf("add while tracking (1800 rows, 200 frames of 30 rows)\n");
    const double copy = copyMillis(1800);
    const auto scroll = scrollOf(1800, 1, 9000);
    std::vector<LongScreenshotSignature> frames;
    for (int i = 0; i <= 200; ++i) frames.push_back(scroll.frame(100 + 30 * i));
    LongScreenshotStitch stitch(geometry(1800), frames[0], std::nullopt, std::nullopt);
    std::vector<double> times;
    double t = 10;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        t += 0.05;
        stitch.request(LongScreenshotDirection::down, 30, true, t);
        t += 0.03;
        auto frame = frames[i];
        const auto start = Clock::now();
        stitch.add(std::move(frame), std::nullopt, std::nullopt, t);
        times.push_back(millis(Clock::now() - start));
    }
    if (stitch.position != 6000 || stitch.lost) std::printf("  (tracking lost its place: position %lld)\n",
                                                            static_cast<long long>(stitch.position));
    line("p50", percentile(times, 0.5), copy);
    line("p99", percentile(times, 0.99), copy);
    if (std::getenv("LONGSHOT_SLOWEST"))
        for (std::size_t i = 0; i < times.size(); ++i)
            if (times[i] > 5 * percentile(times, 0.5)) std::printf("    frame %zu: %.3f ms\n", i + 1, times[i]);
}

void lostWorstCase() {
    std::printf("add while lost (1800 rows, 256 waypoints with area signatures)\n");
    const double copy = copyMillis(1800);
    const auto scroll = scrollOf(1800, 1, 9000);
    const auto unrelated = scrollOf(1800, 3, 9000);
    LongScreenshotStitch stitch(geometry(1800), scroll.frame(0), scroll.frame(0), std::nullopt);
    stitch.waypoints.clear();
    for (std::int64_t i = 0; i < 256; ++i) {
        const auto sig = std::make_shared<const LongScreenshotSignature>(scroll.frame(i * 28));
        stitch.waypoints.push_back({sig, sig, i * 900});
    }
    stitch.high = stitch.waypoints.back();
    stitch.low = stitch.waypoints.front();
    stitch.previous = stitch.waypoints[128];
    stitch.position = stitch.current.position = 128 * 900 + 450;
    stitch.lost = LongScreenshotDirection::down;
    const std::size_t candidates = stitch.fallbackCandidates(10).size();
    std::vector<double> times;
    double t = 10;
    const int rounds = std::getenv("LONGSHOT_LOST_ROUNDS") ? std::atoi(std::getenv("LONGSHOT_LOST_ROUNDS")) : 20;
    for (int i = 0; i < rounds; ++i) {
        t += 0.1;
        auto frame = unrelated.frame(100 + 40 * (i % 20));
        auto area = unrelated.frame(100 + 40 * (i % 20));
        const auto start = Clock::now();
        stitch.add(std::move(frame), std::move(area), std::nullopt, t);
        times.push_back(millis(Clock::now() - start));
    }
    const double worst = *std::max_element(times.begin(), times.end());
    line("worst", worst, copy);
    line("median", median(times), copy);
    std::printf("  references compared: %zu (at most 51), area matches beyond key references: at most 12\n",
                candidates);
    if (candidates > 51) std::abort();
}

void memory() {
    std::printf("memory (run alone for a clean peak: bench-longshot memory)\n");
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto scroll = scrollOf(1800, 1, 50'000);
    LongScreenshotStitch stitch(geometry(1800), scroll.frame(0), std::nullopt, std::nullopt);
    double t = 10;
    for (std::int64_t at = 400; at <= scroll.maxPosition() && !stitch.reachedLimit; at += 400) {
        t += 0.05;
        stitch.request(LongScreenshotDirection::down, 400, true, t);
        t += 0.03;
        stitch.add(scroll.frame(at), std::nullopt, std::nullopt, t);
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    std::printf("  grown to %lld of %lld rows (limit %s), %zu waypoints; peak RSS %.1f MiB (%.1f MiB before)\n",
                static_cast<long long>(stitch.imageRows()), static_cast<long long>(stitch.geometry().maxRows),
                stitch.reachedLimit ? "reached" : "not reached", stitch.waypoints.size(),
                static_cast<double>(after.ru_maxrss) / 1024, static_cast<double>(before.ru_maxrss) / 1024);
}

}  // namespace

// With arguments, only the named sections run (build, match, tracking, lost, memory).
int main(int argc, char** argv) {
    const auto wanted = [&](const char* name) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], name) == 0) return true;
        return false;
    };
    if (wanted("build")) signatureBuild();
    if (wanted("match")) matching();
    if (wanted("tracking")) tracking();
    if (wanted("lost")) lostWorstCase();
    if (wanted("memory")) memory();
    return 0;
}
