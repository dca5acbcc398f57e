/*
 * Converts between UTF-8 and UTF-16, repairs and validates UTF-8, counts and clips its scalars and
 * characters, and normalizes or changes case. Several functions measure the leading ASCII run
 * first, so that plain ASCII text is answered without ICU. Other text is decoded scalar by scalar,
 * or is repaired before ICU's normalizer or case mapper gets it. Where ICU reports an error or the
 * text is too long for its lengths, the UTF-8 functions fall back to the repaired text or to a
 * scalar count and report no failure. Conversions and repairs also charge the thread's work
 * meters.
 */
#include "platform/text/Text.h"

#include "platform/text/Regex.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <simdjson.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/text/internal/CharacterBreaks.h"
#include "platform/text/internal/IcuLength.h"

// Ill-formed UTF-8 is never rejected here: every function reads an ill-formed sequence (each maximal
// ill-formed subpart, as ICU's U8_NEXT delimits it) as one U+FFFD, so counts, clips and conversions
// agree with one another whatever the input.

namespace qel::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

using internal::fitsIcuLength;
// Length of the leading all-ASCII run, eight bytes at a time.
std::size_t asciiPrefix(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        // The mask tests the top bit of all eight bytes at once. A word that fails is left to the
        // byte loop below, which finds the exact place: with the first non-ASCII byte at 10, the
        // first word moves i to 8 and the loop walks on to 10.
        if (word & 0x8080808080808080ULL) break;
        i += 8;
    }
    while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

// Decodes the scalar at `i` (advancing it); ill-formed sequences give U+FFFD.
char32_t nextScalar(std::string_view s, std::size_t& i) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    // Reads without a bounds check, so callers must make sure that i is below the size.
    const unsigned char lead = p[i];
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    // U8_NEXT works on int32_t offsets; decode from a window so long texts stay safe.
    const std::size_t avail = s.size() - i;
    // Four bytes are enough, as no UTF-8 sequence is longer. Near the end the window shrinks to
    // what is left, so a sequence cut off there reads as ill-formed.
    const std::int32_t len = static_cast<std::int32_t>(avail < 4 ? avail : 4);
    std::int32_t off = 0;
    UChar32 c;
    U8_NEXT(p + i, off, len, c);
    i += static_cast<std::size_t>(off);
    // U8_NEXT gives a negative value for an ill-formed sequence but still moves past at least one
    // byte, so loops over a text always finish. The bytes E2 82 41 read as one U+FFFD, then "A".
    return c < 0 ? kReplacement : static_cast<char32_t>(c);
}

std::string sanitizedSlow(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 8);
    std::size_t i = 0;
    while (i < utf8.size()) appendUtf8(out, nextScalar(utf8, i));
    return out;
}

const icu::Normalizer2* nfcInstance() {
    // ICU owns this shared instance, so nobody may delete it. Callers have to handle the null that
    // stands for a failed load.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    return U_FAILURE(status) ? nullptr : n;
}

using CaseMapper = void (*)(const char*, uint32_t, icu::StringPiece, icu::ByteSink&, icu::Edits*, UErrorCode&);

// The ASCII path goes by `lower` alone and the ICU path by `mapper` alone, so a caller must pass
// two that agree.
std::string caseMapped(std::string_view utf8, CaseMapper mapper, bool lower) {
    if (asciiPrefix(utf8) == utf8.size()) {
        std::string out(utf8);
        for (char& ch : out) {
            if (lower && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            if (!lower && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        }
        return out;
    }
    const std::string clean = withReplacements(utf8);
    if (!fitsIcuLength(clean.size())) return clean;
    std::string out;
    out.reserve(clean.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale is ICU's root locale, which keeps the result independent of the user's
    // language: "I" lowers to "i" even on a Turkish system.
    mapper("", 0, icu::StringPiece(clean.data(), static_cast<std::int32_t>(clean.size())), sink, nullptr, status);
    // The sink may already have written part of the result to `out`, so a failure answers the
    // repaired text with its case unchanged.
    if (U_FAILURE(status)) return clean;
    return out;
}

}  // namespace

std::string withReplacements(std::string_view utf8) {
    // Charged on the length given, before the validity check, whether or not a repair follows: 400
    // bytes count 100 units, and fewer than 4 count none.
    WorkMeter::charge(WorkMeter::unitsPerCopy(utf8.size()));
    return isValidUtf8(utf8) ? std::string(utf8) : sanitizedSlow(utf8);
}

// The same rules as ICU's decoder (no overlong forms, no surrogates, nothing above U+10FFFF), checked a
// vector of bytes at a time: a line of colour codes written as C1 characters holds a two-byte character
// every few bytes, which a character-by-character check pays for in full.
bool isValidUtf8(std::string_view utf8) {
    const std::size_t ascii = asciiPrefix(utf8);
    // The ASCII run ends on a character boundary, so the rest can be validated on its own.
    return ascii == utf8.size() || simdjson::validate_utf8(utf8.data() + ascii, utf8.size() - ascii);
}

std::size_t scalarCount(std::string_view utf8) {
    std::size_t i = asciiPrefix(utf8);
    std::size_t count = i;
    while (i < utf8.size()) {
        nextScalar(utf8, i);
        ++count;
    }
    return count;
}

std::string clipScalars(std::string_view utf8, std::size_t count) {
    std::size_t i = 0;
    std::size_t taken = 0;
    // The cut falls after a whole scalar. An ill-formed sequence counts as one and is copied as it
    // stands, so the result is not repaired.
    while (taken < count && i < utf8.size()) {
        nextScalar(utf8, i);
        ++taken;
    }
    return std::string(utf8.substr(0, i));
}

std::size_t graphemeCount(std::string_view utf8) {
    if (asciiPrefix(utf8) == utf8.size()) {
        // Every ASCII character is a cluster of its own, except CR LF which is one.
        std::size_t count = utf8.size();
        // Writing the bound as i + 1 keeps an empty text from wrapping the unsigned size. "a\r\nb"
        // has four bytes and counts 3.
        for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
            if (utf8[i] == '\r' && utf8[i + 1] == '\n') --count;
        }
        return count;
    }
    // An empty `clean` means that no repair was needed: repairing never empties a text, as each
    // bad sequence becomes the three bytes of U+FFFD. `text` may view `clean`, which therefore has
    // to live as long as it does.
    const std::string clean = isValidUtf8(utf8) ? std::string() : withReplacements(utf8);
    const std::string_view text = clean.empty() ? utf8 : std::string_view(clean);
    const internal::CharacterBreaks breaks = internal::characterBreaks();
    icu::BreakIterator* it = breaks.get();
    // The scalar count is the fallback and can be higher than the cluster count: "e" followed by
    // U+0301 is two scalars but one cluster.
    if (it == nullptr || !fitsIcuLength(text.size())) return scalarCount(text);
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        utext_close(ut);
        return scalarCount(text);
    }
    it->setText(ut, status);
    std::size_t count = 0;
    if (U_SUCCESS(status)) {
        // first() stands on the boundary at 0, and each next() stops at the end of one cluster, so
        // the number of stops is the number of clusters.
        it->first();
        while (it->next() != icu::BreakIterator::DONE) ++count;
    } else {
        count = scalarCount(text);
    }
    // Detach the iterator from the UText before closing it.
    UErrorCode resetStatus = U_ZERO_ERROR;
    // The iterator would otherwise go on referring to the caller's bytes after the return. The
    // empty literal has static storage, so it can stay attached.
    UText* empty = utext_openUTF8(nullptr, "", 0, &resetStatus);
    if (U_SUCCESS(resetStatus)) it->setText(empty, resetStatus);
    utext_close(ut);
    utext_close(empty);
    return count;
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t i = asciiPrefix(utf8);
    std::size_t units = i;
    while (i < utf8.size()) units += nextScalar(utf8, i) > 0xFFFF ? 2 : 1;
    return units;
}

std::string nfc(std::string_view utf8) {
    if (asciiPrefix(utf8) == utf8.size()) return std::string(utf8);
    const std::string clean = withReplacements(utf8);
    const icu::Normalizer2* normalizer = nfcInstance();
    if (normalizer == nullptr || !fitsIcuLength(clean.size())) return clean;
    const icu::StringPiece piece(clean.data(), static_cast<std::int32_t>(clean.size()));
    UErrorCode status = U_ZERO_ERROR;
    if (normalizer->isNormalizedUTF8(piece, status) && U_SUCCESS(status)) return clean;
    std::string out;
    out.reserve(clean.size());
    icu::StringByteSink<std::string> sink(&out);
    // The status must be cleared, because ICU functions return at once when handed a failed one,
    // and the check above may have left it so.
    status = U_ZERO_ERROR;
    normalizer->normalizeUTF8(0, piece, sink, nullptr, status);
    if (U_FAILURE(status)) return clean;
    return out;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Different pure-ASCII texts are already in NFC, so they differ canonically too.
    if (asciiPrefix(a) == a.size() && asciiPrefix(b) == b.size()) return false;
    // A text already in NFC is compared as it stands; two such texts differ since they are not byte-equal.
    const icu::Normalizer2* normalizer = nfcInstance();
    const auto isNfc = [normalizer](std::string_view s) {
        // Answering false sends the text through nfc(), which repairs it first. An ill-formed byte
        // therefore compares equal to a U+FFFD in the same place.
        if (normalizer == nullptr || !fitsIcuLength(s.size()) || !isValidUtf8(s)) return false;
        UErrorCode status = U_ZERO_ERROR;
        const bool normal =
            normalizer->isNormalizedUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())), status);
        return U_SUCCESS(status) && normal;
    };
    const bool aNfc = isNfc(a);
    const bool bNfc = isNfc(b);
    if (aNfc && bNfc) return false;
    // Only the side that is not in NFC is converted: with U+00E9 in `a` and "e" plus U+0301 in
    // `b`, nfc(b) gives the bytes of `a` and the answer is true.
    if (aNfc) return a == nfc(b);
    if (bNfc) return nfc(a) == b;
    return nfc(a) == nfc(b);
}

std::string lowercased(std::string_view utf8) { return caseMapped(utf8, &icu::CaseMap::utf8ToLower, true); }

std::string uppercased(std::string_view utf8) { return caseMapped(utf8, &icu::CaseMap::utf8ToUpper, false); }

std::u16string normalizedUtf16(std::u16string_view utf16, NormalForm form) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = nullptr;
    switch (form) {
    case NormalForm::nfc: normalizer = icu::Normalizer2::getNFCInstance(status); break;
    case NormalForm::nfd: normalizer = icu::Normalizer2::getNFDInstance(status); break;
    case NormalForm::nfkc: normalizer = icu::Normalizer2::getNFKCInstance(status); break;
    case NormalForm::nfkd: normalizer = icu::Normalizer2::getNFKDInstance(status); break;
    }
    if (U_FAILURE(status) || normalizer == nullptr || utf16.empty()) return std::u16string(utf16);
    // This constructor aliases the caller's buffer instead of copying it, and false says that no
    // NUL needs to follow the text. `source` must not outlive `utf16`.
    const icu::UnicodeString source(false, utf16.data(), static_cast<int32_t>(utf16.size()));
    const icu::UnicodeString result = normalizer->normalize(source, status);
    if (U_FAILURE(status)) return std::u16string(utf16);
    return std::u16string(result.getBuffer(), static_cast<std::size_t>(result.length()));
}

std::u16string toUtf16(std::string_view utf8) {
    WorkMeter::charge(WorkMeter::unitsPerCopy(utf8.size()));
    std::u16string out;
    // The leading ASCII is widened as it is; the rest is decoded scalar by scalar.
    std::size_t i = asciiPrefix(utf8);
    out.resize(i);
    for (std::size_t k = 0; k < i; ++k) out[k] = static_cast<char16_t>(utf8[k]);
    // The byte count is an upper bound on the units: sequences of one to three bytes give one
    // unit, four bytes give two, and a bad sequence of at least one byte gives one. The pushes
    // below never reallocate.
    out.reserve(utf8.size());
    while (i < utf8.size()) {
        const char32_t c = nextScalar(utf8, i);
        if (c > 0xFFFF) {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string fromUtf16(std::u16string_view utf16) {
    WorkMeter::charge(WorkMeter::unitsPerCopy(utf16.size()));
    std::string out;
    out.reserve(utf16.size());
    appendUtf8(out, utf16);
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // Surrogates have no UTF-8 form and append nothing, as do values above U+10FFFF, which no
        // branch here takes. Callers that want a U+FFFD in their place must pass it themselves.
        if (U_IS_SURROGATE(c)) return;
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void appendUtf8(std::string& out, std::u16string_view utf16) {
    std::size_t i = 0;
    while (i < utf16.size()) {
        // A run of ASCII is narrowed as it is.
        std::size_t run = i;
        while (run < utf16.size() && utf16[run] < 0x80) ++run;
        if (run > i) {
            const std::size_t at = out.size();
            out.resize(at + (run - i));
            for (std::size_t k = i; k < run; ++k) out[at + (k - i)] = static_cast<char>(utf16[k]);
            i = run;
            continue;
        }
        const char16_t u = utf16[i++];
        char32_t c = u;
        if (U16_IS_LEAD(u)) {
            // A pair is joined into one scalar, D83D DE00 giving U+1F600. After a lone lead, i
            // stays on the next unit, which is then read in its own right. Lone surrogates become
            // U+FFFD here because the scalar overload would drop them without a trace.
            if (i < utf16.size() && U16_IS_TRAIL(utf16[i])) {
                c = static_cast<char32_t>(U16_GET_SUPPLEMENTARY(u, utf16[i]));
                ++i;
            } else {
                c = kReplacement;
            }
        } else if (U16_IS_TRAIL(u)) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
}

}  // namespace qel::text
