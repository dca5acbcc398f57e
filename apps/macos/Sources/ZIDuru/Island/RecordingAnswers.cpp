#include "Island/RecordingAnswers.h"

#include <optional>

#include "Island/RecordingClock.h"
#include "platform/text/Characters.h"

namespace qel {

namespace {

using Characters = std::vector<std::string>;

bool isDigit(const std::string& c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; }

// A neighbour that joins a time to something else: a digit, ":", "-" or "–" (U+2013).
bool blocks(const std::string& c) { return isDigit(c) || c == ":" || c == "-" || c == "\xE2\x80\x93"; }

// The length of the time starting at p, if one does.
std::optional<std::size_t> matchAt(const Characters& c, std::size_t p) {
    const std::size_t n = c.size();
    if (p > 0 && blocks(c[p - 1])) return std::nullopt;
    std::size_t q = p;
    while (q < n && isDigit(c[q])) ++q;
    if (q == p) return std::nullopt;
    std::size_t e = q;
    int groups = 0;
    while (groups < 2 && e + 3 <= n && c[e] == ":" && isDigit(c[e + 1]) && isDigit(c[e + 2])) {
        e += 3;
        ++groups;
    }
    if (groups == 0) return std::nullopt;
    if (groups == 1 && q - p > 2) return std::nullopt;  // m:ss takes one or two minute digits
    if (e < n && blocks(c[e])) return std::nullopt;
    return e - p;
}

}  // namespace

std::vector<RecordingAnswerTimes::Mark> RecordingAnswerTimes::marks(std::string_view text) {
    std::vector<Mark> found;
    const Characters c = text::graphemes(text);
    std::size_t p = 0;
    while (p < c.size()) {
        const auto length = matchAt(c, p);
        if (!length) {
            ++p;
            continue;
        }
        std::string matched;
        for (std::size_t k = p; k < p + *length; ++k) matched += c[k];
        if (const auto seconds = RecordingClock::seconds(matched)) {
            found.push_back({static_cast<std::int64_t>(p), static_cast<std::int64_t>(*length), *seconds});
        }
        p += *length;
    }
    return found;
}

}  // namespace qel
