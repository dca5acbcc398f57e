#pragma once
// What the scrubber's tests share: processor-time clocks for budget tests, and the pipelines run with no
// anchors and no deadline.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber.h"
#include "platform/json/Writer.h"

namespace qel::scrubber_test {

inline const DiagnosticsScrubber::EnvironmentAnchors kNone;
inline constexpr std::uint64_t kNoDeadline = UINT64_MAX;

inline DiagnosticsScrubber::PipelineResult doc(std::string_view in) {
    return DiagnosticsScrubber::scrubJsonDocument(in, kNone, kNoDeadline);
}
inline DiagnosticsScrubber::PipelineResult lines(std::string_view in,
                                                 const DiagnosticsScrubber::EnvironmentAnchors& a = kNone) {
    return DiagnosticsScrubber::scrubJsonLines(in, a, kNoDeadline);
}
inline DiagnosticsScrubber::PipelineResult text(std::string_view in,
                                                const DiagnosticsScrubber::EnvironmentAnchors& a = kNone) {
    return DiagnosticsScrubber::scrubPlainTextLines(in, a, kNoDeadline);
}

// The text as a JSON string, quotes included.
inline std::string jsonQuoted(std::string_view text) {
    std::string out;
    json::appendQuoted(out, text);
    return out;
}

// Every way a line reaches the rules: a file of each kind (a JSON line that is no JSON, a JSON line
// and a JSON document holding it as a string), free text and an inline summary.
struct Pipeline {
    const char* name;
    std::function<std::string(const std::string& line)> run;
};

inline const std::vector<Pipeline>& everyPipeline() {
    static const std::vector<Pipeline> all = {
        {"plain text", [](const std::string& line) { return text(line + "\n").bytes; }},
        {"JSON lines, raw line", [](const std::string& line) { return lines(line + "\n").bytes; }},
        {"JSON lines, object", [](const std::string& line) { return lines("{\"msg\":" + jsonQuoted(line) + "}\n").bytes; }},
        {"JSON document", [](const std::string& line) { return doc("{\"msg\":" + jsonQuoted(line) + "}").bytes; }},
        {"scrubText", [](const std::string& line) { return DiagnosticsScrubber::scrubText(line, kNone).text; }},
        {"scrubInlineSummary", [](const std::string& line) { return DiagnosticsScrubber::scrubInlineSummary(line, 8192, kNone); }},
    };
    return all;
}

// The text with terminal escape sequences taken out: ESC "[", parameter and intermediate bytes and a
// final byte, the escape character also as strings write it ("\u001b[", "\x1b[", "\033[", "\e[").
inline std::string withoutSequences(std::string_view text) {
    static constexpr std::string_view kWritten[] = {"\\u001b[", "\\u001B[", "\\x1b[", "\\x1B[", "\\033[", "\\e["};
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t body = std::string_view::npos;
        if (text[at] == '\x1b' && at + 1 < text.size() && text[at + 1] == '[') {
            body = at + 2;
        } else if (text[at] == '\\') {
            for (std::string_view written : kWritten) {
                if (text.substr(at, written.size()) == written) body = at + written.size();
            }
        }
        if (body == std::string_view::npos) {
            out += text[at++];
            continue;
        }
        std::size_t i = body;
        const auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        while (i < text.size() && byteAt(i) >= 0x30 && byteAt(i) <= 0x3F) ++i;
        while (i < text.size() && byteAt(i) >= 0x20 && byteAt(i) <= 0x2F) ++i;
        if (i < text.size() && byteAt(i) >= 0x40 && byteAt(i) <= 0x7E) {
            at = i + 1;
        } else {
            out += text[at++];
        }
    }
    return out;
}

// A clock that never moves: every scrub takes 0 ms.
struct StillClock final : DiagnosticsScrubber::CpuClock {
    std::uint64_t nowNs() const override { return 1'000'000'000; }
};
inline const StillClock kStill{};

// Answers `first` on the first reading and `later` on every reading after it; counts readings.
class TwoStepClock : public DiagnosticsScrubber::CpuClock {
public:
    TwoStepClock(std::uint64_t first, std::uint64_t later) : first_(first), later_(later) {}
    std::uint64_t nowNs() const override { return reads_++ == 0 ? first_ : later_; }
    std::uint64_t reads() const { return reads_; }

private:
    std::uint64_t first_, later_;
    mutable std::uint64_t reads_ = 0;
};

// Advances by `step` after every reading.
class SteppingClock : public DiagnosticsScrubber::CpuClock {
public:
    explicit SteppingClock(std::uint64_t step) : step_(step) {}
    std::uint64_t nowNs() const override {
        const std::uint64_t now = now_;
        now_ += step_;
        ++reads_;
        return now;
    }
    std::uint64_t reads() const { return reads_; }

private:
    std::uint64_t step_;
    mutable std::uint64_t now_ = 0;
    mutable std::uint64_t reads_ = 0;
};

}  // namespace qel::scrubber_test
