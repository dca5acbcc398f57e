// The costly line families of an authorization scheme before a run of blanks, and the attack strings
// the pattern analyzer reported (apps/macos/Tests/ZIDuruTests/Diagnostics/Fixtures), each of 1, 4 and 16
// KiB beside an ordinary log line of the same length, timed in every entry point: each figure is the
// least of five scrubs, each in a fresh process (nothing one scrub leaves warm helps the next), in ms.
//   scrubber-attack-lines [family]           the whole table, or one family's rows (by its number)
//   scrubber-attack-lines once <line> <entry point>    one scrub in this process, its ms printed

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Diagnostics/ScrubberPatternAttacks.h"
#include "Diagnostics/ScrubberTestSupport.h"

namespace {

using namespace qel;
namespace DS = DiagnosticsScrubber;

constexpr std::size_t kLineBytes[] = {1024, 4096, 16384};
constexpr int kFreshRuns = 5;

struct Family {
    std::string name;
    std::function<std::string(std::size_t bytes)> make;
};

std::vector<Family> families() {
    std::vector<Family> all = {{"ordinary log line", [](std::size_t bytes) {
                                    return scrubber_test::repeatedWithin("2026-12-18T03:12:45Z INFO http: GET /api/v1/items?page=2 200 12ms user=42 ", bytes);
                                }}};
    for (const scrubber_test::LineFamily& family : scrubber_test::kSchemeBlankFamilies) all.push_back({family.name, family.make});
    for (const scrubber_test::PatternAttack& attack : scrubber_test::recordedAttacks(QEL_SOURCE_DIR)) {
        all.push_back({"attack on " + attack.name, [attack](std::size_t bytes) { return scrubber_test::pumped(attack, bytes); }});
    }
    return all;
}

double onceMs(std::size_t family, std::size_t bytes, std::size_t entry) {
    const std::vector<Family> all = families();
    const std::string line = all.at(family).make(bytes);
    const scrubber_test::Pipeline pipeline = scrubber_test::everyEntryPoint().at(entry);
    // The patterns are compiled on first use: a short line of another kind pays for that first.
    (void)pipeline.run("warm-up password=x https://a.example/p");
    const auto start = std::chrono::steady_clock::now();
    const std::string out = pipeline.run(line);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return out.empty() && !line.empty() ? -ms : ms;
}

double freshMs(const char* self, std::size_t family, std::size_t bytes, std::size_t entry) {
    double least = 1e300;
    for (int run = 0; run < kFreshRuns; ++run) {
        const std::string command = std::string(self) + " once " + std::to_string(family) + " " + std::to_string(bytes) + " " + std::to_string(entry);
        FILE* child = popen(command.c_str(), "r");
        if (child == nullptr) return -1;
        double ms = -1;
        if (std::fscanf(child, "%lf", &ms) != 1) ms = -1;
        pclose(child);
        least = std::min(least, ms);
    }
    return least;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 4 && std::strcmp(argv[1], "once") == 0) {
        std::printf("%.3f\n", onceMs(std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10), std::strtoul(argv[4], nullptr, 10)));
        return 0;
    }
    const std::vector<Family> all = families();
    const std::vector<scrubber_test::Pipeline> entries = scrubber_test::everyEntryPoint();
    std::printf("%-42s %6s", "line (ms, least of 5 fresh processes)", "bytes");
    for (const auto& entry : entries) std::printf(" %12.12s", entry.name);
    std::printf("\n");
    const std::size_t only = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : all.size();
    for (std::size_t family = 0; family < all.size(); ++family) {
        if (only < all.size() && family != only) continue;
        for (const std::size_t bytes : kLineBytes) {
            std::printf("%-42.42s %6zu", all[family].name.c_str(), bytes);
            for (std::size_t entry = 0; entry < entries.size(); ++entry) std::printf(" %12.2f", freshMs(argv[0], family, bytes, entry));
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
