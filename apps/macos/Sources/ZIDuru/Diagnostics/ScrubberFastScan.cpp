#include "Diagnostics/ScrubberFastScan.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Diagnostics/ScrubberVendorTable.h"

namespace qel::DiagnosticsScrubberFastScan {
namespace {

// One table entry per byte: its feature flags (low word), its letter bit (high word), and marks for
// the bytes that need a look at their neighbours (token leads, "://") and for the run classes.
constexpr std::uint64_t kSpecial = 1u << 16;
constexpr std::uint64_t kUpperSeen = 1u << 17;
constexpr std::uint64_t kLowerSeen = 1u << 18;
constexpr std::uint64_t kDigitSeen = 1u << 19;

constexpr std::array<std::uint64_t, 256> makeTable() {
    std::array<std::uint64_t, 256> t{};
    for (int b = 0x80; b < 256; ++b) t[static_cast<std::size_t>(b)] = Flag::hasNonASCII;
    t['.'] = Flag::hasDot;
    t['/'] = Flag::hasSlash;
    t['@'] = Flag::hasAt;
    t['\\'] = Flag::hasBackslash;
    t[':'] = Flag::hasColon | kSpecial;
    t['='] = Flag::hasEquals;
    for (int b = 'A'; b <= 'Z'; ++b) t[static_cast<std::size_t>(b)] = (std::uint64_t{1} << (32 + b - 'A')) | kUpperSeen;
    for (int b = 'a'; b <= 'z'; ++b) t[static_cast<std::size_t>(b)] = (std::uint64_t{1} << (32 + b - 'a')) | kLowerSeen;
    for (int b = '0'; b <= '9'; ++b) t[static_cast<std::size_t>(b)] = kDigitSeen;
    for (char b : std::string_view("-_JAxg")) t[static_cast<unsigned char>(b)] |= kSpecial;
    return t;
}
constexpr auto kTable = makeTable();

inline bool isTokenByte(std::uint8_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '+' || b == '-' || b == '_' ||
           b == '=';
}

struct Stem {
    std::uint32_t mask;
    std::string_view bytes;
};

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

inline bool startsWith(const std::uint8_t* at, std::size_t left, std::string_view lead) {
    return left >= lead.size() && std::memcmp(at, lead.data(), lead.size()) == 0;
}

inline unsigned char lowerByte(unsigned char b) { return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b | 0x20) : b; }

bool containsLowered(const std::uint8_t* bytes, std::size_t count, std::string_view lowerNeedle) {
    if (lowerNeedle.empty()) return true;
    if (count < lowerNeedle.size()) return false;
    const auto first = static_cast<unsigned char>(lowerNeedle[0]);
    const std::size_t last = count - lowerNeedle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (lowerByte(bytes[i]) != first) continue;
        std::size_t k = 1;
        while (k < lowerNeedle.size() && lowerByte(bytes[i + k]) == static_cast<unsigned char>(lowerNeedle[k])) ++k;
        if (k == lowerNeedle.size()) return true;
    }
    return false;
}

inline bool precededBy(const std::uint8_t* bytes, std::size_t i, std::string_view lead) {
    return i >= lead.size() && std::memcmp(bytes + i - lead.size(), lead.data(), lead.size()) == 0;
}

// Flags found around a marked byte: each token lead is recognised at its rarest byte.
std::uint32_t specialFlags(const std::uint8_t* bytes, std::size_t count, std::size_t i) {
    namespace V = ScrubberVendorTable;
    const std::uint8_t* at = bytes + i;
    const std::size_t left = count - i;
    switch (bytes[i]) {
        case ':':
            return (left >= 3 && at[1] == '/' && at[2] == '/') ? Flag::hasSchemeSeparator : 0;
        case 'J':
            return precededBy(bytes, i, "ey") ? Flag::hasJwtStart : 0;
        case '-':  // "sk-"
            return precededBy(bytes, i, V::kSecretKeyLead.substr(0, 2)) ? Flag::hasIssuerPrefix : 0;
        case '_':  // "hf_", "ntn_", "gh?_"
            if (precededBy(bytes, i, V::kModelHubToken.substr(0, 2)) || precededBy(bytes, i, V::kNotesToken.substr(0, 3)) ||
                (i >= 3 && bytes[i - 3] == 'g' && bytes[i - 2] == 'h')) {
                return Flag::hasIssuerPrefix;
            }
            return 0;
        case 'x':
            return (startsWith(at, left, V::kChatTokenLead) || startsWith(at, left, "xapp")) ? Flag::hasIssuerPrefix : 0;
        case 'g':
            return startsWith(at, left, V::kHostingNameLead) ? Flag::hasIssuerPrefix : 0;
        case 'A':
            return (left >= 4 && (startsWith(at, 4, V::kCloudAccessKeyLongTerm) || startsWith(at, 4, V::kCloudAccessKeyTemporary) ||
                                  startsWith(at, 4, V::kCloudApiKey)))
                       ? Flag::hasIssuerPrefix
                       : 0;
        default:
            return 0;
    }
}

}  // namespace

bool hasMixedTokenRun(const std::uint8_t* bytes, std::size_t count) {
    if (count < 32) return false;
    std::size_t p = 15;
    while (p + 16 < count) {
        if (!isTokenByte(bytes[p]) || !isTokenByte(bytes[p + 16])) {
            p += 16;
            continue;
        }
        std::size_t start = p;
        while (start > 0 && isTokenByte(bytes[start - 1])) --start;
        std::size_t end = p + 1;
        while (end < count && isTokenByte(bytes[end])) ++end;
        if (end - start >= 32) {
            bool upper = false, lower = false, digit = false;
            for (std::size_t i = start; i < end; ++i) {
                const std::uint8_t b = bytes[i];
                upper |= (b >= 'A' && b <= 'Z');
                lower |= (b >= 'a' && b <= 'z');
                digit |= (b >= '0' && b <= '9');
            }
            if (upper && lower && digit) return true;
        }
        // The next sample position (15 modulo 16) after the run, or the next one when the run ended early.
        p = std::max(end | 15, p + 16);
    }
    return false;
}

bool containsAnyStemIgnoringCase(const std::uint8_t* bytes, std::size_t count, const std::string_view* stems,
                                 std::size_t stemCount) {
    const auto matchesAt = [&](std::size_t i, std::string_view stem) {
        if (count - i < stem.size()) return false;
        for (std::size_t k = 0; k < stem.size(); ++k) {
            if (lowerByte(bytes[i + k]) != static_cast<unsigned char>(stem[k])) return false;
        }
        return true;
    };
    std::size_t i = 0;
    bool pairs = true;
    for (std::size_t s = 0; s < stemCount; ++s) pairs = pairs && stems[s].size() >= 2;
#if defined(__SSE2__)
    // Two-byte filter, 16 positions at a time: a byte ORed with 0x20 equals a lower-case letter exactly
    // when it is that letter in either case.
    const __m128i caseBit = _mm_set1_epi8(0x20);
    for (; pairs && i + 17 <= count; i += 16) {
        const __m128i first = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)), caseBit);
        const __m128i second = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1)), caseBit);
        for (std::size_t s = 0; s < stemCount; ++s) {
            const std::string_view stem = stems[s];
            const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8(static_cast<char>(stem[0] | 0x20))),
                                              _mm_cmpeq_epi8(second, _mm_set1_epi8(static_cast<char>(stem[1] | 0x20))));
            auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
            while (mask != 0) {
                if (matchesAt(i + static_cast<std::size_t>(__builtin_ctz(mask)), stem)) return true;
                mask &= mask - 1;
            }
        }
    }
#endif
    for (; i < count; ++i) {
        for (std::size_t s = 0; s < stemCount; ++s) {
            if (matchesAt(i, stems[s])) return true;
        }
    }
    return false;
}

UTF8Features scanBuffer(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t acc = 0;
    std::uint32_t leads = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const std::uint64_t e = kTable[bytes[i]] | kTable[bytes[i + 1]] | kTable[bytes[i + 2]] | kTable[bytes[i + 3]] |
                                kTable[bytes[i + 4]] | kTable[bytes[i + 5]] | kTable[bytes[i + 6]] | kTable[bytes[i + 7]];
        acc |= e;
        if ((e & kSpecial) != 0) {
            for (std::size_t k = i; k < i + 8; ++k) {
                if ((kTable[bytes[k]] & kSpecial) != 0) leads |= specialFlags(bytes, count, k);
            }
        }
    }
    for (; i < count; ++i) {
        acc |= kTable[bytes[i]];
        if ((kTable[bytes[i]] & kSpecial) != 0) leads |= specialFlags(bytes, count, i);
    }
    std::uint32_t flags = static_cast<std::uint32_t>(acc & 0xFFFFu) | leads;
    const auto letters = static_cast<std::uint32_t>(acc >> 32);
    constexpr std::uint64_t kAllClasses = kUpperSeen | kLowerSeen | kDigitSeen;
    if ((acc & kAllClasses) == kAllClasses && hasMixedTokenRun(bytes, count)) flags |= Flag::hasMixedTokenRun;
    if ((flags & (Flag::hasColon | Flag::hasEquals)) != 0) {
        std::array<std::string_view, 9> present{};
        std::size_t n = 0;
        for (const Stem& stem : kSecretKvMasks) {
            if ((letters & stem.mask) == stem.mask) present[n++] = stem.bytes;
        }
        if (n > 0 && containsAnyStemIgnoringCase(bytes, count, present.data(), n)) flags |= Flag::hasSecretKeyValue;
    }
    return UTF8Features{(static_cast<std::uint64_t>(letters) << 32) | flags};
}

UTF8Features scanUTF8(std::string_view text) {
    return scanBuffer(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::uint32_t asciiLetterMask(std::string_view bytes) { return maskOf(bytes); }

bool containsASCII(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    if (text.size() < needle.size()) return false;
    return text.find(needle) != std::string_view::npos;
}

bool containsCaseInsensitiveASCII(std::string_view text, std::string_view lowerNeedle) {
    return containsLowered(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), lowerNeedle);
}

bool mayBeEmbeddedJsonObject(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t first = 0;
    while (first < text.size() && blank(text[first])) ++first;
    if (first >= text.size() || text[first] != '{') return false;
    std::size_t end = text.size();
    while (end > first + 1 && blank(text[end - 1])) --end;
    return end > first + 1 && text[end - 1] == '}';
}

bool isSafeStructuralLeaf(std::string_view key, std::string_view value) {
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
