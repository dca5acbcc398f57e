#include "Diagnostics/Scrubber/Rules/ScrubberPemFilter.h"

#include <optional>
#include <string>

#include "Diagnostics/Scrubber/Rules/ScrubberFastScan.h"
#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"

namespace qel::DiagnosticsScrubber {
namespace {

namespace FS = DiagnosticsScrubberFastScan;

constexpr std::string_view kPemBegin = "-----BEGIN ";
constexpr std::string_view kPemEnd = "-----END ";
constexpr int kPemBlockLines = 128;

bool namesKeyKind(std::string_view text) {
    return FS::containsASCII(text, "PRIVATE KEY") || FS::containsASCII(text, "SECRET") || FS::containsASCII(text, "CERTIFICATE");
}

bool opensBlock(std::string_view line) {
    return line.size() >= kPemBegin.size() && FS::containsASCII(line, kPemBegin) && namesKeyKind(line);
}

// A key block is still open after this line: its last opening comes after its last closing (as in
// "-----END CERTIFICATE----------BEGIN PRIVATE KEY-----", two files joined without a final line feed).
bool leavesBlockOpen(std::string_view line) {
    const std::size_t begin = line.rfind(kPemBegin);
    if (begin == std::string_view::npos) return false;
    const std::size_t end = line.rfind(kPemEnd);
    if (end != std::string_view::npos && end > begin) return false;
    const std::string_view header = line.substr(begin + kPemBegin.size());
    return namesKeyKind(header.substr(0, header.find("-----")));
}

bool closes(std::string_view line) { return line.size() >= kPemEnd.size() && FS::containsASCII(line, kPemEnd); }

// The line as a terminal shows it, when terminal escape sequences in it may split a block's opening or
// closing ("-----BEGIN PRI" ESC "[0mVATE KEY-----"): the filter reads both, and either one's opening goes.
std::optional<std::string> shownWithoutSequences(std::string_view line) {
    // The five dashes of an opening or closing, each found by a byte search.
    std::size_t dash = 0;
    for (int dashes = 0; dashes < 5; ++dashes, ++dash) {
        dash = line.find('-', dash);
        if (dash == std::string_view::npos) return std::nullopt;
    }
    if (!ScrubberTerminalEscapes::mayHold(line)) return std::nullopt;
    ScrubberTerminalEscapes::View shown = ScrubberTerminalEscapes::stripped(line);
    if (shown.sequences.empty()) return std::nullopt;
    return std::string(shown.text);
}

}  // namespace

PemFilter::Verdict PemFilter::classify(std::string_view line, bool examineOpening, std::int64_t& hits) {
    if (budget_ == 0 && !examineOpening) return Verdict::ordinary;
    const std::optional<std::string> shown = shownWithoutSequences(line);
    const auto either = [&](bool (*test)(std::string_view)) { return test(line) || (shown && test(*shown)); };
    if (budget_ == 0) {
        if (!either(opensBlock)) return Verdict::ordinary;
        ++hits;
        if (!either(closes) || either(leavesBlockOpen)) budget_ = kPemBlockLines;
        return Verdict::replaced;
    }
    if (either(closes)) {
        if (either(leavesBlockOpen)) {
            ++hits;
            budget_ = kPemBlockLines;
            return Verdict::replaced;
        }
        budget_ = 0;
        return Verdict::ordinary;
    }
    --budget_;
    return budget_ > 0 ? Verdict::dropped : Verdict::ordinary;
}

}  // namespace qel::DiagnosticsScrubber
