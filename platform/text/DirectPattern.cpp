#include "platform/text/DirectPattern.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace qel::text::detail {
namespace {

// A state set holds every position plus the accept bit.
constexpr std::size_t kMaxPositions = 127;
// Larger counts could not fit the positions anyway; refusing early keeps parsing cheap.
constexpr unsigned kMaxCount = kMaxPositions;
// Above this many DFA states the NFA runs instead; keeps each cached program small.
constexpr std::size_t kMaxDfaStates = 256;

using CharSet = std::bitset<128>;

struct Atom {
    CharSet chars;
    unsigned min = 1;
    unsigned max = 1;  // kUnbounded for * + {n,}
};
constexpr unsigned kUnbounded = ~0u;

bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Printable ASCII punctuation: after a backslash these are literals in ICU, in and out of classes.
bool isAsciiPunct(char c) { return c > 0x20 && c < 0x7F && !isAsciiAlnum(c); }

// Characters that stand for themselves outside a class. Everything else (meta characters,
// controls, non-ASCII, stray closing brackets) sends the pattern to ICU.
bool isPlainLiteral(char c) {
    if (c < 0x20 || c >= 0x7F) return false;
    switch (c) {
        case '\\': case '^': case '$': case '.': case '|': case '?': case '*': case '+':
        case '(': case ')': case '[': case ']': case '{': case '}':
            return false;
        default:
            return true;
    }
}

// Characters taken literally inside a class. ICU's set syntax gives meaning to "[", "]", "^", "&",
// "-", ":" (at the start), "$", "{", "}", and white space under (?x); those stay with ICU (the
// hyphen is handled by the class parser at its literal places).
bool isPlainClassChar(char c) {
    if (isAsciiAlnum(c)) return true;
    switch (c) {
        case '_': case '.': case ':': case '/': case '+': case '@': case ',': case '=': case '!':
        case '#': case '%': case '\'': case '"': case '<': case '>': case ';': case '~': case '*':
        case '?': case '(': case ')': case '|': case '`':
            return true;
        default:
            return false;
    }
}

class Parser {
public:
    explicit Parser(std::string_view body) : p_(body) {}

    std::optional<std::vector<Atom>> atoms() {
        std::vector<Atom> out;
        while (i_ < p_.size()) {
            Atom atom;
            if (!parseAtom(atom.chars)) return std::nullopt;
            if (!parseQuantifier(atom)) return std::nullopt;
            out.push_back(atom);
        }
        return out;
    }

private:
    bool parseAtom(CharSet& chars) {
        const char c = p_[i_];
        if (c == '[') return parseClass(chars);
        if (c == '\\') {
            if (i_ + 1 >= p_.size() || !isAsciiPunct(p_[i_ + 1])) return false;
            chars.set(static_cast<unsigned char>(p_[i_ + 1]));
            i_ += 2;
            return true;
        }
        if (!isPlainLiteral(c)) return false;
        chars.set(static_cast<unsigned char>(c));
        ++i_;
        return true;
    }

    // One class member at i_: a plain character or an escaped punctuation character.
    bool parseClassChar(char& out) {
        if (i_ >= p_.size()) return false;
        const char c = p_[i_];
        if (c == '\\') {
            if (i_ + 1 >= p_.size() || !isAsciiPunct(p_[i_ + 1])) return false;
            out = p_[i_ + 1];
            i_ += 2;
            return true;
        }
        if (!isPlainClassChar(c)) return false;
        out = c;
        ++i_;
        return true;
    }

    bool parseClass(CharSet& chars) {
        ++i_;  // '['
        const std::size_t first = i_;
        if (i_ < p_.size() && p_[i_] == ':') return false;  // "[:name:]" property syntax
        bool any = false;
        while (true) {
            if (i_ >= p_.size()) return false;
            const char c = p_[i_];
            if (c == ']') {
                if (!any) return false;
                ++i_;
                return true;
            }
            if (c == '-') {
                // A hyphen is literal only as the first or the last member.
                const bool last = i_ + 1 < p_.size() && p_[i_ + 1] == ']';
                if (i_ != first && !last) return false;
                if (i_ == first && i_ + 1 < p_.size() && p_[i_ + 1] == '-') return false;
                chars.set('-');
                ++i_;
                any = true;
                continue;
            }
            char lo = 0;
            if (!parseClassChar(lo)) return false;
            any = true;
            if (i_ < p_.size() && p_[i_] == '-' && i_ + 1 < p_.size() && p_[i_ + 1] != ']') {
                ++i_;
                if (p_[i_] == '-') return false;  // "--" is set difference in ICU
                char hi = 0;
                if (!parseClassChar(hi)) return false;
                if (hi < lo) return false;
                for (int ch = lo; ch <= hi; ++ch) chars.set(static_cast<std::size_t>(ch));
            } else {
                chars.set(static_cast<unsigned char>(lo));
            }
        }
    }

    bool parseNumber(unsigned& out) {
        const std::size_t begin = i_;
        unsigned value = 0;
        while (i_ < p_.size() && p_[i_] >= '0' && p_[i_] <= '9') {
            value = value * 10 + static_cast<unsigned>(p_[i_] - '0');
            if (value > kMaxCount) return false;
            ++i_;
        }
        out = value;
        return i_ > begin;
    }

    bool parseQuantifier(Atom& atom) {
        if (i_ >= p_.size()) return true;
        switch (p_[i_]) {
            case '?': atom.min = 0; atom.max = 1; ++i_; break;
            case '*': atom.min = 0; atom.max = kUnbounded; ++i_; break;
            case '+': atom.min = 1; atom.max = kUnbounded; ++i_; break;
            case '{': {
                ++i_;
                if (!parseNumber(atom.min)) return false;
                atom.max = atom.min;
                if (i_ < p_.size() && p_[i_] == ',') {
                    ++i_;
                    if (i_ < p_.size() && p_[i_] == '}') {
                        atom.max = kUnbounded;
                    } else if (!parseNumber(atom.max) || atom.max < atom.min) {
                        return false;
                    }
                }
                if (i_ >= p_.size() || p_[i_] != '}') return false;
                ++i_;
                break;
            }
            default:
                return true;
        }
        // Lazy and possessive forms change what a search can find; leave them to ICU.
        if (i_ < p_.size() && (p_[i_] == '?' || p_[i_] == '+' || p_[i_] == '*' || p_[i_] == '{')) return false;
        return true;
    }

    std::string_view p_;
    std::size_t i_ = 0;
};

using Bits = unsigned __int128;
constexpr Bits bit(std::size_t i) { return Bits{1} << i; }

}  // namespace

std::optional<DirectPattern> DirectPattern::compile(std::string_view pattern, bool withDfa) {
    DirectPattern program;
    std::string_view body = pattern;
    if (!body.empty() && body.front() == '^') {
        program.anchoredStart_ = true;
        body.remove_prefix(1);
    }
    if (!body.empty() && body.back() == '$') {
        std::size_t slashes = 0;
        while (slashes + 1 < body.size() && body[body.size() - 2 - slashes] == '\\') ++slashes;
        if (slashes % 2 == 1) return std::nullopt;  // an escaped "$": rare, leave it to ICU
        program.anchoredEnd_ = true;
        body.remove_suffix(1);
    }
    auto atoms = Parser(body).atoms();
    if (!atoms) return std::nullopt;

    // Expand counts into positions: n required copies, then one repeating copy or (m - n) optional ones.
    std::vector<CharSet> sets;
    std::vector<bool> skippable;
    std::vector<bool> repeating;
    for (const Atom& atom : *atoms) {
        const std::size_t extra = atom.max == kUnbounded ? 1 : atom.max - atom.min;
        if (sets.size() + atom.min + extra > kMaxPositions) return std::nullopt;
        for (unsigned k = 0; k < atom.min; ++k) {
            sets.push_back(atom.chars);
            skippable.push_back(false);
            repeating.push_back(false);
        }
        for (std::size_t k = 0; k < extra; ++k) {
            sets.push_back(atom.chars);
            skippable.push_back(true);
            repeating.push_back(atom.max == kUnbounded);
        }
    }
    const std::size_t positions = sets.size();
    for (std::size_t pos = 0; pos < positions; ++pos) {
        for (std::size_t ch = 0; ch < 128; ++ch) {
            if (sets[pos].test(ch)) program.accepting_[ch] |= bit(pos);
        }
        if (repeating[pos]) program.repeating_ |= bit(pos);
    }
    // A run of skippable positions a..b lets a state at any of them reach b + 1.
    for (std::size_t pos = 0; pos < positions;) {
        if (!skippable[pos]) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < positions && skippable[end]) ++end;
        program.blockLow_ |= bit(pos);
        program.blockHigh_ |= bit(end);
        for (std::size_t k = pos; k <= end; ++k) program.blockAll_ |= bit(k);
        pos = end + 1;
    }
    program.accept_ = bit(positions);
    program.start_ = program.closure(bit(0));
    if (withDfa) program.buildDfa();
    return program;
}

DirectPattern::Bits DirectPattern::step(Bits states, std::uint8_t byte) const {
    const Bits moved = byte < 0x80 ? states & accepting_[byte] : Bits{0};
    Bits next = ((moved & ~repeating_) << 1) | (moved & repeating_);
    if (blockAll_ != 0) next = closure(next);
    if (!anchoredStart_) next |= start_;
    return next;
}

void DirectPattern::buildDfa() {
    // Bytes that every position treats alike share a class; all non-ASCII bytes fall in one.
    std::vector<Bits> columns;
    std::vector<std::uint8_t> representative;
    for (unsigned b = 0; b < 256; ++b) {
        const Bits column = b < 0x80 ? accepting_[b] : Bits{0};
        std::size_t k = 0;
        while (k < columns.size() && columns[k] != column) ++k;
        if (k == columns.size()) {
            columns.push_back(column);
            representative.push_back(static_cast<std::uint8_t>(b));
        }
        byteClass_[b] = static_cast<std::uint8_t>(k);
    }
    const std::size_t classes = columns.size();

    std::vector<Bits> sets = {start_};
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> index;
    const auto key = [](Bits v) { return std::make_pair(static_cast<std::uint64_t>(v >> 64), static_cast<std::uint64_t>(v)); };
    index.emplace(key(start_), 0);
    std::vector<std::size_t> table;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        for (std::size_t k = 0; k < classes; ++k) {
            const Bits target = step(sets[s], representative[k]);
            auto [it, inserted] = index.emplace(key(target), sets.size());
            if (inserted) {
                if (sets.size() >= kMaxDfaStates || sets.size() * classes > 0xFFFF) return;  // keep the NFA
                sets.push_back(target);
            }
            table.push_back(it->second);
        }
    }
    classCount_ = static_cast<std::uint16_t>(classes);
    next_.resize(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) next_[i] = static_cast<std::uint16_t>(table[i] * classes);
    acceptingState_.assign(table.size(), 0);
    for (std::size_t s = 0; s < sets.size(); ++s) {
        acceptingState_[s * classes] = (sets[s] & accept_) != 0;
        if (sets[s] == 0) dead_ = static_cast<std::uint16_t>(s * classes);
    }
}

DirectPattern::Bits DirectPattern::closure(Bits states) const {
    // Within each run, fill from the lowest reached state up to the run's top. Setting the top bit
    // first stops the borrow of the subtraction inside the run.
    const Bits withTop = states | blockHigh_;
    return states | (blockAll_ & (~(withTop - blockLow_) ^ withTop));
}

bool DirectPattern::search(std::string_view utf8) const {
    const auto* text = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::size_t n = utf8.size();

    // Where "$" may match besides the end: before one line terminator that ends the text (\n, \v,
    // \f, \r, U+0085, U+2028, U+2029, or CR LF as one), but never between the CR and LF of a final
    // CR LF. Lead bytes never continue another sequence, so the final terminator decodes the same
    // whatever precedes it.
    std::size_t beforeTerminator = n;
    if (anchoredEnd_ && n > 0) {
        const std::uint8_t last = text[n - 1];
        if (last >= 0x0A && last <= 0x0D) {
            beforeTerminator = (last == 0x0A && n >= 2 && text[n - 2] == 0x0D) ? n - 2 : n - 1;
        } else if (n >= 2 && text[n - 2] == 0xC2 && last == 0x85) {
            beforeTerminator = n - 2;
        } else if (n >= 3 && text[n - 3] == 0xE2 && text[n - 2] == 0x80 && (last == 0xA8 || last == 0xA9)) {
            beforeTerminator = n - 3;
        }
    }
    // Non-ASCII bytes accept no position, so a match never spans them, and a match can only begin
    // mid-character when it is empty, which any character boundary offers just as well.
    return next_.empty() ? searchNfa(utf8, beforeTerminator) : searchDfa(utf8, beforeTerminator);
}

bool DirectPattern::searchNfa(std::string_view utf8, std::size_t beforeTerminator) const {
    const auto* text = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::size_t n = utf8.size();
    Bits states = start_;
    for (std::size_t i = 0; i < n; ++i) {
        if ((states & accept_) && (!anchoredEnd_ || i == beforeTerminator)) return true;
        states = step(states, text[i]);
        if (states == 0) return false;  // only an anchored start can lose every state
    }
    return (states & accept_) != 0;
}

bool DirectPattern::searchDfa(std::string_view utf8, std::size_t beforeTerminator) const {
    const auto* text = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::uint16_t* next = next_.data();
    const auto accepting = [&](std::uint16_t state) { return acceptingState_[state] != 0; };

    // Runs the DFA over [from, to). The state only changes on a branch, so while it stays put the
    // loads of successive bytes do not wait on one another.
    std::uint16_t state = 0;
    const auto run = [&](std::size_t from, std::size_t to, bool stopOnAccept) -> int {
        for (std::size_t i = from; i < to; ++i) {
            const std::uint16_t target = next[state + byteClass_[text[i]]];
            if (target != state) {
                state = target;
                if (state == dead_) return 0;
                if (stopOnAccept && accepting(state)) return 1;
            }
        }
        return -1;
    };

    if (!anchoredEnd_) {
        if (accepting(state)) return true;
        return run(0, utf8.size(), true) == 1;
    }
    if (run(0, beforeTerminator, false) == 0) return false;
    if (beforeTerminator == utf8.size()) return accepting(state);
    if (accepting(state)) return true;
    if (run(beforeTerminator, utf8.size(), false) == 0) return false;
    return accepting(state);
}

}  // namespace qel::text::detail
