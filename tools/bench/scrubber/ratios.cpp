// How many times its costlier plain reading each coloured line costs (the goal is at most three),
// timed side by side: in each round every reading of a line is scrubbed a few times in turn, so the
// round's ratio holds however the machine's speed drifts between rounds. Prints, for each line and
// length, the median time of each reading and the median and the highest of the rounds' ratios.
//   scrubber-ratios [rounds] [scrubs per round] [line name filter] [line length]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "sequence_lines.h"

namespace {

using namespace qel;
namespace DS = DiagnosticsScrubber;
using ScrubberBench::Reading;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 101;
    const int scrubs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string filter = argc > 3 ? argv[3] : "";
    const std::size_t onlyBytes = argc > 4 ? static_cast<std::size_t>(std::strtoull(argv[4], nullptr, 10)) : 0;
    static const DS::EnvironmentAnchors anchors({"/Users/annlee"}, {"/private/var/folders/xy/abcdef/T"}, {"annlee", "Ann Lee"},
                                                {"annbox.local", "annbox"});
    std::printf("%-22s %6s %10s %10s %10s %7s %7s\n", "line", "bytes", "with us", "without", "blanked", "ratio", "worst");
    std::size_t written = 0;
    for (const ScrubberBench::SequenceUnit& unit : ScrubberBench::kSequenceUnits) {
        if (std::string(unit.name).find(filter) == std::string::npos) continue;
        for (std::size_t bytes : ScrubberBench::kSequenceLineBytes) {
            if (onlyBytes != 0 && bytes != onlyBytes) continue;
            const std::string lines[] = {ScrubberBench::sequenceLine(unit.unit, bytes, Reading::withSequences) + "\n",
                                         ScrubberBench::sequenceLine(unit.unit, bytes, Reading::without) + "\n",
                                         ScrubberBench::sequenceLine(unit.unit, bytes, Reading::blanked) + "\n"};
            std::vector<double> times[3], ratios;
            for (int round = 0; round < rounds + 1; ++round) {
                double us[3];
                for (int reading = 0; reading < 3; ++reading) {
                    const auto start = std::chrono::steady_clock::now();
                    for (int k = 0; k < scrubs; ++k) written += DS::scrubPlainTextLines(lines[reading], anchors, UINT64_MAX).bytes.size();
                    us[reading] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / scrubs;
                }
                if (round == 0) continue;  // the first round warms the caches and the allocator
                for (int reading = 0; reading < 3; ++reading) times[reading].push_back(us[reading]);
                ratios.push_back(us[0] / std::max(us[1], us[2]));
            }
            std::printf("%-22s %6zu %10.2f %10.2f %10.2f %7.2f %7.2f\n", std::string(unit.name).c_str(), bytes, median(times[0]),
                        median(times[1]), median(times[2]), median(ratios), *std::max_element(ratios.begin(), ratios.end()));
        }
    }
    return written == 0 ? 1 : 0;
}
