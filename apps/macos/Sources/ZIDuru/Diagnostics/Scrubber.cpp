/*
 * Runs a scrub pipeline against a processor-time deadline and turns its result or exception into
 * an outcome, and scrubs in-memory text without a budget. scrubFile computes the deadline once
 * from the context's clock and hands both to the pipeline, so every check compares readings of the
 * same clock. scrubText and scrubInlineSummary pass single lines to
 * DiagnosticsScrubberRules::scrubSingleLine; scrubText also carries the key-block state from one
 * line to the next.
 */
#include "Diagnostics/Scrubber.h"

#include <time.h>

#include <exception>

#include "Diagnostics/ScrubberRules.h"
#include "platform/crypto/Crypto.h"
#include "platform/text/WhiteSpace.h"

namespace qel::DiagnosticsScrubber {
namespace {

constexpr std::uint64_t kMaxBudgetNs = 3'600'000'000'000ull;

class ThreadCpuClock final : public CpuClock {
public:
    std::uint64_t nowNs() const override {
        timespec ts{};
        if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0;
        return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(ts.tv_nsec);
    }
};

constexpr std::string_view kPemBegin = "-----BEGIN ";
constexpr std::string_view kPemEnd = "-----END ";

// Both the BEGIN mark and one of the three words must be on the line, in upper case: "-----BEGIN
// PUBLIC KEY-----" opens no block.
bool opensKeyBlock(std::string_view line) {
    if (line.find(kPemBegin) == std::string_view::npos) return false;
    return line.find("PRIVATE KEY") != std::string_view::npos || line.find("SECRET") != std::string_view::npos ||
           line.find("CERTIFICATE") != std::string_view::npos;
}
// The label after END is not compared with the one that opened the block.
bool closesKeyBlock(std::string_view line) { return line.find(kPemEnd) != std::string_view::npos; }

std::int64_t elapsedMs(std::uint64_t start, std::uint64_t end) {
    if (end <= start) return 0;
    // Rounds to the nearest millisecond: 1,500,000 ns gives 2, 499,999 ns gives 0.
    return static_cast<std::int64_t>((end - start + 500'000) / 1'000'000);
}

}  // namespace

const CpuClock& CpuClock::thread() {
    // One stateless object serves all threads, since the thread is picked at each reading. A
    // deadline taken from it is only meaningful on the thread that computed it.
    static const ThreadCpuClock clock;
    return clock;
}

void ScrubContext::checkBudget(std::uint64_t deadlineCpuNs) const {
    // Cancellation is reported with the same reason as a spent budget, so callers cannot tell the
    // two apart. A reading equal to the deadline already counts as spent.
    if (isCancelled() || nowNs() >= deadlineCpuNs) throw ScrubberAbort(ScrubberAbortReason::cpuBudgetExceeded);
}

std::uint64_t durationToNanoseconds(std::chrono::nanoseconds duration) {
    const std::int64_t ns = duration.count();
    if (ns <= 0) return 0;
    if (static_cast<std::uint64_t>(ns) >= kMaxBudgetNs) return kMaxBudgetNs;
    return static_cast<std::uint64_t>(ns);
}

std::string sha256Hex(std::string_view bytes) { return crypto::sha256Hex(bytes); }

ScrubbedFileOutcome scrubFile(std::string_view path, std::string_view rawBytes, ScrubKind kind,
                              const EnvironmentAnchors& anchors, std::chrono::nanoseconds budget,
                              const ScrubContext& context) {
    (void)path;
    const std::uint64_t start = context.nowNs();
    const std::uint64_t budgetNs = durationToNanoseconds(budget);
    // Saturates so that a late clock reading cannot wrap to a deadline in the past. A zero budget
    // makes the deadline equal to start, and the first check below then throws before a pipeline
    // runs.
    const std::uint64_t deadline = start > UINT64_MAX - budgetNs ? UINT64_MAX : start + budgetNs;
    const auto omitted = [&](ScrubberAbortReason reason) {
        return ScrubbedFileOutcome{ScrubbedFileOutcome::Omitted{BundleFileStatus::omittedRedactionError, reason,
                                                                elapsedMs(start, context.nowNs())}};
    };
    try {
        context.checkBudget(deadline);
        PipelineResult result;
        switch (kind) {
            case ScrubKind::json: result = scrubJsonDocument(rawBytes, anchors, deadline, context); break;
            case ScrubKind::jsonl: result = scrubJsonLines(rawBytes, anchors, deadline, context); break;
            case ScrubKind::plainText: result = scrubPlainTextLines(rawBytes, anchors, deadline, context); break;
        }
        // The digest covers the scrubbed bytes, not the input, and must be taken before they are
        // moved into the outcome.
        std::string digest = sha256Hex(result.bytes);
        const std::int64_t ms = elapsedMs(start, context.nowNs());
        return ScrubbedFileOutcome{
            ScrubbedFileOutcome::Included{std::move(result.bytes), std::move(digest), result.hits, ms}};
    } catch (const ScrubberAbort& abort) {
        return omitted(abort.reason());
    } catch (...) {
        // Anything else thrown, such as a failed allocation, becomes an omitted outcome too; no
        // partial bytes leave this function.
        return omitted(ScrubberAbortReason::scrubberException);
    }
}

ScrubbedText scrubText(std::string_view text, const EnvironmentAnchors& anchors) {
    if (text.empty()) return {"", 0};
    if (text.find('\n') == std::string_view::npos) {
        if (opensKeyBlock(text)) return {std::string(kRedactedPemBlock), 1};
        auto line = DiagnosticsScrubberRules::scrubSingleLine(std::string(text), anchors, true);
        return {std::move(line.text), line.hits};
    }
    std::string out;
    out.reserve(text.size());
    std::int64_t hits = 0;
    // Zero means outside a key block; otherwise the number of lines the block may still take.
    int blockLinesLeft = 0;
    bool firstLine = true;
    const auto emit = [&](std::string_view line) {
        if (!firstLine) out += '\n';
        firstLine = false;
        out += line;
    };
    const auto normal = [&](std::string_view line) {
        auto scrubbed = DiagnosticsScrubberRules::scrubSingleLine(std::string(line), anchors, true);
        hits += scrubbed.hits;
        emit(scrubbed.text);
        blockLinesLeft = 0;
    };
    std::size_t at = 0;
    while (true) {
        const std::size_t lf = text.find('\n', at);
        const std::string_view line = text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
        if (blockLinesLeft == 0) {
            if (opensKeyBlock(line)) {
                emit(kRedactedPemBlock);
                ++hits;
                // The limit keeps an unclosed block from swallowing the rest of the text: 127
                // lines are dropped, and the 128th goes through the single-line rules and ends the
                // block. A line that opens and closes at once leaves no block open.
                blockLinesLeft = closesKeyBlock(line) ? 0 : 128;
            } else {
                normal(line);
            }
        } else if (closesKeyBlock(line)) {
            normal(line);
        } else if (--blockLinesLeft == 0) {
            normal(line);
        }
        // Tested after the line is handled, so text ending in a line feed still yields its last,
        // empty line and keeps that line feed.
        if (lf == std::string_view::npos) break;
        at = lf + 1;
    }
    return {std::move(out), hits};
}

std::string scrubInlineSummary(std::string_view text, std::int64_t maxUTF8Bytes, const EnvironmentAnchors& anchors) {
    const std::string joined = text::collapsingWhiteSpace(text);
    if (joined.empty() || maxUTF8Bytes <= 0) return "";
    // Scrubbing comes before the cut: a value cut in half might no longer match the rules.
    auto scrubbed = DiagnosticsScrubberRules::scrubSingleLine(joined, anchors, true);
    if (static_cast<std::int64_t>(scrubbed.text.size()) <= maxUTF8Bytes) return std::move(scrubbed.text);
    if (maxUTF8Bytes < 4) return DiagnosticsScrubberRules::truncateUTF8(scrubbed.text, maxUTF8Bytes, "");
    // The ellipsis takes 3 bytes in UTF-8, so a limit of 10 leaves 7 for the text.
    return DiagnosticsScrubberRules::truncateUTF8(scrubbed.text, maxUTF8Bytes - 3, "\xE2\x80\xA6");
}

}  // namespace qel::DiagnosticsScrubber
