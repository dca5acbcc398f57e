/*
 * Sums up a line of bytes in one pass: a 256-entry table gives each byte a class, which decides
 * whether it raises a flag, continues a token run or ends one, while the letters seen gather in a
 * mask. A slower search for secret stems follows only when a colon or equals sign was seen and the
 * mask holds a stem's letters. Flags and mask come back packed in one 64-bit value. The remaining
 * functions are separate tests of a text, or of a key with its value, and no state is kept between
 * calls.
 */
#include "Diagnostics/ScrubberFastScan.h"

#include <array>
#include <cstring>

#include "Diagnostics/ScrubberVendorTable.h"

namespace qel::DiagnosticsScrubberFastScan {
namespace {

// Byte classes of the scan's single jump.
enum Class : std::uint8_t {
    // Has to stay the zero value: makeClasses starts from a zeroed table, so bytes it does not
    // name land here.
    kOther,     // ends a run
    kHigh,      // >= 0x80: ends a run, non-ASCII
    kPunct,     // . / @ \ : ends a run, sets its flag
    kEquals,    // continues a run
    kUpper,
    kLower,
    kDigit,
    kTokenSign  // + - _ continue a run
};

constexpr std::array<std::uint8_t, 256> makeClasses() {
    std::array<std::uint8_t, 256> c{};
    for (int b = 0x80; b < 256; ++b) c[static_cast<std::size_t>(b)] = kHigh;
    for (char b : std::string_view("./@\\:")) c[static_cast<unsigned char>(b)] = kPunct;
    c['='] = kEquals;
    for (int b = 'A'; b <= 'Z'; ++b) c[static_cast<std::size_t>(b)] = kUpper;
    for (int b = 'a'; b <= 'z'; ++b) c[static_cast<std::size_t>(b)] = kLower;
    for (int b = '0'; b <= '9'; ++b) c[static_cast<std::size_t>(b)] = kDigit;
    c['+'] = kTokenSign;
    c['-'] = kTokenSign;
    c['_'] = kTokenSign;
    return c;
}
constexpr auto kClasses = makeClasses();

constexpr std::uint8_t kRunUpper = 1, kRunLower = 2, kRunDigit = 4, kRunAll = 7;

// The mask is a necessary test only, since it ignores order and repeats.
struct Stem {
    std::uint32_t mask;
    std::string_view bytes;
};

// Bit 0 stands for "a" in either case, so "key" sets bits 10, 4 and 24, and "pass" sets three
// bits, not four. Other bytes add nothing.
constexpr std::uint32_t maskOf(std::string_view bytes) {
    std::uint32_t mask = 0;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 'A' && b <= 'Z') mask |= 1u << (b - 'A');
        if (b >= 'a' && b <= 'z') mask |= 1u << (b - 'a');
    }
    return mask;
}

// The nine secret stems of the key-value feature, in order.
constexpr std::array<Stem, 9> kSecretKvMasks = {{
    {maskOf("key"), "key"},
    {maskOf("secret"), "secret"},
    {maskOf("token"), "token"},
    {maskOf("pass"), "pass"},
    {maskOf("cred"), "cred"},
    {maskOf("session"), "session"},
    {maskOf("cookie"), "cookie"},
    {maskOf("auth"), "auth"},
    {maskOf("database"), "database"},
}};

// The length is tested first, so memcmp never reads past the buffer.
inline bool startsWith(const std::uint8_t* at, std::size_t left, std::string_view lead) {
    return left >= lead.size() && std::memcmp(at, lead.data(), lead.size()) == 0;
}

// Limited to A-Z because setting 0x20 on other bytes would change them too ("[" would become "{").
inline unsigned char lowerByte(unsigned char b) { return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b | 0x20) : b; }

// Folds the text but not the needle, so a needle holding a capital letter never matches.
bool containsLowered(const std::uint8_t* bytes, std::size_t count, std::string_view lowerNeedle) {
    if (lowerNeedle.empty()) return true;
    if (count < lowerNeedle.size()) return false;
    const auto first = static_cast<unsigned char>(lowerNeedle[0]);
    // The size test above keeps this from wrapping below zero. With 5 bytes and a needle of 3 the
    // last start is 2, which reads bytes 2 to 4.
    const std::size_t last = count - lowerNeedle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (lowerByte(bytes[i]) != first) continue;
        std::size_t k = 1;
        while (k < lowerNeedle.size() && lowerByte(bytes[i + k]) == static_cast<unsigned char>(lowerNeedle[k])) ++k;
        if (k == lowerNeedle.size()) return true;
    }
    return false;
}

// Lower-case leads (step 4 of the scan); the byte at `at` is a lower-case letter.
inline std::uint32_t lowerLeadFlags(const std::uint8_t* at, std::size_t left) {
    namespace V = ScrubberVendorTable;
    // A lead is compared only under its own first letter, so one whose first letter changes in the
    // vendor table must move to another case.
    switch (at[0]) {
        case 'e':
            return startsWith(at, left, "eyJ") ? Flag::hasJwtStart : 0;
        case 's':
            return startsWith(at, left, V::kSecretKeyLead) ? Flag::hasIssuerPrefix : 0;
        case 'h':
            return startsWith(at, left, V::kModelHubToken) ? Flag::hasIssuerPrefix : 0;
        case 'n':
            return startsWith(at, left, V::kNotesToken) ? Flag::hasIssuerPrefix : 0;
        case 'g':
            // Four bytes must be left because at[3] is read directly, whatever the lead's length.
            if (left >= 4 && startsWith(at, left, V::kHostingTokenLead) && at[3] == '_') return Flag::hasIssuerPrefix;
            return startsWith(at, left, V::kHostingNameLead) ? Flag::hasIssuerPrefix : 0;
        case 'x':
            return (startsWith(at, left, V::kChatTokenLead) || startsWith(at, left, "xapp")) ? Flag::hasIssuerPrefix : 0;
        default:
            return 0;
    }
}

}  // namespace

// Leads are tested at each letter, not just where a word starts, so "heyJ" raises the flag for
// "eyJ": a flag says a line may hold something, not that it does.
UTF8Features scanBuffer(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t flags = 0;
    std::uint32_t letters = 0;
    std::size_t run = 0;
    std::uint8_t runClasses = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        switch (kClasses[b]) {
            case kPunct:
                switch (b) {
                    case '.': flags |= Flag::hasDot; break;
                    case '/': flags |= Flag::hasSlash; break;
                    case '@': flags |= Flag::hasAt; break;
                    case '\\': flags |= Flag::hasBackslash; break;
                    default:
                        flags |= Flag::hasColon;
                        if (i + 2 < count && bytes[i + 1] == '/' && bytes[i + 2] == '/') flags |= Flag::hasSchemeSeparator;
                        break;
                }
                // The inner breaks leave only the inner switch, so all punctuation arrives here,
                // and the continue skips the run count below.
                run = 0;
                runClasses = 0;
                continue;
            case kOther:
                run = 0;
                runClasses = 0;
                continue;
            case kHigh:
                flags |= Flag::hasNonASCII;
                run = 0;
                runClasses = 0;
                continue;
            case kEquals:
                flags |= Flag::hasEquals;
                break;
            case kUpper:
                letters |= 1u << (b - 'A');
                runClasses |= kRunUpper;
                // Guarantees the four bytes promised to startsWith; a lead longer than four would
                // never match here.
                if (b == 'A' && i + 3 < count) {
                    namespace V = ScrubberVendorTable;
                    const std::uint8_t* at = bytes + i;
                    if (startsWith(at, 4, V::kCloudAccessKeyLongTerm) || startsWith(at, 4, V::kCloudAccessKeyTemporary) ||
                        startsWith(at, 4, V::kCloudApiKey)) {
                        flags |= Flag::hasIssuerPrefix;
                    }
                }
                break;
            case kLower:
                letters |= 1u << (b - 'a');
                runClasses |= kRunLower;
                flags |= lowerLeadFlags(bytes + i, count - i);
                break;
            case kDigit:
                runClasses |= kRunDigit;
                break;
            default:  // + - _
                break;
        }
        ++run;
        // Tested at each byte from the 32nd on, so a class that comes late still counts: 40
        // lower-case letters followed by "A1" raise the flag at the "1".
        if (run >= 32 && runClasses == kRunAll) flags |= Flag::hasMixedTokenRun;
    }
    if ((flags & (Flag::hasColon | Flag::hasEquals)) != 0) {
        for (const Stem& stem : kSecretKvMasks) {
            // The mask covers the whole line, so "yes, ok:" passes it for "key" and the search
            // then rejects it. The stem need not stand next to the separator.
            if ((letters & stem.mask) == stem.mask && containsLowered(bytes, count, stem.bytes)) {
                flags |= Flag::hasSecretKeyValue;
                break;
            }
        }
    }
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined.
    return UTF8Features{(static_cast<std::uint64_t>(letters) << 32) | flags};
}

// An empty view may hold a null pointer; with a count of 0 no byte is read.
UTF8Features scanUTF8(std::string_view text) {
    return scanBuffer(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Gives the same bits as the upper half of a scan's value, so the two can be compared directly.
std::uint32_t asciiLetterMask(std::string_view bytes) { return maskOf(bytes); }

bool containsASCII(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    if (text.size() < needle.size()) return false;
    return text.find(needle) != std::string_view::npos;
}

bool containsCaseInsensitiveASCII(std::string_view text, std::string_view lowerNeedle) {
    return containsLowered(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), lowerNeedle);
}

// Looks at the outer braces only and parses nothing, so "{]}" passes.
bool mayBeEmbeddedJsonObject(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t first = 0;
    while (first < text.size() && blank(text[first])) ++first;
    if (first >= text.size() || text[first] != '{') return false;
    std::size_t end = text.size();
    while (end > first + 1 && blank(text[end - 1])) --end;
    // A lone "{" fails, because the trim stops just after the opening brace and one brace cannot
    // serve as both ends.
    return end > first + 1 && text[end - 1] == '}';
}

// Keys and levels match by exact case ("INFO" is refused), and a key not named here is refused
// whatever its value.
bool isSafeStructuralLeaf(std::string_view key, std::string_view value) {
    // True for an empty value, so the branches that use it check the length first.
    const auto all = [&](auto allowed) {
        for (char c : value) {
            if (!allowed(static_cast<unsigned char>(c))) return false;
        }
        return true;
    };
    const auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    if (key == "level") {
        static constexpr std::array<std::string_view, 7> kLevels = {"debug", "info", "warn", "error", "fault", "trace", "fatal"};
        for (std::string_view level : kLevels) {
            if (value == level) return true;
        }
        return false;
    }
    if (key == "ts") {
        // A check of shape, not of a real time: "12::::::::" passes.
        if (value.size() < 10 || value.size() > 36) return false;
        if (!digit(static_cast<unsigned char>(value[0])) || !digit(static_cast<unsigned char>(value[1]))) return false;
        return all([&](unsigned char c) {
            return digit(c) || c == ' ' || c == '+' || c == '-' || c == '.' || c == ':' || c == 'T' || c == 'Z';
        });
    }
    if (key == "schemaVersion") {
        if (value.empty() || value.size() > 8) return false;
        return all([&](unsigned char c) { return digit(c) || c == '.'; });
    }
    if (key == "SUPublicEDKey") {
        if (value.size() < 16 || value.size() > 88) return false;
        return all([&](unsigned char c) {
            return digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+' || c == '/' || c == '=';
        });
    }
    return false;
}

}  // namespace qel::DiagnosticsScrubberFastScan
