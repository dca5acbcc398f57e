// Counts the planted secrets the scrubber lets through: every shape of the corpus, in every placement,
// `samples` times (first argument, default 20). Prints the total and the survivors by shape and
// placement; with "-v" also each leaking case's input and output. Exit status 1 when any survives.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "Diagnostics/ScrubberLeakCorpus.h"

int main(int argc, char** argv) {
    std::size_t samples = 20;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0) verbose = true;
        else samples = static_cast<std::size_t>(std::strtoul(argv[i], nullptr, 10));
    }
    const auto tally = qel::scrubber_corpus::count(samples);
    std::map<std::string, std::size_t> byShape, byPlacement;
    for (const auto& leak : tally.leaks) {
        ++byShape[leak.shape];
        ++byPlacement[leak.placement];
        if (verbose) std::printf("LEAK %s / %s\n  in:  %s\n  out: %s\n", leak.shape.c_str(), leak.placement.c_str(),
                                 leak.input.c_str(), leak.output.c_str());
    }
    std::printf("survivors: %zu of %zu cases\n", tally.leaks.size(), tally.cases);
    for (const auto& [name, n] : byShape) std::printf("  shape %-26s %zu\n", name.c_str(), n);
    for (const auto& [name, n] : byPlacement) std::printf("  placement %-22s %zu\n", name.c_str(), n);
    return tally.leaks.empty() ? 0 : 1;
}
