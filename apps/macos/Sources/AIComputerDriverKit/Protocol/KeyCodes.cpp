/*
 * Looks up a key name in one fixed table, built by the first call and only read from then on. The
 * table runs one way: several names may share a code, so "return" and "enter" both give 36, and a
 * code does not lead back to a single name.
 */
#include "Protocol/KeyCodes.h"

#include <map>
#include <string>

namespace qel::driver {

namespace {

// The transparent comparator std::less<> lets find take a string_view without building a
// std::string. The function-local static is initialised once even when the first calls come from
// several threads.
const std::map<std::string, std::uint16_t, std::less<>>& keyCodeMap() {
    // Never destroyed: requests may still read it while the process exits.
    static const auto& map = *new std::map<std::string, std::uint16_t, std::less<>>{
        {"a", 0},
        {"b", 11},
        {"c", 8},
        {"d", 2},
        {"e", 14},
        {"f", 3},
        {"g", 5},
        {"h", 4},
        {"i", 34},
        {"j", 38},
        {"k", 40},
        {"l", 37},
        {"m", 46},
        {"n", 45},
        {"o", 31},
        {"p", 35},
        {"q", 12},
        {"r", 15},
        {"s", 1},
        {"t", 17},
        {"u", 32},
        {"v", 9},
        {"w", 13},
        {"x", 7},
        {"y", 16},
        {"z", 6},
        {"0", 29},
        {"1", 18},
        {"2", 19},
        {"3", 20},
        {"4", 21},
        {"5", 23},
        {"6", 22},
        {"7", 26},
        {"8", 28},
        {"9", 25},
        {"return", 36},
        {"enter", 36},
        {"tab", 48},
        {"space", 49},
        {"delete", 51},
        {"backspace", 51},
        {"forwarddelete", 117},
        {"escape", 53},
        {"esc", 53},
        {"left", 123},
        {"right", 124},
        {"up", 126},
        {"down", 125},
        {"home", 115},
        {"end", 119},
        {"pageup", 116},
        {"pagedown", 121},
        {"minus", 27},
        {"equal", 24},
        {"period", 47},
        {"comma", 43},
        {"slash", 44},
        {"f1", 122},
        {"f2", 120},
        {"f3", 99},
        {"f4", 118},
        {"f5", 96},
        {"f6", 97},
        {"f7", 98},
        {"f8", 100},
        {"f9", 101},
        {"f10", 109},
        {"f11", 103},
        {"f12", 111},
    };
    return map;
}

}  // namespace

// The match is exact and case-sensitive: "f12" gives 111, "F12" gives nothing, so callers
// lower-case first.
std::optional<std::uint16_t> virtualKeyCode(std::string_view name) {
    auto it = keyCodeMap().find(name);
    // Code 0 is a real key ("a"), so test whether a result is present, not whether it is nonzero.
    if (it == keyCodeMap().end()) return std::nullopt;
    return it->second;
}

}  // namespace qel::driver
