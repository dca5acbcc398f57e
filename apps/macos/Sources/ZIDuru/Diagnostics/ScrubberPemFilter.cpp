#include "Diagnostics/ScrubberPemFilter.h"

#include "Diagnostics/ScrubberFastScan.h"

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

}  // namespace

PemFilter::Verdict PemFilter::classify(std::string_view line, bool examineOpening, std::int64_t& hits) {
    if (budget_ == 0) {
        if (!examineOpening || !opensBlock(line)) return Verdict::ordinary;
        ++hits;
        if (!FS::containsASCII(line, kPemEnd) || leavesBlockOpen(line)) budget_ = kPemBlockLines;
        return Verdict::replaced;
    }
    if (line.size() >= kPemEnd.size() && FS::containsASCII(line, kPemEnd)) {
        if (leavesBlockOpen(line)) {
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
