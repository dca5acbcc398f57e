/*
 * Turns a key and its value into index tokens. Words come first: splitWords feeds the key's
 * characters to a WordSplitter, which cuts them at separators, case changes and digits and passes
 * each piece through foldToken, so word tokens are lowercase and without marks. tokenizePath then
 * appends tokens that start with a tag byte, for directory prefixes, the value and extensions;
 * these go through plainLowercase, which keeps marks. Last comes the dotted final segment, folded
 * like a word but untagged. Pure ASCII text skips the Unicode conversions throughout.
 */
#include "Tokenizer.h"

#include "kestrin/UnicodeData.h"
#include "platform/text/Text.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <optional>

namespace qel::kestrin {

namespace {

bool isAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

void asciiLower(std::string_view text, std::string& out) {
    out.reserve(out.size() + text.size());
    for (char c : text) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
}

std::u16string toUtf16(std::string_view text) {
    std::u16string out;
    if (text.empty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // UTF-16 never needs more units than UTF-8 has bytes (three bytes make one unit, four make
    // two), so one pass is enough; the extra unit leaves room for the terminator.
    out.resize(text.size() + 1);
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Full lowercase mapping (final-sigma rule included), on the shared Unicode tables.
std::u16string lowerUtf16(const std::u16string& text) {
    std::vector<char32_t> chars;
    chars.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // Surrogate pairs are joined first, so that the mapping sees whole characters and the
        // neighbours that decide a final sigma.
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        chars.push_back(static_cast<char32_t>(c));
    }
    std::vector<char32_t> lowered;
    lowered.reserve(chars.size());
    unicode::appendLowercase(chars, true, lowered);
    std::u16string out;
    out.reserve(lowered.size());
    for (char32_t c : lowered) {
        if (U_IS_BMP(c)) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(U16_LEAD(c));
            out.push_back(U16_TRAIL(c));
        }
    }
    return out;
}

bool isDigitCategory(UChar32 c) { return unicode::isNumber(static_cast<char32_t>(c)); }

bool isLetter(UChar32 c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return unicode::isAlphabetic(static_cast<char32_t>(c));
}

bool isDigit(UChar32 c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return isDigitCategory(c);
}

bool isAlphanumeric(UChar32 c) { return isLetter(c) || isDigit(c); }

bool isLowercase(UChar32 c) {
    if (c < 0x80) return c >= 'a' && c <= 'z';
    return unicode::isLowercase(static_cast<char32_t>(c));
}

bool isUppercase(UChar32 c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    return unicode::isUppercase(static_cast<char32_t>(c));
}

// Hangul jamo, kana, Hangul compatibility jamo, unified ideographs and Hangul syllables. A
// character outside these blocks, such as U+3400, follows the rules of other letters and is not
// split off singly.
bool isCjk(UChar32 c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

void appendCodePoint(std::string& out, UChar32 c) {
    uint8_t bytes[4];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(bytes, length, 4, c, error);
    if (!error) out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

// The characters of a text, decoded from UTF-8 (invalid bytes read as U+FFFD).
std::vector<UChar32> codePoints(std::string_view text) {
    std::vector<UChar32> out;
    out.reserve(text.size());
    int32_t i = 0;
    auto length = static_cast<int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        out.push_back(c < 0 ? 0xFFFD : c);
    }
    return out;
}

// Works on two levels: word_ is the piece since the last cut, run_ the whole stretch since the
// last separator or change between CJK and other script. For "fooBar2" it emits foo, bar and 2,
// then the joined foobar2. "HTTPServer" stays one word, as only a step from lowercase to uppercase
// cuts.
class WordSplitter {
public:
    explicit WordSplitter(std::vector<std::string>& tokens) : tokens_(tokens) {}

    void feed(UChar32 c) {
        bool alnum = isAlphanumeric(c);
        if (!alnum) {
            closeWord();
            closeRun();
            resetAll();
        } else if (havePrevious_ && isCjk(previous_) != isCjk(c)) {
            // A run never mixes CJK with other characters; closeRun relies on this when it looks
            // only at the first one.
            closeWord();
            closeRun();
            resetAll();
        } else if (havePrevious_ && ((isCjk(previous_) && isCjk(c)) || (isLowercase(previous_) && isUppercase(c)) ||
                                     (isLetter(previous_) && isDigit(c)) || (isDigit(previous_) && isLetter(c)))) {
            // Only the word ends here. The run goes on, marked as split, so that closeRun later
            // emits the joined form too.
            closeWord();
            word_.clear();
            runSplit_ = true;
        }
        if (alnum) {
            appendCodePoint(word_, c);
            run_.push_back(c);
        }
        previous_ = c;
        havePrevious_ = true;
    }

    // Tokens are emitted only at a boundary, so the last word and run are lost without this call.
    // It clears nothing: a second call would emit them again.
    void finish() {
        closeWord();
        closeRun();
    }

private:
    void resetAll() {
        word_.clear();
        run_.clear();
        runSplit_ = false;
    }

    void closeWord() {
        if (!word_.empty()) foldToken(word_, tokens_);
    }

    void closeRun() {
        // An unsplit run equals the word closeWord has just emitted, so it adds nothing.
        if (!runSplit_ || run_.empty()) return;
        std::string text;
        if (!isCjk(run_.front())) {
            for (UChar32 c : run_) appendCodePoint(text, c);
            foldToken(text, tokens_);
            return;
        }
        // A CJK run gives each of its suffixes, so a token starts at every character: a run of
        // three gives tokens of 3, 2 and 1 characters, besides the single ones. The total size
        // grows with the square of the run's length.
        for (std::size_t start = 0; start < run_.size(); ++start) {
            text.clear();
            for (std::size_t i = start; i < run_.size(); ++i) appendCodePoint(text, run_[i]);
            foldToken(text, tokens_);
        }
    }

    std::vector<std::string>& tokens_;
    std::string word_;
    std::vector<UChar32> run_;
    bool runSplit_ = false;
    UChar32 previous_ = 0;
    bool havePrevious_ = false;
};

// The file name by the usual path rules, with '/' as the only separator.
std::optional<std::string_view> fileName(std::string_view key) {
    std::optional<std::string_view> last;
    std::size_t start = 0;
    // Empty and "." components are passed over, so "a/b/." and "a/b/" both name b; a path ending
    // in ".." names nothing.
    while (start <= key.size()) {
        std::size_t end = key.find('/', start);
        if (end == std::string_view::npos) end = key.size();
        std::string_view component = key.substr(start, end - start);
        if (!component.empty() && component != ".") last = component;
        start = end + 1;
    }
    if (!last || *last == "..") return std::nullopt;
    return last;
}

}  // namespace

std::string plainLowercase(std::string_view text) {
    std::string out;
    if (isAscii(text)) {
        asciiLower(text, out);
        return out;
    }
    // Only capital sigma depends on its context in the root locale, so the text is lowercased in
    // pieces between capital sigmas, each of which becomes U+03C3.
    std::u16string wide = toUtf16(text);
    std::size_t start = 0;
    // A text ending in a capital sigma takes one more pass with an empty piece, hence <= here.
    while (start <= wide.size()) {
        std::size_t sigma = wide.find(u'\u03A3', start);
        std::size_t end = sigma == std::u16string::npos ? wide.size() : sigma;
        ::qel::text::appendUtf8(out, lowerUtf16(wide.substr(start, end - start)));
        if (sigma == std::u16string::npos) break;
        out.append("\xCF\x83");
        start = sigma + 1;
    }
    return out;
}

void foldToken(std::string_view text, std::vector<std::string>& tokens) {
    if (text.empty()) return;
    std::string out;
    if (isAscii(text)) {
        asciiLower(text, out);
        tokens.push_back(std::move(out));
        return;
    }
    // Decomposition separates a letter from its marks, which the loop then drops: "Élan" becomes
    // "elan". Nothing recomposes the text, so a Hangul syllable leaves as its jamo; text to be
    // compared with these tokens needs the same folding.
    std::u16string decomposed = ::qel::text::normalizedUtf16(toUtf16(text), ::qel::text::NormalForm::nfd);
    std::u16string kept;
    kept.reserve(decomposed.size());
    for (std::size_t i = 0; i < decomposed.size();) {
        UChar32 c;
        U16_NEXT(decomposed.data(), i, decomposed.size(), c);
        if (unicode::isMark(static_cast<char32_t>(c))) continue;
        if (U_IS_BMP(c)) {
            kept.push_back(static_cast<char16_t>(c));
        } else {
            kept.push_back(U16_LEAD(c));
            kept.push_back(U16_TRAIL(c));
        }
    }
    ::qel::text::appendUtf8(out, lowerUtf16(kept));
    tokens.push_back(std::move(out));
}

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> tokens;
    WordSplitter splitter(tokens);
    if (isAscii(text)) {
        for (char c : text) splitter.feed(static_cast<unsigned char>(c));
    } else {
        // NFKC joins a letter and its combining accent where a composed form exists; fed apart, an
        // accent that is not alphanumeric would end the word. It also turns full-width letters
        // into plain ones.
        std::string normalized;
        ::qel::text::appendUtf8(normalized,
                                ::qel::text::normalizedUtf16(toUtf16(text), ::qel::text::NormalForm::nfkc));
        for (UChar32 c : codePoints(normalized)) splitter.feed(c);
    }
    splitter.finish();
    // std::unique drops only neighbouring duplicates, so the sort must come first. Repeats are
    // common: the last suffix of a split CJK run equals its last single character.
    std::sort(tokens.begin(), tokens.end());
    tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
    return tokens;
}

std::vector<std::string> tokenizePath(std::string_view key, std::string_view value) {
    std::vector<std::string> tokens = splitWords(key);

    // Directory prefixes at every '/' or '\' after the first byte, lowercased piece by piece.
    std::string lowered;
    std::size_t pieceStart = 0;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (key[i] != '/' && key[i] != '\\') continue;
        // The prefix grows by one piece per separator, so no earlier piece is lowercased twice.
        // "/Usr/Lib/a.txt" gives "/usr/" and "/usr/lib/"; the leading slash alone gives no token
        // but stays in both.
        lowered += plainLowercase(key.substr(pieceStart, i - pieceStart));
        lowered.push_back(key[i]);
        pieceStart = i + 1;
        if (i == 0) continue;
        std::string token(1, kPrefixTag);
        token += lowered;
        tokens.push_back(std::move(token));
    }

    if (!value.empty()) {
        std::string token(1, kValueTag);
        token += plainLowercase(value);
        tokens.push_back(std::move(token));
    }

    std::optional<std::string_view> name = fileName(key);
    std::optional<std::string_view> extension;
    if (name) {
        std::size_t dot = name->rfind('.');
        // A leading dot starts no extension: ".bashrc" has none, while "archive.tar.gz" has "gz".
        if (dot != std::string_view::npos && dot != 0) extension = name->substr(dot + 1);
    }
    if (extension) {
        std::string token(1, kExtensionTag);
        token += plainLowercase(*extension);
        tokens.push_back(std::move(token));
    }
    // A dot file's stem also counts as an extension: ".bashrc" gives "bashrc", and ".config.json"
    // gives "config" besides "json". The comparison keeps ".json.json" from giving the same token
    // twice.
    if (name && name->size() >= 2 && name->front() == '.') {
        std::string_view rest = name->substr(1);
        std::string_view stem = rest.substr(0, rest.find('.'));
        if (!stem.empty() && (!extension || stem != *extension)) {
            std::string token(1, kExtensionTag);
            token += plainLowercase(stem);
            tokens.push_back(std::move(token));
        }
    }

    std::string_view trimmed = key;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    std::size_t slash = trimmed.rfind('/');
    std::string_view segment = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    // splitWords cuts at dots, so a dotted last segment is also kept whole: "docs/Read.Me/" adds
    // "read.me".
    if (segment.find('.') != std::string_view::npos && !segment.empty()) {
        int32_t i = 0;
        UChar32 first;
        U8_NEXT(reinterpret_cast<const uint8_t*>(segment.data()), i, static_cast<int32_t>(segment.size()), first);
        // A segment that starts with a dot, other punctuation or an invalid byte (first is then
        // negative) gets no whole token.
        if (first >= 0 && isAlphanumeric(first)) foldToken(segment, tokens);
    }
    return tokens;
}

}  // namespace qel::kestrin
