#pragma once
// The scrubber's promise about terminal escape sequences, as a check the tests and the scrub fuzz target
// share: for any line and any sequences inserted into it, every run that scrubbing the line without them
// removes is removed from the scrubbed line with them too, read with the inserted sequences taken out. A
// run counts as kept when a piece of kPropertyPieceBytes of it is (a shorter rest of a run, beside a
// placeholder that moved, does not count).
//
// Also here: the sequences, drawn from the grammar the scrubber reads (every introducer and written form,
// control sequences with any parameters and intermediates, escape sequences, control strings up to BEL
// or ST), and the pipelines' outputs as the text of the line (a JSON output decoded).
//
// The sequences are taken out by their bytes, as they were inserted, not by the scanner under test: a
// scanner that read too much as a sequence would otherwise hide what it kept.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Diagnostics/Scrubber/Pipelines/ScrubberJsonWalk.h"
#include "Diagnostics/Scrubber/Pipelines/ScrubberPipelines.h"
#include "Diagnostics/Scrubber/Rules/ScrubberFastScan.h"
#include "platform/json/Json.h"
#include "platform/json/Writer.h"
#include "platform/text/Text.h"
#include "platform/text/WhiteSpace.h"

namespace qel::scrubber_test {

// The shortest piece of a removed run that counts as kept.
inline constexpr std::size_t kPropertyPieceBytes = 8;

// --- Pieces ---------------------------------------------------------------------------------------

// A set of pieces of kPropertyPieceBytes, sorted, and where the first of them stands in a text.
class Pieces {
public:
    Pieces() : filter_() {}

    // Every piece of the texts (a longer kept run holds one of them).
    static Pieces of(const std::vector<std::string>& texts) {
        Pieces out;
        for (const std::string& text : texts) {
            for (std::size_t at = 0; at + kPropertyPieceBytes <= text.size(); ++at) out.grams_.push_back(gramAt(text, at));
        }
        out.sort();
        return out;
    }

    // The pieces of what the scrub took out of `line`: a byte is kept where a piece of the line around it
    // stands in `scrubbed`, and every piece of the runs of bytes not kept is taken (each holds a byte the
    // scrub removed: eight kept bytes in a row would be a piece that stands in `scrubbed`).
    static Pieces lostBetween(std::string_view line, std::string_view scrubbed) {
        const Pieces kept = of({std::string(scrubbed)});
        std::vector<bool> keptByte(line.size(), false);
        for (std::size_t at = 0; at + kPropertyPieceBytes <= line.size(); ++at) {
            if (kept.holds(gramAt(line, at))) std::fill_n(keptByte.begin() + static_cast<std::ptrdiff_t>(at), kPropertyPieceBytes, true);
        }
        Pieces out;
        std::size_t lostInARow = 0;
        for (std::size_t at = 0; at < line.size(); ++at) {
            lostInARow = keptByte[at] ? 0 : lostInARow + 1;
            if (lostInARow >= kPropertyPieceBytes) out.grams_.push_back(gramAt(line, at + 1 - kPropertyPieceBytes));
        }
        out.sort();
        return out;
    }

    bool empty() const { return grams_.empty(); }

    // These pieces but those `other` holds.
    Pieces without(const Pieces& other) const {
        Pieces out;
        std::set_difference(grams_.begin(), grams_.end(), other.grams_.begin(), other.grams_.end(), std::back_inserter(out.grams_));
        out.sort();
        return out;
    }

    // Where the first piece starts in `text` that `except` does not hold, or npos.
    std::size_t findIn(std::string_view text, const Pieces& except = {}) const {
        if (grams_.empty()) return std::string_view::npos;
        for (std::size_t at = 0; at + kPropertyPieceBytes <= text.size(); ++at) {
            if (holds(gramAt(text, at)) && !except.holds(gramAt(text, at))) return at;
        }
        return std::string_view::npos;
    }

private:
    static std::uint64_t gramAt(std::string_view text, std::size_t at) {
        std::uint64_t gram = 0;
        std::memcpy(&gram, text.data() + at, kPropertyPieceBytes);
        return gram;
    }
    // A bit of the filter for each piece: most places of a text hold no piece, and the filter says so
    // without the search (the fuzz target's texts run to 20 KiB, each place tried against every set).
    static std::size_t filterBit(std::uint64_t gram) { return static_cast<std::size_t>((gram * 0x9E3779B97F4A7C15ULL) >> (64 - kFilterBitsLog2)); }
    void sort() {
        std::sort(grams_.begin(), grams_.end());
        grams_.erase(std::unique(grams_.begin(), grams_.end()), grams_.end());
        filter_.fill(0);
        for (const std::uint64_t gram : grams_) filter_[filterBit(gram) / 64] |= std::uint64_t{1} << (filterBit(gram) % 64);
    }
    bool holds(std::uint64_t gram) const {
        const std::size_t bit = filterBit(gram);
        if (((filter_[bit / 64] >> (bit % 64)) & 1) == 0) return false;
        return std::binary_search(grams_.begin(), grams_.end(), gram);
    }

    static constexpr int kFilterBitsLog2 = 12;
    std::vector<std::uint64_t> grams_;
    std::array<std::uint64_t, (std::size_t{1} << kFilterBitsLog2) / 64> filter_;
};

// --- Sequences from the grammar -------------------------------------------------------------------

// How a sequence writes its escape character.
struct SequenceForm {
    std::string escape;  // itself, written, shown by `cat -v`, or a C1 introducer's lead byte
    bool c1 = false;     // an 8-bit introducer: the escape character and the next byte are one character
    bool written = false;
};

inline SequenceForm sequenceForm(std::uint8_t which) {
    static constexpr std::string_view kWritten[] = {R"(\u001b)", R"(\u001B)", R"(\u{1b})", R"(\u{1B})", R"(\x{1b})", R"(\x{1B})",
                                                    R"(\x1b)",   R"(\x1B)",   R"(\033)",   R"(\e)",     R"(\E)"};
    switch (which % 16) {
        case 0:
        case 1: return {"\x1b", false, false};
        case 2: return {"\xC2", true, false};
        case 3: return {"^[", false, true};
        case 4: return {R"(\\u001b)", false, true};  // escaped once more
        case 5: return {R"(\\e)", false, true};
        default: return {std::string(kWritten[(which % 16 - 6 + which / 16) % std::size(kWritten)]), false, true};
    }
}

// The introducer of a control sequence, or of a control string (`string` picks which), in the form.
inline std::string sequenceIntroducer(const SequenceForm& form, bool string, std::uint8_t detail) {
    if (form.c1) {
        static constexpr char kStrings[] = {'\x9D', '\x90', '\x9F', '\x9E', '\x98'};
        return form.escape + (string ? kStrings[detail % 5] : '\x9B');
    }
    if (!string) return form.escape + "[";
    // Written escapes open only OSC ("]"); ESC opens any control string.
    static constexpr char kOpeners[] = {']', 'P', '_', '^', 'X'};
    return form.escape + (form.written ? ']' : kOpeners[detail % 5]);
}

// BEL written as a written escape character is (a string ends only at a terminator written its way):
// by its code in the same notation, or by its letter after the escape's letter, with as many
// backslashes.
inline std::string writtenBell(std::string_view escape) {
    static constexpr std::pair<std::string_view, std::string_view> kBells[] = {
        {"u001b", "u0007"}, {"u001B", "u0007"}, {"u{1b}", "u{7}"}, {"u{1B}", "u{7}"}, {"x{1b}", "x{7}"}, {"x{1B}", "x{7}"},
        {"x1b", "x07"},     {"x1B", "x07"},     {"033", "007"},    {"e", "a"},        {"E", "a"}};
    const std::size_t name = escape.find_first_not_of('\\');
    for (const auto& [written, bell] : kBells) {
        if (escape.substr(name) == written) return std::string(escape.substr(0, name)) + std::string(bell);
    }
    return "\x07";
}

// A string's terminator in any writing: BEL and ST as bytes, as C1 controls, as `cat -v` shows them, and
// written in each notation.
inline std::string anyTerminator(std::uint8_t which) {
    static constexpr std::string_view kTerminators[] = {"\x07",    "\x1b\\",    "\xC2\x9C",    "^G",         R"(^[\)",      R"(\a)",
                                                        R"(\x07)", R"(\007)",  R"(\u0007)", R"(\u{7})", R"(\x{07})", R"(\e\\)",
                                                        R"(\x1b\\)", R"(\u001b\\)", R"(\033\\)", R"(\\u0007)"};
    return std::string(kTerminators[which % std::size(kTerminators)]);
}

// A string's terminator, written as the form writes the escape character.
inline std::string stringTerminator(const SequenceForm& form, std::uint8_t detail) {
    if (detail & 1) {
        if (form.c1) return "\xC2\x9C";
        return form.escape + (form.written && form.escape.size() > 2 ? "\\\\" : "\\");
    }
    if (form.escape == "^[") return "^G";
    return form.written ? writtenBell(form.escape) : "\x07";
}

// One whole sequence: `how` picks the form (bits 2-5) and the kind (bits 6-7: a control sequence with
// parameters, one with intermediate bytes, a control string, an escape sequence), `detail` the rest
// (with bits 0-1 of `how`, a control sequence's final byte); `closing` picks the second of a pair.
inline std::string grammarSequence(std::uint8_t how, std::uint8_t detail, bool closing) {
    const SequenceForm form = sequenceForm(static_cast<std::uint8_t>(how >> 2));
    switch ((how >> 6) % 4) {
        case 0: {
            // Any number of parameter bytes, well past what terminals write; a private mode's marker;
            // every final byte (letters of either case and marks), picked by the top bits of `detail`,
            // the low bits of `how` and the parameters' parity.
            const auto final = static_cast<char>(0x40 + ((((detail >> 5) | (how & 3) << 3) * 2 + (detail & 1)) % (0x7F - 0x40)));
            std::string parameters = final == 'h' ? "?" : "";
            parameters += closing ? "0" : "1";
            for (std::size_t i = 0; i < static_cast<std::size_t>(detail % 32); ++i) parameters += i % 2 ? ";" : "3";
            return sequenceIntroducer(form, false, detail) + parameters + final;
        }
        case 1: return sequenceIntroducer(form, false, detail) + (closing ? "0" : "1") + (detail & 2 ? "!p" : " q");
        case 2: {
            static constexpr std::string_view kBodies[] = {"0;build 42", "8;;", "8;;https://h.example/docs", "2;title", "1$r0m"};
            return sequenceIntroducer(form, true, detail) + std::string(kBodies[(detail >> 2) % 5]) + stringTerminator(form, detail);
        }
        default: {
            // ESC, intermediate bytes and a final byte; other forms write a control sequence.
            if (form.written || form.c1) return sequenceIntroducer(form, false, detail) + "m";
            static constexpr std::string_view kEscapes[] = {"(B", "7", ")0", "8", "=", ">", "#8", "%G"};
            return form.escape + std::string(kEscapes[(detail >> 1) % std::size(kEscapes)]);
        }
    }
}

// grammarSequence, but a control string's terminator is written any way (`ending` picks which): a string
// opened one way and ended another, whose end is in doubt.
inline std::string mixedSpellingSequence(std::uint8_t how, std::uint8_t detail, bool closing, std::uint8_t ending) {
    std::string sequence = grammarSequence(how, detail, closing);
    if ((how >> 6) % 4 != 2) return sequence;
    const std::string own = stringTerminator(sequenceForm(static_cast<std::uint8_t>(how >> 2)), detail);
    sequence.resize(sequence.size() - own.size());
    return sequence + anyTerminator(ending);
}

// --- Control strings of every kind ----------------------------------------------------------------

// The control strings: titles and links (OSC), device control strings (DCS), application program
// commands (APC), privacy messages (PM), start-of-string (SOS), and tmux's passthrough (a DCS string
// whose text starts "tmux;" and doubles each escape character it passes).
enum class StringKind : std::uint8_t { osc, dcs, apc, pm, sos, passthrough };
inline constexpr StringKind kStringKinds[] = {StringKind::osc, StringKind::dcs, StringKind::apc, StringKind::pm, StringKind::sos, StringKind::passthrough};

// How a string ends: at BEL or at ST (ESC "\"), each written as its introducer writes the escape
// character; at the 8-bit ST as bytes, whatever the introducer; or never.
enum class StringEnding : std::uint8_t { bell, st, eightBitSt, never };
inline constexpr StringEnding kStringEndings[] = {StringEnding::bell, StringEnding::st, StringEnding::eightBitSt, StringEnding::never};

// The escape character a string may open with: itself, the lead byte of the C1 introducer, written in
// each notation (and escaped once more), and as `cat -v` shows it.
inline constexpr std::string_view kStringEscapes[] = {"\x1b",   "\xC2",      R"(\e)",      R"(\E)", R"(\x1b)",   R"(\x1B)",   R"(\u001b)",
                                                      R"(\u001B)", R"(\033)", R"(\u{1b})", "^[",    R"(\x{1B})", R"(\\u001b)", R"(\\e)"};

inline const char* stringKindName(StringKind kind) {
    switch (kind) {
        case StringKind::osc: return "OSC";
        case StringKind::dcs: return "DCS";
        case StringKind::apc: return "APC";
        case StringKind::pm: return "PM";
        case StringKind::sos: return "SOS";
        case StringKind::passthrough: break;
    }
    return "tmux passthrough";
}

inline const char* stringEndingName(StringEnding ending) {
    switch (ending) {
        case StringEnding::bell: return "BEL";
        case StringEnding::st: return "ST";
        case StringEnding::eightBitSt: return "8-bit ST";
        case StringEnding::never: break;
    }
    return "no terminator";
}

// A control string of the kind, opened with `escape` (one of kStringEscapes), ended as `ending` says;
// `detail` picks its text. A string never ended holds only what precedes its text (an OSC's number, a
// DCS's parameters and final byte, "tmux;"): whatever follows it in a line is the line's own text.
inline std::string controlString(StringKind kind, std::string_view escape, StringEnding ending, std::uint8_t detail) {
    const bool c1 = escape == "\xC2";
    const bool raw = c1 || escape == "\x1b";
    struct Text {
        std::string_view header, text;
    };
    static constexpr Text kOscTexts[] = {{"0;", "build 42"}, {"2;", "title"}, {"8;;", "https://h.example/docs"}, {"52;c;", "aGk="}};
    static constexpr Text kDcsTexts[] = {{"1$r", "0m"}, {"+q", "544e"}, {"$q", "m"}};
    Text text;
    char opener = 0, c1Opener = 0;
    switch (kind) {
        case StringKind::osc: text = kOscTexts[detail % std::size(kOscTexts)], opener = ']', c1Opener = '\x9D'; break;
        case StringKind::dcs: text = kDcsTexts[detail % std::size(kDcsTexts)], opener = 'P', c1Opener = '\x90'; break;
        case StringKind::apc: text = {"", "Gf=24"}, opener = '_', c1Opener = '\x9F'; break;
        case StringKind::pm: text = {"", "note"}, opener = '^', c1Opener = '\x9E'; break;
        case StringKind::sos: text = {"", "text"}, opener = 'X', c1Opener = '\x98'; break;
        case StringKind::passthrough: text = {"tmux;", ""}, opener = 'P', c1Opener = '\x90'; break;
    }
    std::string out(escape);
    out += c1 ? c1Opener : opener;
    out += text.header;
    if (ending == StringEnding::never) return out;
    out += text.text;
    // tmux passes a sequence with its escape character written twice, the string's way.
    const std::string passedEscape = c1 ? "\x1b" : std::string(escape);
    if (kind == StringKind::passthrough) out += passedEscape + passedEscape + "[1m";
    switch (ending) {
        case StringEnding::bell:
            if (raw) return out + "\x07";
            return out + (escape == "^[" ? std::string("^G") : writtenBell(escape));
        case StringEnding::st:
            if (raw) return out + "\x1b\\";
            return out + std::string(escape) + (escape.size() > 2 && escape != "^[" ? "\\\\" : "\\");
        case StringEnding::eightBitSt: return out + "\xC2\x9C";
        case StringEnding::never: break;
    }
    return out;
}

// Whether `text` starts with what writes the escape character after a backslash ("e" of "\e"), so that a
// written ST's last backslash before it writes an escape character instead.
inline bool writesEscapeAfterBackslash(std::string_view text) {
    for (const std::string_view name : {"u001b", "u001B", "u{1b}", "u{1B}", "x{1b}", "x{1B}", "x1b", "x1B", "033", "e", "E"}) {
        if (text.starts_with(name)) return true;
    }
    return false;
}

// Whether `sequence` inserted at `at` of `line` stays a sequence of its own: on a character boundary,
// no written escape's backslash beside one of the line's (which would write another escape, or ST), and
// no written ST's last backslash before letters that write the escape character with it ("\\e\\" before
// "eK", which reads as the escape character written twice, as tmux's passthrough passes one).
inline bool insertable(std::string_view line, std::size_t at, std::string_view sequence) {
    if (at > line.size() || sequence.empty()) return false;
    if (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) return false;
    if (sequence.front() == '\\' && at > 0 && line[at - 1] == '\\') return false;
    if (sequence.back() == '\\' && at < line.size() && line[at] == '\\') return false;
    // A final "^" before the line's "[" writes the escape character as `cat -v` shows it.
    if (sequence.back() == '^' && at < line.size() && line[at] == '[') return false;
    return sequence.back() != '\\' || !writesEscapeAfterBackslash(line.substr(at));
}

// Where one of `sequences` starts at `at` of `text`: the longest, or none (0).
inline std::size_t insertedAt(std::string_view text, std::size_t at, const std::vector<std::string>& sequences) {
    std::size_t longest = 0;
    for (const std::string& sequence : sequences) {
        if (sequence.size() > longest && text.substr(at, sequence.size()) == sequence) longest = sequence.size();
    }
    return longest;
}

// `text` with every occurrence of the inserted sequences taken out (the longest where several start).
inline std::string withoutInserted(std::string_view text, const std::vector<std::string>& sequences) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = insertedAt(text, at, sequences);
        if (length == 0) out += text[at++];
        at += length;
    }
    return out;
}

// The line `withSequences` was made from by inserting `sequences`, or none when one of them stands where
// it joins the line's bytes (see insertable): there the text is not that line with a sequence in it.
inline std::optional<std::string> plainLineOf(std::string_view withSequences, const std::vector<std::string>& sequences) {
    const std::string line = withoutInserted(withSequences, sequences);
    std::size_t plainAt = 0;
    for (std::size_t at = 0; at < withSequences.size();) {
        const std::size_t length = insertedAt(withSequences, at, sequences);
        if (length == 0) {
            ++plainAt;
            ++at;
            continue;
        }
        if (!insertable(line, plainAt, withSequences.substr(at, length))) return std::nullopt;
        at += length;
    }
    return line;
}

// --- Pipelines, as the text of the line --------------------------------------------------------------

enum class LinePipeline { plainText, jsonLinesRaw, jsonLinesObject, jsonDocument, scrubText, inlineSummary, scrubFile };
inline constexpr LinePipeline kLinePipelines[] = {LinePipeline::plainText,       LinePipeline::jsonLinesRaw, LinePipeline::jsonLinesObject,
                                                  LinePipeline::jsonDocument,    LinePipeline::scrubText,    LinePipeline::inlineSummary,
                                                  LinePipeline::scrubFile};

inline const char* pipelineName(LinePipeline p) {
    switch (p) {
        case LinePipeline::plainText: return "plain text";
        case LinePipeline::jsonLinesRaw: return "JSON lines, raw line";
        case LinePipeline::jsonLinesObject: return "JSON lines, object";
        case LinePipeline::jsonDocument: return "JSON document";
        case LinePipeline::scrubText: return "scrubText";
        case LinePipeline::inlineSummary: return "scrubInlineSummary";
        case LinePipeline::scrubFile: break;
    }
    return "scrubFile";
}

// The text a line is read as in a JSON pipeline: one member, a string.
inline std::string asJsonMessage(std::string_view line) {
    json::Writer w;
    w.beginObject();
    w.key("msg");
    w.string(line);
    w.endObject();
    return w.take();
}

// The string member `key` of a JSON object; none when the text is not such an object.
inline std::optional<std::string> jsonStringMember(std::string_view text, std::string_view key) {
    try {
        const json::Document doc = json::Document::parse(text);
        if (doc.root().type() != json::Type::object) return std::nullopt;
        for (const json::Member m : doc.root().members()) {
            if (m.key == key && m.value.type() == json::Type::string) return std::string(m.value.getString());
        }
    } catch (const json::DecodingError&) {
    }
    return std::nullopt;
}

// The scrubbed text of one line (no line break, valid UTF-8) in the pipeline; none when the pipeline
// would not read it as one line of text (a JSON line past the longest parsed, a raw line that may be a
// JSON container).
inline std::optional<std::string> scrubbedLineIn(LinePipeline p, const std::string& line,
                                                 const DiagnosticsScrubber::EnvironmentAnchors& anchors) {
    namespace DS = DiagnosticsScrubber;
    constexpr std::size_t kLongestJsonLine = 4096;
    const auto member = [](std::string out, std::string_view key) {
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return jsonStringMember(out, key);
    };
    switch (p) {
        case LinePipeline::plainText: return DS::scrubPlainTextLines(line, anchors, UINT64_MAX).bytes;
        case LinePipeline::jsonLinesRaw:
            if (const std::size_t first = line.find_first_not_of(" \t"); first != std::string::npos && (line[first] == '{' || line[first] == '[')) {
                return std::nullopt;
            }
            return member(DS::scrubJsonLines(line + "\n", anchors, UINT64_MAX).bytes, "raw_scrubbed");
        case LinePipeline::jsonLinesObject: {
            const std::string object = asJsonMessage(line);
            if (object.size() > kLongestJsonLine) return std::nullopt;
            return member(DS::scrubJsonLines(object + "\n", anchors, UINT64_MAX).bytes, "msg");
        }
        case LinePipeline::jsonDocument: return member(DS::scrubJsonDocument(asJsonMessage(line), anchors, UINT64_MAX).bytes, "msg");
        case LinePipeline::scrubText: return DS::scrubText(line, anchors).text;
        case LinePipeline::inlineSummary: return DS::scrubInlineSummary(line, 8192, anchors);
        case LinePipeline::scrubFile: {
            const auto outcome = DS::scrubFile("log.txt", line, DS::ScrubKind::plainText, anchors, std::chrono::hours(1));
            if (!outcome.included()) return std::string("<omitted>");
            return outcome.included()->bytes;
        }
    }
    return std::nullopt;
}

// A string holding a JSON object, written again as the JSON pipelines write one a rule changed (keys
// sorted, "/" escaped), every string in it that holds one written again too; none when the text is not
// such an object. Nothing is scrubbed: what this form lacks of the text, the writing took, not a rule.
inline std::optional<std::string> writtenAgainAsJson(std::string_view text, int depth = 0);

inline void writeAgainAsJson(json::Value value, json::Writer& out, int depth) {
    switch (value.type()) {
        case json::Type::string: {
            const std::optional<std::string> again = writtenAgainAsJson(value.getString(), depth + 1);
            out.string(again ? std::string_view(*again) : value.getString());
            return;
        }
        case json::Type::object:
            out.beginObject();
            for (const json::Member member : value.members()) {
                out.key(member.key);
                writeAgainAsJson(member.value, out, depth + 1);
            }
            out.endObject();
            return;
        case json::Type::array:
            out.beginArray();
            for (const json::Value element : value.elements()) writeAgainAsJson(element, out, depth + 1);
            out.endArray();
            return;
        default: out.value(value);
    }
}

inline std::optional<std::string> writtenAgainAsJson(std::string_view text, int depth) {
    constexpr std::size_t kLongestWalked = 4096;
    constexpr int kDeepest = 64;
    if (text.size() > kLongestWalked || depth > kDeepest || !DiagnosticsScrubberFastScan::mayBeEmbeddedJsonObject(text)) return std::nullopt;
    try {
        const json::Document doc = json::Document::parse(text);
        if (doc.root().type() != json::Type::object) return std::nullopt;
        json::Writer out(DiagnosticsScrubber::kScrubWriterOptions);
        writeAgainAsJson(doc.root(), out, depth);
        return text::withReplacements(out.take());
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

// --- The property ----------------------------------------------------------------------------------

// The bytes around `at`, control bytes as \xNN, for a report.
inline std::string shownAround(std::string_view text, std::size_t at, std::size_t reach = 160) {
    if (at == std::string_view::npos) at = 0;
    const std::size_t from = at > reach ? at - reach : 0;
    std::string out;
    for (const char c : text.substr(from, 2 * reach)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

// A description of what the scrubbed line with the sequences keeps of what the line without them
// loses in the pipeline, or none when it keeps nothing (or the pipeline does not read the lines as
// text). `sequences` are the ones inserted into `line` to make `withSequences`.
inline std::optional<std::string> keptOfWhatThePlainLineLoses(LinePipeline p, const std::string& line, const std::string& withSequences,
                                                              const std::vector<std::string>& sequences,
                                                              const DiagnosticsScrubber::EnvironmentAnchors& anchors) {
    const std::optional<std::string> plain = scrubbedLineIn(p, line, anchors);
    if (!plain) return std::nullopt;
    // The inline summary reads the line with its white space collapsed.
    const std::string read = p == LinePipeline::inlineSummary ? text::collapsingWhiteSpace(line) : line;
    Pieces lost = Pieces::lostBetween(read, *plain);
    // A JSON pipeline writes a string holding an object again when a rule changes any of it; a piece the
    // writing alone drops (a key's "/" it writes as "\/", a member it moves to keep the keys sorted) is
    // no rule's loss.
    if (p == LinePipeline::jsonDocument || p == LinePipeline::jsonLinesObject) {
        if (const std::optional<std::string> again = writtenAgainAsJson(read)) lost = lost.without(Pieces::lostBetween(read, *again));
    }
    if (lost.empty()) return std::nullopt;
    const std::optional<std::string> coloured = scrubbedLineIn(p, withSequences, anchors);
    if (!coloured) return std::nullopt;
    const std::string shown = withoutInserted(*coloured, sequences);
    // A control string's text is scrubbed too, so a sequence may come out changed and stay in what is
    // shown: a piece of its own text there ("https://" of a link) is none of the line's, nor is a piece
    // of a placeholder the scrubber wrote into it ("<redacted-host>" of a link, where the line's text
    // holds "acted-host>"). Pieces are looked for between placeholders.
    const Pieces own = Pieces::of(sequences);
    constexpr std::size_t kLongestPlaceholder = 64;
    std::size_t at = std::string::npos;
    for (std::size_t from = 0, next = 0; from < shown.size() && at == std::string::npos;) {
        const std::size_t placeholder = std::min(shown.find("<redacted", next), shown.size());
        const std::size_t close = shown.find('>', placeholder);
        if (placeholder < shown.size() && (close == std::string::npos || close - placeholder > kLongestPlaceholder)) {
            next = placeholder + 1;  // text that only starts like one
            continue;
        }
        const std::size_t found = lost.findIn(std::string_view(shown).substr(from, placeholder - from), own);
        if (found != std::string::npos) at = from + found;
        from = next = placeholder < shown.size() ? close + 1 : shown.size();
    }
    if (at == std::string::npos) return std::nullopt;
    return std::string(pipelineName(p)) + " keeps \"" + shownAround(shown.substr(at, kPropertyPieceBytes), 0) +
           "\"\n  line:       " + shownAround(line, 0, 400) + "\n  scrubbed:   " + shownAround(*plain, 0, 400) +
           "\n  with:       " + shownAround(withSequences, 0, 400) + "\n  scrubbed:   " + shownAround(*coloured, 0, 400) +
           "\n  shown:      " + shownAround(shown, 0, 400);
}

}  // namespace qel::scrubber_test
