// The three scrub pipelines (JSON document, JSON lines, plain text) and the JSON walk they share.

#include "Diagnostics/Scrubber/Pipelines/ScrubberPipelines.h"

#include <time.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "Diagnostics/Scrubber/Pipelines/ScrubberJsonFastPath.h"
#include "Diagnostics/Scrubber/Pipelines/ScrubberJsonWalk.h"
#include "Diagnostics/Scrubber/Pipelines/ScrubberRawFallbackWrapper.h"
#include "Diagnostics/Scrubber/Readings/ScrubberLineWindow.h"
#include "Diagnostics/Scrubber/Rules/ScrubberFastScan.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"
#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"
#include "platform/json/Record.h"
#include "platform/text/Text.h"

namespace qel::DiagnosticsScrubber {
namespace {

namespace FP = DiagnosticsScrubberJsonFastPath;
namespace FS = DiagnosticsScrubberFastScan;
namespace Rules = DiagnosticsScrubberRules;

constexpr std::uint64_t kWalkCheckInterval = 64;
constexpr std::size_t kMaxEmbeddedJsonBytes = 4096;
constexpr std::size_t kMaxJsonLineBytes = 4096;
constexpr std::size_t kBatchLines = 64;
constexpr std::size_t kPlainCheckInterval = 64;
constexpr std::size_t kPemExaminedMinBytes = 16;
constexpr std::size_t kOutputReserveCap = std::size_t{1} << 20;
constexpr std::size_t kBatchScratchBytes = 16 * 1024;
// Strings holding JSON are parsed again inside the walk; past this nesting they are scrubbed as text,
// so crafted input cannot make the walk's recursion unbounded.
constexpr int kMaxWalkDepth = 1024;
// Besides the fixed intervals, the budget is checked once the text given to the line rules since the
// last check reaches a capped line's length (a line over the cut counts as much as the rules read of it:
// its window and its kept bytes), so a file runs past its deadline by what less than that much text and
// one line more cost at most, however costly its lines are: each costs a bounded amount a byte read. A
// check reads the clock once for at least that much scrubbed text.
constexpr std::size_t kCheckBytes = Rules::kLineCapBytes;

class CostMeter {
public:
    CostMeter(const ScrubContext& context, std::uint64_t deadline, std::size_t& bytes)
        : context_(context), deadline_(deadline), bytes_(bytes) {}

    void spent(std::size_t lineBytes) {
        bytes_ += std::min(lineBytes, DiagnosticsScrubberLineWindow::kWindowBytes + Rules::kLineCapBytes);
        if (bytes_ < kCheckBytes) return;
        bytes_ = 0;
        context_.checkBudget(deadline_);
    }

private:
    const ScrubContext& context_;
    std::uint64_t deadline_;
    std::size_t& bytes_;
};

// The single-line rule sequence on a line's raw bytes (decoded with replacements, capped at 4 KiB); of
// a long line only the part the scrub reads is decoded, and its work is bounded by that part's length.
Rules::Scrubbed scrubLineBytes(std::string_view bytes, const EnvironmentAnchors& anchors) {
    const std::string_view readable = DiagnosticsScrubberLineWindow::readablePart(bytes);
    const text::WorkLimit limit(Rules::lineWorkLimit(readable.size()));
    return Rules::scrubSingleLine(text::withReplacements(readable), anchors, true);
}

// Free text line by line; `meter`, when given, hears of every line scrubbed.
ScrubbedText scrubTextLinesMetered(std::string_view text, const EnvironmentAnchors& anchors, CostMeter* meter) {
    if (text.empty()) return {"", 0};
    std::string out;
    out.reserve(text.size());
    std::int64_t hits = 0;
    PemFilter pem;
    bool firstLine = true;
    std::size_t at = 0;
    while (true) {
        const std::size_t lf = text.find('\n', at);
        const std::string_view line = text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
        const PemFilter::Verdict verdict = pem.classify(line, true, hits);
        if (verdict != PemFilter::Verdict::dropped) {
            if (!firstLine) out += '\n';
            firstLine = false;
            if (verdict == PemFilter::Verdict::replaced) {
                out += kRedactedPemBlock;
            } else {
                Rules::Scrubbed scrubbed = scrubLineBytes(line, anchors);
                hits += scrubbed.hits;
                out += scrubbed.text;
                if (meter) meter->spent(line.size());
            }
        }
        if (lf == std::string_view::npos) break;
        at = lf + 1;
    }
    return {std::move(out), hits};
}

// A key names a secret read as written or as a terminal shows it: sequences inside a key
// ("\u001b[34mpassword\u001b[0m") hide no name, nor does a string whose end is in doubt, ended either way.
bool isSecretKey(std::string_view key) {
    namespace TE = ScrubberTerminalEscapes;
    if (Rules::isSecretKeyName(key)) return true;
    if (!TE::mayHold(key)) return false;
    if (Rules::isSecretKeyName(TE::stripped(key).text)) return true;
    if (!TE::stringEndsInDoubt(key)) return false;
    const TE::StringsEndAtAnyTerminator endsAnywhere;
    return Rules::isSecretKeyName(TE::stripped(key).text);
}

class ThreadCpuClock final : public CpuClock {
public:
    std::uint64_t nowNs() const override {
        timespec ts{};
        if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0;
        return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(ts.tv_nsec);
    }
};

struct Walker {
    const EnvironmentAnchors& anchors;
    std::uint64_t deadline;
    const ScrubContext& context;
    WalkState& state;

    // Writes the walked value; answers whether it differs from the input.
    bool walk(json::Value value, json::Writer& out, int depth) {
        ++state.steps;
        if (state.steps % kWalkCheckInterval == 0) context.checkBudget(deadline);
        switch (value.type()) {
            case json::Type::object: return walkObject(value, out, depth);
            case json::Type::array: {
                bool changed = false;
                out.beginArray();
                for (json::Value element : value.elements()) changed |= walk(element, out, depth + 1);
                out.endArray();
                return changed;
            }
            case json::Type::string: return walkString(value.getString(), out, depth);
            case json::Type::int64: out.int64(value.getInt64()); return false;
            case json::Type::uint64: out.uint64(value.getUint64()); return false;
            case json::Type::number: out.number(value.getDouble()); return false;
            case json::Type::boolean: out.boolean(value.getBool()); return false;
            case json::Type::null: out.null(); return false;
        }
        return false;
    }

    // Every member is walked, duplicates included, so a repeated secret key cannot slip through. Keys
    // are scrubbed like values; a scrubbed key that meets another key of the object gets "#2", "#3", ...
    // in the order of the input, so no value is lost and no name is doubled by the scrub.
    bool walkObject(json::Value value, json::Writer& out, int depth) {
        CostMeter meter(context, deadline, state.bytesSinceCheck);
        bool changed = false;
        std::vector<std::string> names;
        names.reserve(value.count());
        bool renamed = false;
        for (const json::Member member : value.members()) {
            // No rule changes a single character, nor a key the clean proof passes.
            if (member.key.size() < 2 || FP::isProvablyCleanUnescapedJsonBytes(member.key, {0, member.key.size()}, anchors)) {
                names.emplace_back(member.key);
                continue;
            }
            ScrubbedText key = scrubTextLinesMetered(member.key, anchors, &meter);
            if (key.redactionHits > 0 || key.text != member.key) {
                state.hits += key.redactionHits;
                renamed = true;
            }
            names.push_back(std::move(key.text));
        }
        if (renamed) {
            changed = true;
            distinctNames(value, names);
        }
        out.beginObject();
        std::size_t index = 0;
        for (const json::Member member : value.members()) {
            out.key(names[index++]);
            const bool workingFolder = member.value.type() == json::Type::string &&
                                       Rules::isWorkingFolder(member.key, member.value.getString());
            if (isSecretKey(member.key) && !workingFolder) {
                if (member.value.isNull()) {
                    out.null();
                } else {
                    out.string("<redacted>");
                    ++state.hits;
                    changed = true;
                }
                continue;
            }
            if (member.value.type() == json::Type::string &&
                FS::isSafeStructuralLeaf(member.key, member.value.getString())) {
                out.string(member.value.getString());
                continue;
            }
            changed |= walk(member.value, out, depth + 1);
        }
        out.endObject();
        return changed;
    }

    // Keys the scrub left alone keep their names (repeats included); a changed key that would equal
    // one of them or an earlier changed key takes the first free "#n" suffix from 2 up.
    static void distinctNames(json::Value value, std::vector<std::string>& names) {
        std::unordered_set<std::string> taken;
        std::size_t index = 0;
        for (const json::Member member : value.members()) {
            if (names[index] == member.key) taken.insert(names[index]);
            ++index;
        }
        index = 0;
        for (const json::Member member : value.members()) {
            std::string& name = names[index++];
            if (name == member.key) continue;
            if (taken.insert(name).second) continue;
            for (std::size_t n = 2;; ++n) {
                std::string candidate = name + "#" + std::to_string(n);
                if (taken.insert(candidate).second) {
                    name = std::move(candidate);
                    break;
                }
            }
        }
    }

    bool walkString(std::string_view text, json::Writer& out, int depth) {
        if (text.size() <= kMaxEmbeddedJsonBytes && depth < kMaxWalkDepth && FS::mayBeEmbeddedJsonObject(text)) {
            if (auto embedded = walkEmbedded(text, depth)) {
                if (*embedded) {
                    out.string(text::withReplacements(**embedded));
                    return true;
                }
                out.string(text);
                return false;
            }
        }
        CostMeter meter(context, deadline, state.bytesSinceCheck);
        const ScrubbedText scrubbed = scrubTextLinesMetered(text, anchors, &meter);
        state.hits += scrubbed.redactionHits;
        out.string(scrubbed.text);
        return scrubbed.redactionHits > 0 || scrubbed.text != text;
    }

    // None: not a JSON object (scrub as text). Some(None): unchanged. Some(text): written again.
    std::optional<std::optional<std::string>> walkEmbedded(std::string_view text, int depth) {
        json::PooledParser parser;
        json::Value root;
        try {
            root = parser->parse(text);
        } catch (const json::DecodingError&) {
            return std::nullopt;
        }
        if (root.type() != json::Type::object) return std::nullopt;
        if (FP::isProvablyCleanUnescapedJsonBytes(text, {0, text.size()}, anchors)) {
            return std::optional<std::string>();
        }
        json::Writer inner(kScrubWriterOptions);
        if (!walk(root, inner, depth + 1)) return std::optional<std::string>();
        return std::optional<std::string>(inner.take());
    }
};

std::string_view withoutCR(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

json::Value parseContainer(json::Parser& parser, std::string_view text) {
    try {
        const json::Value root = parser.parse(text);
        if (root.type() == json::Type::object || root.type() == json::Type::array) return root;
    } catch (const json::DecodingError&) {
    }
    return {};
}

class JsonLinesScrubber {
public:
    JsonLinesScrubber(std::string_view input, const EnvironmentAnchors& anchors, std::uint64_t deadline,
                      const ScrubContext& context)
        : input_(input), anchors_(anchors), deadline_(deadline), context_(context),
          walker_{anchors, deadline, context, state_} {
        out_.reserve(std::min(input.size() + 256, kOutputReserveCap));
        scratch_.reserve(kBatchScratchBytes);
    }

    PipelineResult run() {
        const std::vector<FP::ByteRange> ranges = FP::splitLineRanges(input_);
        std::vector<std::string_view> lines;
        lines.reserve(kBatchLines);
        for (std::size_t first = 0; first < ranges.size(); first += kBatchLines) {
            context_.checkBudget(deadline_);
            lines.clear();
            bool containers = !pem_.open();
            const std::size_t last = std::min(ranges.size(), first + kBatchLines);
            for (std::size_t i = first; i < last; ++i) {
                const std::string_view line = withoutCR(input_.substr(ranges[i].start, ranges[i].size()));
                if (line.empty()) continue;
                if (containers && (line.size() > kMaxJsonLineBytes ||
                                   !FP::isBalancedTopLevelJsonContainer(line, {0, line.size()}))) {
                    containers = false;
                }
                lines.push_back(line);
            }
            if (lines.empty()) continue;
            if (!(containers && batchPath(lines))) linePath(lines);
        }
        context_.checkBudget(deadline_);
        return {std::move(out_), state_.hits};
    }

private:
    void emitLine(std::string_view bytes) {
        out_ += bytes;
        out_ += '\n';
    }

    void emitFallback(std::string text) {
        out_ += json::encode(RawFallbackWrapper{std::move(text)}, kScrubWriterOptions);
        out_ += '\n';
    }

    // Writes the walked value when it changed, else the line's own bytes.
    void emitWalked(json::Value value, std::string_view line) {
        json::Writer writer(kScrubWriterOptions);
        bool changed = false;
        try {
            changed = walker_.walk(value, writer, 0);
            if (!changed) {
                emitLine(line);
                return;
            }
            std::string written = writer.take();
            if (written.empty()) throw ScrubberAbort(ScrubberAbortReason::utf8OrJsonInvalid);
            emitLine(written);
        } catch (const json::EncodingError&) {
            throw ScrubberAbort(ScrubberAbortReason::utf8OrJsonInvalid);
        }
    }

    // False when the batch does not parse as one array of its lines (the line path takes it).
    bool batchPath(const std::vector<std::string_view>& lines) {
        scratch_.clear();
        scratch_ += '[';
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) scratch_ += ',';
            scratch_ += lines[i];
        }
        scratch_ += ']';
        const json::Value root = parseContainer(*parser_, scratch_);
        if (!root.valid() || root.type() != json::Type::array || root.count() != lines.size()) return false;
        const auto* scratchBytes = reinterpret_cast<const std::uint8_t*>(scratch_.data());
        if (FP::isProvablyCleanNullTerminatedJsonBytes(scratchBytes, scratch_.size(), anchors_)) {
            for (std::string_view line : lines) emitLine(line);
            return true;
        }
        std::size_t index = 0;
        for (json::Value element : root.elements()) {
            const std::string_view line = lines[index++];
            if (FP::isProvablyCleanUnescapedJsonBytes(line, {0, line.size()}, anchors_)) {
                emitLine(line);
            } else {
                emitWalked(element, line);
            }
        }
        return true;
    }

    void linePath(const std::vector<std::string_view>& lines) {
        for (std::string_view line : lines) {
            const bool examine = pem_.open() || (line.size() >= kPemExaminedMinBytes && line.front() != '{');
            switch (pem_.classify(line, examine, state_.hits)) {
                case PemFilter::Verdict::dropped: continue;
                case PemFilter::Verdict::replaced: emitFallback(std::string(kRedactedPemBlock)); continue;
                case PemFilter::Verdict::ordinary: break;
            }
            if (line.size() <= kMaxJsonLineBytes) {
                json::PooledParser parser;
                const json::Value root = parseContainer(*parser, line);
                if (root.valid()) {
                    emitWalked(root, line);
                    continue;
                }
            }
            // A line kept from the opening test above ("{..." or short) that is written as text after all
            // may hold a key block too (a JSON line too long to parse, or one that does not parse).
            if (!examine && pem_.classify(line, true, state_.hits) == PemFilter::Verdict::replaced) {
                emitFallback(std::string(kRedactedPemBlock));
                continue;
            }
            Rules::Scrubbed scrubbed = scrubLineBytes(line, anchors_);
            state_.hits += scrubbed.hits;
            emitFallback(std::move(scrubbed.text));
            CostMeter(context_, deadline_, state_.bytesSinceCheck).spent(line.size());
        }
    }

    std::string_view input_;
    const EnvironmentAnchors& anchors_;
    std::uint64_t deadline_;
    const ScrubContext& context_;
    WalkState state_;
    Walker walker_;
    PemFilter pem_;
    std::string out_;
    std::string scratch_;
    json::PooledParser parser_;
};

}  // namespace

const CpuClock& CpuClock::thread() {
    static const ThreadCpuClock clock;
    return clock;
}

void ScrubContext::checkBudget(std::uint64_t deadlineCpuNs) const {
    if (isCancelled() || nowNs() >= deadlineCpuNs) throw ScrubberAbort(ScrubberAbortReason::cpuBudgetExceeded);
}

ScrubbedText scrubTextLines(std::string_view text, const EnvironmentAnchors& anchors) {
    return scrubTextLinesMetered(text, anchors, nullptr);
}

void scrubJsonNode(json::Value value, const EnvironmentAnchors& anchors, std::uint64_t deadlineCpuNs,
                   const ScrubContext& context, WalkState& state, bool& changed, json::Writer& out) {
    Walker walker{anchors, deadlineCpuNs, context, state};
    if (walker.walk(value, out, 0)) changed = true;
}

PipelineResult scrubJsonDocument(std::string_view rawBytes, const EnvironmentAnchors& anchors, std::uint64_t deadlineCpuNs,
                                 const ScrubContext& context) {
    if (rawBytes.empty()) throw ScrubberAbort(ScrubberAbortReason::utf8OrJsonInvalid);
    json::Parser parser;
    const json::Value root = parseContainer(parser, rawBytes);
    if (!root.valid()) throw ScrubberAbort(ScrubberAbortReason::utf8OrJsonInvalid);
    WalkState state;
    Walker walker{anchors, deadlineCpuNs, context, state};
    json::Writer writer(kScrubWriterOptions);
    std::string written;
    try {
        walker.walk(root, writer, 0);
        written = writer.take();
    } catch (const json::EncodingError&) {
        throw ScrubberAbort(ScrubberAbortReason::utf8OrJsonInvalid);
    }
    if (written.empty()) throw ScrubberAbort(ScrubberAbortReason::utf8OrJsonInvalid);
    context.checkBudget(deadlineCpuNs);
    return {std::move(written), state.hits};
}

PipelineResult scrubJsonLines(std::string_view rawBytes, const EnvironmentAnchors& anchors, std::uint64_t deadlineCpuNs,
                              const ScrubContext& context) {
    if (rawBytes.empty()) return {};
    return JsonLinesScrubber(rawBytes, anchors, deadlineCpuNs, context).run();
}

PipelineResult scrubPlainTextLines(std::string_view rawBytes, const EnvironmentAnchors& anchors,
                                   std::uint64_t deadlineCpuNs, const ScrubContext& context) {
    if (rawBytes.empty()) return {};
    const std::vector<FP::ByteRange> ranges = FP::splitLineRanges(rawBytes);
    std::string out;
    out.reserve(std::min(rawBytes.size() + 128, kOutputReserveCap));
    std::int64_t hits = 0;
    PemFilter pem;
    std::size_t bytesSinceCheck = 0;
    CostMeter meter(context, deadlineCpuNs, bytesSinceCheck);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (i % kPlainCheckInterval == 0) context.checkBudget(deadlineCpuNs);
        const bool lastLine = i + 1 == ranges.size();
        // Only the CR of a CRLF line end is dropped; a CR that ends the last line is the line's own.
        const std::string_view line = rawBytes.substr(ranges[i].start, ranges[i].size());
        const std::string_view bytes = lastLine ? line : withoutCR(line);
        // A key block's markers are ASCII, which decoding keeps as they are: the raw line tells them.
        switch (pem.classify(bytes, true, hits)) {
            case PemFilter::Verdict::dropped: continue;
            case PemFilter::Verdict::replaced: out += kRedactedPemBlock; break;
            case PemFilter::Verdict::ordinary: {
                Rules::Scrubbed scrubbed = scrubLineBytes(bytes, anchors);
                hits += scrubbed.hits;
                out += scrubbed.text;
                meter.spent(bytes.size());
                break;
            }
        }
        if (!lastLine) out += '\n';
    }
    context.checkBudget(deadlineCpuNs);
    return {std::move(out), hits};
}

}  // namespace qel::DiagnosticsScrubber
