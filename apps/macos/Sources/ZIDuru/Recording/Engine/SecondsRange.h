#pragma once
// A closed range of movie seconds, lower...upper, both ends included.

namespace qel {

struct SecondsRange {
    double lower = 0;
    double upper = 0;
    friend bool operator==(const SecondsRange&, const SecondsRange&) = default;
};

}  // namespace qel
