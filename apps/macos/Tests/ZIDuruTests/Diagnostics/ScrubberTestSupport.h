#pragma once
// What the scrubber's tests share: processor-time clocks for budget tests, and the pipelines run with no
// anchors and no deadline.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"
#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"
#include "platform/json/Writer.h"

namespace qel::scrubber_test {

inline const DiagnosticsScrubber::EnvironmentAnchors kNone;
inline constexpr std::uint64_t kNoDeadline = UINT64_MAX;
// What one line may cost the work meter, whatever the line (the scrubber's own bound). The cost tests
// hold every line they make or search to it.
inline constexpr std::uint64_t kLineUnitsPerByte = DiagnosticsScrubberRules::kLineUnitsPerByte;
inline constexpr std::uint64_t kLineUnitsPerLine = DiagnosticsScrubberRules::kLineUnitsPerLine;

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

// The text as a terminal shows it: terminal escape sequences (by their grammar, in every form the
// scrubber reads) taken out.
inline std::string withoutSequences(std::string_view text) { return std::string(ScrubberTerminalEscapes::stripped(text).text); }
// The text with a blank (a tab where the text holds none) for each sequence.
inline std::string withBlanks(std::string_view text) {
    return std::string(ScrubberTerminalEscapes::blanked(ScrubberTerminalEscapes::stripped(text)).text);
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

// Every way a line reaches the rules, a file of plain text through scrubFile among them.
inline const std::vector<Pipeline>& everyEntryPoint() {
    static const std::vector<Pipeline> all = [] {
        std::vector<Pipeline> pipelines = everyPipeline();
        pipelines.push_back({"scrubFile", [](const std::string& line) {
                                 const DiagnosticsScrubber::ScrubbedFileOutcome out = DiagnosticsScrubber::scrubFile(
                                     "a.log", line + "\n", DiagnosticsScrubber::ScrubKind::plainText, kNone, std::chrono::hours(1), {&kStill, nullptr});
                                 return out.included() ? out.included()->bytes : std::string("<omitted>");
                             }});
        return pipelines;
    }();
    return all;
}

}  // namespace qel::scrubber_test
