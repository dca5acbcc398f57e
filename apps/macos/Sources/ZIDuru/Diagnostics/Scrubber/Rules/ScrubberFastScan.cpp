#include "Diagnostics/Scrubber/Rules/ScrubberFastScan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QEL_SCAN_AVX2 1
#include <immintrin.h>
#endif

#include "Diagnostics/Scrubber/Rules/ScrubberVendorTable.h"

namespace qel::DiagnosticsScrubberFastScan {
namespace {

// One table entry per byte: its feature flags (low word), its letter bit (high word), and marks for
// the bytes that need a look at their neighbours (token leads, "://") and for the run classes.
constexpr std::uint64_t kSpecial = 1u << 16;
constexpr std::uint64_t kUpperSeen = 1u << 17;
constexpr std::uint64_t kLowerSeen = 1u << 18;
constexpr std::uint64_t kDigitSeen = 1u << 19;

namespace V = ScrubberVendorTable;

// How rarely a byte occurs in text, lower for rarer ("-" and "_", then capitals, then lower-case
// letters by their frequency in English); a lead is looked for at its rarest byte.
constexpr int rarity(char c) {
    if (c == '-' || c == '_') return 0;
    if (c >= 'A' && c <= 'Z') return 1;
    // "g" late: it already marks a lead of its own, so "glpa" is looked for there too.
    constexpr std::string_view kByFrequency = "etaoinshrdlcumwfypbvgkjxqz";
    const std::size_t at = kByFrequency.find(c);
    return at == std::string_view::npos ? 100 : 2 + static_cast<int>(kByFrequency.size() - at);
}

constexpr auto kLeadAnchors = [] {
    std::array<std::size_t, V::kScanLeads.size()> anchors{};
    for (std::size_t i = 0; i < V::kScanLeads.size(); ++i) {
        const std::string_view lead = V::kScanLeads[i];
        for (std::size_t k = 1; k < lead.size(); ++k) {
            if (rarity(lead[k]) < rarity(lead[anchors[i]])) anchors[i] = k;
        }
    }
    return anchors;
}();

// The leads looked for at each byte value, one bit per lead.
constexpr auto kLeadsByAnchor = [] {
    static_assert(V::kScanLeads.size() <= 32);
    std::array<std::uint32_t, 256> leads{};
    for (std::size_t i = 0; i < V::kScanLeads.size(); ++i) {
        leads[static_cast<unsigned char>(V::kScanLeads[i][kLeadAnchors[i]])] |= std::uint32_t{1} << i;
    }
    return leads;
}();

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
    t['J'] |= kSpecial;
    for (std::size_t b = 0; b < 256; ++b) t[b] |= kLeadsByAnchor[b] != 0 ? kSpecial : 0;
    return t;
}
constexpr auto kTable = makeTable();

static_assert([] {
    for (std::string_view lead : V::kScanLeads) {
        if (lead.empty() || lead.size() > 4) return false;
    }
    return true;
}(), "the vector pass compares at most four bytes of a lead");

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

// The secret stems of the key-value feature with their letter masks, in order.
constexpr auto kSecretKvMasks = [] {
    std::array<Stem, kSecretStems.size()> stems{};
    for (std::size_t i = 0; i < kSecretStems.size(); ++i) stems[i] = {maskOf(kSecretStems[i]), kSecretStems[i]};
    return stems;
}();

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

// The lead (with "?" for any byte) at `start`.
bool leadAt(const std::uint8_t* bytes, std::size_t count, std::size_t start, std::string_view lead) {
    if (count - start < lead.size()) return false;
    for (std::size_t k = 0; k < lead.size(); ++k) {
        if (lead[k] != '?' && bytes[start + k] != static_cast<unsigned char>(lead[k])) return false;
    }
    return true;
}

// Whether the bytes hold an upper-case letter, a lower-case letter and a digit.
bool holdsEveryClass(const std::uint8_t* bytes, std::size_t count) {
    bool upper = false, lower = false, digit = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        upper |= (b >= 'A' && b <= 'Z');
        lower |= (b >= 'a' && b <= 'z');
        digit |= (b >= '0' && b <= '9');
    }
    return upper && lower && digit;
}

// Flags found around a marked byte: "://", "eyJ", and each token lead at its rarest byte.
std::uint32_t specialFlags(const std::uint8_t* bytes, std::size_t count, std::size_t i) {
    if (bytes[i] == ':') return (count - i >= 3 && bytes[i + 1] == '/' && bytes[i + 2] == '/') ? Flag::hasSchemeSeparator : 0;
    if (bytes[i] == 'J') return (i >= 2 && bytes[i - 2] == 'e' && bytes[i - 1] == 'y') ? Flag::hasJwtStart : 0;
    for (std::uint32_t leads = kLeadsByAnchor[bytes[i]]; leads != 0; leads &= leads - 1) {
        const auto k = static_cast<std::size_t>(__builtin_ctz(leads));
        const std::size_t anchor = kLeadAnchors[k];
        if (i >= anchor && leadAt(bytes, count, i - anchor, V::kScanLeads[k])) return Flag::hasIssuerPrefix;
    }
    return 0;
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
        if (end - start >= 32 && holdsEveryClass(bytes + start, end - start)) return true;
        // The next sample position (15 modulo 16) after the run, or the next one when the run ended early.
        p = std::max(end | 15, p + 16);
    }
    return false;
}

bool hasBase64Run(const std::uint8_t* bytes, std::size_t count) {
    std::size_t run = 0;
    bool mark = false, upper = false, lower = false;
    for (std::size_t i = 0; i <= count; ++i) {
        const std::uint8_t c = i < count ? bytes[i] : 0;
        const bool up = c >= 'A' && c <= 'Z', low = c >= 'a' && c <= 'z';
        if (up || low || (c >= '0' && c <= '9') || c == '/' || c == '+') {
            ++run;
            mark |= c == '/' || c == '+';
            upper |= up;
            lower |= low;
            continue;
        }
        if (run >= 32 && mark && upper && lower) return true;
        run = 0;
        mark = upper = lower = false;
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

namespace {

// One byte at a time, with a table.
UTF8Features scanBytes(const std::uint8_t* bytes, std::size_t count) {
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
        std::array<std::string_view, kSecretStems.size()> present{};
        std::size_t n = 0;
        for (const Stem& stem : kSecretKvMasks) {
            if ((letters & stem.mask) == stem.mask) present[n++] = stem.bytes;
        }
        if (n > 0 && containsAnyStemIgnoringCase(bytes, count, present.data(), n)) flags |= Flag::hasSecretKeyValue;
    }
    return UTF8Features{(static_cast<std::uint64_t>(letters) << 32) | flags};
}

#if defined(QEL_SCAN_AVX2)
// The same classification 32 bytes at a time. Token leads and stems are matched whole with shifted
// loads, so no byte needs a look at its neighbours; the letter mask is gathered as four groups of
// eight letters, a letter's bit picked with a byte shuffle.
#define QEL_SET(c) _mm256_set1_epi8(static_cast<char>(c))
#define QEL_EQ(v, c) _mm256_cmpeq_epi8((v), QEL_SET(c))
#define QEL_AND(a, b) _mm256_and_si256((a), (b))
#define QEL_OR(a, b) _mm256_or_si256((a), (b))
#define QEL_MASK(v) static_cast<std::uint32_t>(_mm256_movemask_epi8(v))

bool stemAt(const std::uint8_t* bytes, std::size_t count, std::size_t i) {
    for (std::string_view stem : kSecretStems) {
        if (count - i < stem.size()) continue;
        std::size_t k = 0;
        while (k < stem.size() && lowerByte(bytes[i + k]) == static_cast<unsigned char>(stem[k])) ++k;
        if (k == stem.size()) return true;
    }
    return false;
}

// The OR of the four bytes at each position of the 32-bit lanes of `v`, as one 32-bit word.
__attribute__((target("avx2"))) std::uint32_t orLanes32(__m256i v) {
    __m128i half = _mm_or_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    half = _mm_or_si128(half, _mm_unpackhi_epi64(half, half));
    half = _mm_or_si128(half, _mm_srli_epi64(half, 32));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(half));
}

// Four byte accumulators interleaved so that one reduction gives each one's OR as a byte: the
// first in bits 0-7, the second in 8-15, and so on.
__attribute__((target("avx2"))) std::uint32_t orBytes4(__m256i a, __m256i b, __m256i c, __m256i d) {
    const __m256i ab = _mm256_or_si256(_mm256_unpacklo_epi8(a, b), _mm256_unpackhi_epi8(a, b));
    const __m256i cd = _mm256_or_si256(_mm256_unpacklo_epi8(c, d), _mm256_unpackhi_epi8(c, d));
    return orLanes32(_mm256_or_si256(_mm256_unpacklo_epi16(ab, cd), _mm256_unpackhi_epi16(ab, cd)));
}

// The running state of the vector pass.
struct VectorState {
    __m256i punct, high, leads, g0, g1, g2, g3;
    std::uint32_t run = 0;
    bool longRun = false;
    bool stem = false;
};

// Punctuation classes by nibble tables: a byte's class bits are lowTable[low nibble] & highTable[high nibble].
constexpr std::uint8_t kDotBit = 0x01, kSlashBit = 0x02, kAtBit = 0x04, kBackslashBit = 0x08, kColonBit = 0x10,
                       kEqualsBit = 0x20, kHyphenPlusBit = 0x40, kUnderscoreBit = 0x80;
constexpr std::uint8_t kTokenPunctBits = kEqualsBit | kHyphenPlusBit | kUnderscoreBit;
constexpr std::uint8_t kLeadScheme = 0x01, kLeadJwt = 0x02, kLeadIssuer = 0x04;

// Lead I of the vendor table at each of the 32 positions: its bytes compared with the loads shifted by
// 0 to 3 ("?" compares nothing). Unrolled at compile time, so equal comparisons are shared.
// The four loads of a block: the 32 bytes from the block's start shifted by 0 to 3.
struct Shifted {
    __m256i x0, x1, x2, x3;
    template <std::size_t K>
    __attribute__((target("avx2"), always_inline)) __m256i at() const {
        if constexpr (K == 0) return x0;
        else if constexpr (K == 1) return x1;
        else if constexpr (K == 2) return x2;
        else return x3;
    }
};

template <std::size_t I, std::size_t K = 0>
__attribute__((target("avx2"), always_inline)) inline __m256i leadBytes(const Shifted& shifted, __m256i match) {
    constexpr std::string_view lead = V::kScanLeads[I];
    if constexpr (K == lead.size()) {
        return match;
    } else if constexpr (lead[K] == '?') {
        return leadBytes<I, K + 1>(shifted, match);
    } else {
        return leadBytes<I, K + 1>(shifted, QEL_AND(match, QEL_EQ(shifted.template at<K>(), lead[K])));
    }
}

// The first three letters of any secret stem, on loads already lowered.
template <std::size_t... I>
__attribute__((target("avx2"), always_inline)) inline __m256i anyStemStart(const Shifted& lowered, std::index_sequence<I...>) {
    static_assert(((kSecretStems[I].size() >= 3) && ...));
    __m256i any = _mm256_setzero_si256();
    ((any = QEL_OR(any, QEL_AND(QEL_AND(QEL_EQ(lowered.x0, kSecretStems[I][0]), QEL_EQ(lowered.x1, kSecretStems[I][1])),
                                QEL_EQ(lowered.x2, kSecretStems[I][2])))),
     ...);
    return any;
}

template <std::size_t... I>
__attribute__((target("avx2"), always_inline)) inline __m256i anyLead(const Shifted& shifted, std::index_sequence<I...>) {
    __m256i any = _mm256_setzero_si256();
    ((any = QEL_OR(any, leadBytes<I>(shifted, QEL_SET(0xFF)))), ...);
    return any;
}

// One block: the 32 positions from `at`, which is `offset` bytes into the line; `at` must be readable
// for 35 bytes.
__attribute__((target("avx2"), always_inline)) inline void scanBlock(VectorState& a, const std::uint8_t* at,
                                                                     const std::uint8_t* bytes, std::size_t count,
                                                                     std::size_t offset) {
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i x2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
    const __m256i x3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 3));
    const __m256i lowTable = _mm256_setr_epi8(static_cast<char>(kAtBit), 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<char>(kColonBit),
                                              static_cast<char>(kHyphenPlusBit), static_cast<char>(kBackslashBit),
                                              static_cast<char>(kEqualsBit | kHyphenPlusBit), static_cast<char>(kDotBit),
                                              static_cast<char>(kSlashBit | kUnderscoreBit), static_cast<char>(kAtBit), 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, static_cast<char>(kColonBit), static_cast<char>(kHyphenPlusBit),
                                              static_cast<char>(kBackslashBit), static_cast<char>(kEqualsBit | kHyphenPlusBit),
                                              static_cast<char>(kDotBit), static_cast<char>(kSlashBit | kUnderscoreBit));
    const __m256i highTable = _mm256_setr_epi8(
        0, 0, static_cast<char>(kDotBit | kSlashBit | kHyphenPlusBit), static_cast<char>(kColonBit | kEqualsBit),
        static_cast<char>(kAtBit), static_cast<char>(kBackslashBit | kUnderscoreBit), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        static_cast<char>(kDotBit | kSlashBit | kHyphenPlusBit), static_cast<char>(kColonBit | kEqualsBit),
        static_cast<char>(kAtBit), static_cast<char>(kBackslashBit | kUnderscoreBit), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = QEL_SET(0x0F);
    const __m256i punct = QEL_AND(_mm256_shuffle_epi8(lowTable, QEL_AND(x0, nibble)),
                                  _mm256_shuffle_epi8(highTable, QEL_AND(_mm256_srli_epi16(x0, 4), nibble)));
    a.punct = QEL_OR(a.punct, punct);
    a.high = QEL_OR(a.high, x0);

    // Letters: a byte ORed with 0x20 minus 'a' is below 26 exactly for a letter of either case.
    const __m256i l0 = QEL_OR(x0, QEL_SET(0x20));
    const __m256i index = _mm256_sub_epi8(l0, QEL_SET('a'));
    const __m256i isLetter = _mm256_cmpeq_epi8(_mm256_min_epu8(index, QEL_SET(25)), index);
    const __m256i digitIndex = _mm256_sub_epi8(x0, QEL_SET('0'));
    const __m256i isDigit = _mm256_cmpeq_epi8(_mm256_min_epu8(digitIndex, QEL_SET(9)), digitIndex);
    const __m256i bitOf = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64,
                                           -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i bit = QEL_AND(_mm256_shuffle_epi8(bitOf, QEL_AND(index, QEL_SET(7))), isLetter);
    const __m256i group = QEL_AND(_mm256_srli_epi16(index, 3), QEL_SET(0x1F));
    a.g0 = QEL_OR(a.g0, QEL_AND(bit, _mm256_cmpeq_epi8(group, _mm256_setzero_si256())));
    a.g1 = QEL_OR(a.g1, QEL_AND(bit, QEL_EQ(group, 1)));
    a.g2 = QEL_OR(a.g2, QEL_AND(bit, QEL_EQ(group, 2)));
    a.g3 = QEL_OR(a.g3, QEL_AND(bit, QEL_EQ(group, 3)));

    // Runs of token bytes (letters, digits, "+", "-", "_", "="), counted across blocks.
    const __m256i isTokenPunct = _mm256_xor_si256(_mm256_cmpeq_epi8(QEL_AND(punct, QEL_SET(kTokenPunctBits)), _mm256_setzero_si256()),
                                                  QEL_SET(0xFF));
    const __m256i token = QEL_OR(QEL_OR(isLetter, isDigit), isTokenPunct);
    const std::uint32_t tokenMask = QEL_MASK(token);
    if (tokenMask == 0xFFFFFFFFu) {
        a.run += 32;
    } else {
        if (a.run + static_cast<std::uint32_t>(__builtin_ctz(~tokenMask)) >= 32) a.longRun = true;
        a.run = static_cast<std::uint32_t>(__builtin_clz(~tokenMask));
    }

    // Token leads, each matched whole where it starts.
    const __m256i scheme = QEL_AND(QEL_EQ(x0, ':'), QEL_AND(QEL_EQ(x1, '/'), QEL_EQ(x2, '/')));
    const __m256i jwt = QEL_AND(QEL_EQ(x0, 'e'), QEL_AND(QEL_EQ(x1, 'y'), QEL_EQ(x2, 'J')));
    const __m256i lead = anyLead(Shifted{x0, x1, x2, x3}, std::make_index_sequence<V::kScanLeads.size()>{});
    a.leads = QEL_OR(a.leads, QEL_OR(QEL_AND(scheme, QEL_SET(kLeadScheme)),
                                     QEL_OR(QEL_AND(jwt, QEL_SET(kLeadJwt)), QEL_AND(lead, QEL_SET(kLeadIssuer)))));

    // Secret stems by their first three letters in either case, then checked whole.
    if (!a.stem) {
        const __m256i l1 = QEL_OR(x1, QEL_SET(0x20));
        const __m256i l2 = QEL_OR(x2, QEL_SET(0x20));
        const __m256i s3 = anyStemStart(Shifted{l0, l1, l2, l2}, std::make_index_sequence<kSecretStems.size()>{});
        for (std::uint32_t m = QEL_MASK(s3); m != 0 && !a.stem; m &= m - 1) {
            a.stem = stemAt(bytes, count, offset + static_cast<std::size_t>(__builtin_ctz(m)));
        }
    }
}

__attribute__((target("avx2"))) UTF8Features scanAvx2(const std::uint8_t* bytes, std::size_t count) {
    VectorState a;
    const __m256i zero = _mm256_setzero_si256();
    a.punct = a.high = a.leads = a.g0 = a.g1 = a.g2 = a.g3 = zero;
    // Blocks that can read 35 bytes in place; the last bytes (fewer than 35) are read from a zeroed
    // copy: a 0 byte is no letter, digit, token byte or lead. One loop, so the block is inlined once.
    // The line has at least 64 bytes, so the copy is two fixed 32-byte moves: the last 32 bytes of
    // the line end where the copy's zeros begin, and the first 32 of the rest when it is longer.
    const std::size_t inPlace = (count - 35) / 32 * 32 + 32;
    const std::size_t rest = count - inPlace;  // 3 to 34
    alignas(32) std::uint8_t copy[32 + 96] = {};
    std::uint8_t* tail = copy + 32;
    std::memcpy(tail + rest - 32, bytes + count - 32, 32);
    if (rest > 32) std::memcpy(tail, bytes + inPlace, 32);
    for (std::size_t i = 0; i < count; i += 32) scanBlock(a, i < inPlace ? bytes + i : tail + (i - inPlace), bytes, count, i);
    const __m256i g0 = a.g0, g1 = a.g1, g2 = a.g2, g3 = a.g3;
    const bool longRun = a.longRun || a.run >= 32;
    const bool stem = a.stem;
    const std::uint32_t marks = orBytes4(a.punct, a.leads, _mm256_setzero_si256(), _mm256_setzero_si256());
    const std::uint32_t punct = marks & 0xFF;
    const std::uint32_t leadBits = (marks >> 8) & 0xFF;
    std::uint32_t flags = 0;
    if ((punct & kDotBit) != 0) flags |= Flag::hasDot;
    if ((punct & kSlashBit) != 0) flags |= Flag::hasSlash;
    if ((punct & kAtBit) != 0) flags |= Flag::hasAt;
    if ((punct & kBackslashBit) != 0) flags |= Flag::hasBackslash;
    if ((punct & kColonBit) != 0) flags |= Flag::hasColon;
    if ((punct & kEqualsBit) != 0) flags |= Flag::hasEquals;
    if (QEL_MASK(a.high) != 0) flags |= Flag::hasNonASCII;
    if ((leadBits & kLeadScheme) != 0) flags |= Flag::hasSchemeSeparator;
    if ((leadBits & kLeadJwt) != 0) flags |= Flag::hasJwtStart;
    if ((leadBits & kLeadIssuer) != 0) flags |= Flag::hasIssuerPrefix;
    const std::uint32_t letters = orBytes4(g0, g1, g2, g3) & 0x03FFFFFFu;
    // The run test itself asks for an upper-case letter, a lower-case letter and a digit in the run.
    if (longRun && hasMixedTokenRun(bytes, count)) flags |= Flag::hasMixedTokenRun;
    if ((flags & (Flag::hasColon | Flag::hasEquals)) != 0 && stem) flags |= Flag::hasSecretKeyValue;
    return UTF8Features{(static_cast<std::uint64_t>(letters) << 32) | flags};
}

#undef QEL_SET
#undef QEL_EQ
#undef QEL_AND
#undef QEL_OR
#undef QEL_MASK

bool hasAvx2() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}
#endif

// Lines shorter than this are scanned byte by byte (the vector pass copies its last bytes with
// 32-byte moves inside the line).
constexpr std::size_t kVectorMinBytes = 64;

}  // namespace

UTF8Features scanBufferScalar(const std::uint8_t* bytes, std::size_t count) { return scanBytes(bytes, count); }

UTF8Features scanBuffer(const std::uint8_t* bytes, std::size_t count) {
#if defined(QEL_SCAN_AVX2)
    if (count >= kVectorMinBytes && hasAvx2()) return scanAvx2(bytes, count);
#endif
    return scanBytes(bytes, count);
}

UTF8Features scanUTF8(std::string_view text) {
    return scanBuffer(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

namespace {

// Whether the text holds a run of at least 32 token bytes with an upper-case letter, a lower-case
// letter and a digit, as hasMixedTokenRun tells, found by the runs' lengths sixteen bytes at a time: a
// run is measured only when it reaches 32 bytes.
bool mixedTokenRunByLengths(const std::uint8_t* bytes, std::size_t count) {
    std::size_t run = 0;  // token bytes up to the block being read
    std::size_t i = 0;
    const auto endRun = [&](std::size_t end) { return run >= 32 && holdsEveryClass(bytes + end - run, run); };
#if defined(__SSE2__)
    const __m128i caseBit = _mm_set1_epi8(0x20);
    for (; i + 16 <= count; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i letterIndex = _mm_sub_epi8(_mm_or_si128(x, caseBit), _mm_set1_epi8('a'));
        const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(letterIndex, _mm_set1_epi8(25)), letterIndex);
        const __m128i digitIndex = _mm_sub_epi8(x, _mm_set1_epi8('0'));
        const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(digitIndex, _mm_set1_epi8(9)), digitIndex);
        const __m128i punct = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('+')), _mm_cmpeq_epi8(x, _mm_set1_epi8('-'))),
                                           _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('_')), _mm_cmpeq_epi8(x, _mm_set1_epi8('='))));
        const auto token = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), punct)));
        if (token == 0xFFFFu) {
            run += 16;
            continue;
        }
        const auto lead = static_cast<std::size_t>(__builtin_ctz(~token));  // token bytes before the block's first other
        run += lead;
        if (endRun(i + lead)) return true;
        // The block's last run, which goes on into the next (runs inside it are shorter than 16).
        run = static_cast<std::size_t>(__builtin_clz(~token << 16));
    }
#endif
    for (; i < count; ++i) {
        if (isTokenByte(bytes[i])) {
            ++run;
            continue;
        }
        if (endRun(i)) return true;
        run = 0;
    }
    return endRun(count);
}

}  // namespace

UTF8Features scanWithInserted(std::string_view text, std::span<const Inserted> inserted, UTF8Features before) {
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // The inserted bytes' own flags and letters.
    std::uint64_t own = 0;
    std::size_t insertedBytes = 0;
    for (const Inserted& span : inserted) {
        for (std::size_t i = span.at; i < span.at + span.width; ++i) own |= kTable[bytes[i]];
        insertedBytes += span.width;
    }
    // Inserted bytes that weigh as much as the text are scanned with it; so is a key's "=" or ":" put in
    // where the text had none, as any secret stem in the text makes a pair with it.
    constexpr std::uint64_t kPairMarks = Flag::hasColon | Flag::hasEquals;
    if (insertedBytes > text.size() / 4 || ((before.bits & kPairMarks) == 0 && (own & kPairMarks) != 0)) return scanUTF8(text);
    constexpr std::uint64_t kOwnBits = 0xFFFFFFFF0000FFFFull;  // flags and letters, not the table's marks
    std::uint64_t bits = before.bits | (own & kOwnBits);
    const auto letters = static_cast<std::uint32_t>(bits >> 32);
    const auto has = [&](std::uint32_t flag) { return (bits & flag) != 0; };
    // The stems the letters allow, for a pair that an inserted byte completes.
    std::array<std::string_view, kSecretStems.size()> stems{};
    std::size_t stemCount = 0;
    for (const Stem& stem : kSecretKvMasks) {
        if ((letters & stem.mask) == stem.mask) stems[stemCount++] = stem.bytes;
    }
    // What the text and the inserted bytes may make together, by the bytes they hold: each is at most
    // eight bytes long, so it stands within seven bytes of the inserted bytes it holds.
    std::uint32_t may = 0;
    if (has(Flag::hasColon) && has(Flag::hasSlash)) may |= Flag::hasSchemeSeparator;
    if ((letters & maskOf("eyj")) == maskOf("eyj")) may |= Flag::hasJwtStart;
    if (std::any_of(V::kScanLeads.begin(), V::kScanLeads.end(), [&](std::string_view lead) { return (letters & maskOf(lead)) == maskOf(lead); })) {
        may |= Flag::hasIssuerPrefix;
    }
    if ((has(Flag::hasColon) || has(Flag::hasEquals)) && stemCount > 0) may |= Flag::hasSecretKeyValue;
    // Of those, what is not yet told.
    const auto open = [&] { return may & ~static_cast<std::uint32_t>(bits); };
    constexpr std::size_t kReach = 7;
    static_assert(std::all_of(kSecretStems.begin(), kSecretStems.end(), [](std::string_view stem) { return stem.size() <= kReach + 1; }));
    static_assert(std::all_of(V::kScanLeads.begin(), V::kScanLeads.end(), [](std::string_view lead) { return lead.size() <= kReach + 1; }));
    // Around the inserted bytes, while something may be made there: as many bytes as the text's quarter
    // at most, past which a scan of the text costs less.
    std::size_t aroundBytes = 0;
    for (std::size_t k = 0; k < inserted.size() && open() != 0; ++k) {
        if (inserted[k].width == 0) continue;
        const std::size_t from = inserted[k].at - std::min(inserted[k].at, kReach);
        const std::size_t to = std::min(text.size(), inserted[k].at + inserted[k].width + kReach);
        aroundBytes += to - from;
        if (aroundBytes > text.size() / 4) return scanUTF8(text);
        bits |= scanBytes(bytes + from, to - from).bits & kOwnBits;
        if ((open() & Flag::hasSecretKeyValue) != 0 && containsAnyStemIgnoringCase(bytes + from, to - from, stems.data(), stemCount)) {
            bits |= Flag::hasSecretKeyValue;
        }
    }
    // A token run may run on over inserted bytes for any length.
    if (!has(Flag::hasMixedTokenRun) && insertedBytes > 0 && mixedTokenRunByLengths(bytes, text.size())) bits |= Flag::hasMixedTokenRun;
    return UTF8Features{bits};
}

std::uint32_t asciiLetterMask(std::string_view bytes) {
    static constexpr auto kLetterBits = [] {
        std::array<std::uint32_t, 256> bits{};
        for (unsigned b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            bits[b] = maskOf(std::string_view(&c, 1));
        }
        return bits;
    }();
    constexpr std::uint32_t kEveryLetter = (1u << 26) - 1;
    constexpr std::size_t kStride = 64;
    std::uint32_t mask = 0;
    // A long text holds every letter early: it is looked for a stride at a time.
    for (std::size_t from = 0; from < bytes.size() && mask != kEveryLetter; from += kStride) {
        const std::size_t to = std::min(bytes.size(), from + kStride);
        for (std::size_t i = from; i < to; ++i) mask |= kLetterBits[static_cast<unsigned char>(bytes[i])];
    }
    return mask;
}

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
