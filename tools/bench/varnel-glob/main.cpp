// Times the ignore-pattern matcher on lines built to make a backtracking matcher explode: many "**/"
// components before a name glob, against a deep path that does not match.
// varnel_glob_bench [stars] [depth] [rounds]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Glob.h"

using namespace qel::varnel;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    int stars = argc > 1 ? std::atoi(argv[1]) : 16;
    int depth = argc > 2 ? std::atoi(argv[2]) : 21;
    int rounds = argc > 3 ? std::atoi(argv[3]) : 1000;
    std::string line;
    for (int i = 0; i < stars; ++i) line += "**/";
    line += "*.x";
    std::string path;
    for (int i = 0; i < depth; ++i) path += "d" + std::to_string(i) + "/";
    path += "file.txt";

    IgnoreRules rules = IgnoreRules::parse(line);
    auto start = Clock::now();
    int matched = 0;
    for (int i = 0; i < rounds; ++i) matched += rules.match(path, false) != IgnoreVerdict::None;
    double ignoreUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
    start = Clock::now();
    for (int i = 0; i < rounds; ++i) matched += globMatch(line, path);
    double globUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
    std::printf("line %zu bytes (%d x \"**/\" then \"*.x\"), path %d levels: IgnoreRules::match %.2f us, globMatch %.2f us"
                " per path (%d matched)\n",
                line.size(), stars, depth, ignoreUs, globUs, matched);
    return 0;
}
