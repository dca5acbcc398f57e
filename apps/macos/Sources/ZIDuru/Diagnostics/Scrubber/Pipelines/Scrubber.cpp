/*
 * Runs one scrub from raw input to a result the caller can store or show. The file entry turns a
 * budget into an absolute deadline on the context's clock, passes it to the pipeline for the given
 * kind, then hashes the scrubbed bytes. Each exception raised inside that work ends as an omitted
 * outcome, so callers test the variant instead of catching. The inline entry takes no deadline: it
 * collapses, scrubs and then cuts, in that order.
 */
#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"

#include <exception>

#include "Diagnostics/Scrubber/Readings/ScrubberLineWindow.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"
#include "platform/crypto/Crypto.h"
#include "platform/text/WhiteSpace.h"

namespace qel::DiagnosticsScrubber {
namespace {

constexpr std::uint64_t kMaxBudgetNs = 3'600'000'000'000ull;

// Rounds to the nearest millisecond: 1,499,999 ns gives 1 and 1,500,000 ns gives 2. An end at or
// before the start gives 0, which keeps the unsigned subtraction from wrapping.
std::int64_t elapsedMs(std::uint64_t start, std::uint64_t end) {
    if (end <= start) return 0;
    return static_cast<std::int64_t>((end - start + 500'000) / 1'000'000);
}

}  // namespace

std::uint64_t durationToNanoseconds(std::chrono::nanoseconds duration) {
    const std::int64_t ns = duration.count();
    // Negative counts must leave here, because the cast below would turn them into huge budgets.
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
    // The sum saturates at UINT64_MAX; a wrapped deadline would lie in the past and abort the file
    // at once.
    const std::uint64_t deadline = start > UINT64_MAX - budgetNs ? UINT64_MAX : start + budgetNs;
    const auto omitted = [&](ScrubberAbortReason reason) {
        return ScrubbedFileOutcome{ScrubbedFileOutcome::Omitted{BundleFileStatus::omittedRedactionError, reason,
                                                                elapsedMs(start, context.nowNs())}};
    };
    try {
        // With a budget of 0 the deadline equals the start, so this check throws before a pipeline
        // runs.
        context.checkBudget(deadline);
        PipelineResult result;
        switch (kind) {
            case ScrubKind::json: result = scrubJsonDocument(rawBytes, anchors, deadline, context); break;
            case ScrubKind::jsonl: result = scrubJsonLines(rawBytes, anchors, deadline, context); break;
            case ScrubKind::plainText: result = scrubPlainTextLines(rawBytes, anchors, deadline, context); break;
        }
        // The digest is taken before the bytes are moved into the outcome, and it covers the
        // scrubbed bytes, not the raw input.
        std::string digest = sha256Hex(result.bytes);
        const std::int64_t ms = elapsedMs(start, context.nowNs());
        return ScrubbedFileOutcome{
            ScrubbedFileOutcome::Included{std::move(result.bytes), std::move(digest), result.hits, ms}};
    } catch (const ScrubberAbort& abort) {
        return omitted(abort.reason());
    } catch (...) {
        // Failures that carry no reason of their own, such as a failed allocation, are reported
        // under the general one.
        return omitted(ScrubberAbortReason::scrubberException);
    }
}

ScrubbedText scrubText(std::string_view text, const EnvironmentAnchors& anchors) { return scrubTextLines(text, anchors); }

std::string scrubInlineSummary(std::string_view text, std::int64_t maxUTF8Bytes, const EnvironmentAnchors& anchors) {
    // The work is bounded by the text given, which its blanks collapsed may shorten many times over.
    const text::WorkLimit limit(DiagnosticsScrubberRules::lineWorkLimit(text.size()));
    const std::string joined = text::collapsingWhiteSpace(text);
    if (joined.empty() || maxUTF8Bytes <= 0) return "";
    // A key block joined into one line is replaced whole, as the other pipelines replace its line.
    std::int64_t blockHits = 0;
    PemFilter pem;
    // The hits counted here go no further, as only the text is returned.
    auto scrubbed = pem.classify(joined, true, blockHits) == PemFilter::Verdict::replaced
                        ? DiagnosticsScrubberRules::Scrubbed{std::string(kRedactedPemBlock), blockHits}
                        : DiagnosticsScrubberRules::scrubSingleLine(joined, anchors, true);
    if (static_cast<std::int64_t>(scrubbed.text.size()) <= maxUTF8Bytes) return std::move(scrubbed.text);
    // The ellipsis takes 3 bytes in UTF-8, so a limit of 10 leaves 7 for text. Below 4 no room
    // would remain beside it, and the text is cut without a mark.
    if (maxUTF8Bytes < 4) return DiagnosticsScrubberRules::truncateUTF8(scrubbed.text, maxUTF8Bytes, "");
    return DiagnosticsScrubberRules::truncateUTF8(scrubbed.text, maxUTF8Bytes - 3, "\xE2\x80\xA6");
}

}  // namespace qel::DiagnosticsScrubber
