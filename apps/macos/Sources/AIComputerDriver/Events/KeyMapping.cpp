#include "Events/KeyMapping.h"

#include <unicode/uchar.h>

#include <map>

#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel::driver {

namespace {

const std::map<std::string, std::uint16_t, std::less<>>& keyCodeMap() {
    // Never destroyed: requests may still read it while the process exits.
    static const auto& map = *new std::map<std::string, std::uint16_t, std::less<>>{
        {"a", 0},
        {"b", 11},
        {"c", 8},
        {"d", 2},
        {"e", 14},
        {"f", 3},
        {"g", 5},
        {"h", 4},
        {"i", 34},
        {"j", 38},
        {"k", 40},
        {"l", 37},
        {"m", 46},
        {"n", 45},
        {"o", 31},
        {"p", 35},
        {"q", 12},
        {"r", 15},
        {"s", 1},
        {"t", 17},
        {"u", 32},
        {"v", 9},
        {"w", 13},
        {"x", 7},
        {"y", 16},
        {"z", 6},
        {"0", 29},
        {"1", 18},
        {"2", 19},
        {"3", 20},
        {"4", 21},
        {"5", 23},
        {"6", 22},
        {"7", 26},
        {"8", 28},
        {"9", 25},
        {"return", 36},
        {"enter", 36},
        {"tab", 48},
        {"space", 49},
        {"delete", 51},
        {"backspace", 51},
        {"forwarddelete", 117},
        {"escape", 53},
        {"esc", 53},
        {"left", 123},
        {"right", 124},
        {"up", 126},
        {"down", 125},
        {"home", 115},
        {"end", 119},
        {"pageup", 116},
        {"pagedown", 121},
        {"minus", 27},
        {"equal", 24},
        {"period", 47},
        {"comma", 43},
        {"slash", 44},
        {"f1", 122},
        {"f2", 120},
        {"f3", 99},
        {"f4", 118},
        {"f5", 96},
        {"f6", 97},
        {"f7", 98},
        {"f8", 100},
        {"f9", 101},
        {"f10", 109},
        {"f11", 103},
        {"f12", 111},
    };
    return map;
}

bool isTrimmed(char32_t c) { return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

std::string trimPiece(std::string_view piece) {
    auto scalars = text::toScalars(piece);
    std::size_t begin = 0, end = scalars.size();
    while (begin < end && isTrimmed(scalars[begin])) ++begin;
    while (end > begin && isTrimmed(scalars[end - 1])) --end;
    return text::lowercased(text::fromScalars(std::u32string_view(scalars).substr(begin, end - begin)));
}

[[noreturn]] void keyFailure(std::string message) {
    throw DriverFailure(DriverRefusalCode::keyUnavailable, std::move(message), false);
}

}  // namespace

std::optional<std::uint16_t> KeyMapping::keyCode(std::string_view name) {
    auto it = keyCodeMap().find(name);
    if (it == keyCodeMap().end()) return std::nullopt;
    return it->second;
}

KeyMapping::Chord KeyMapping::parse(std::string_view chord) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= chord.size()) {
        const auto plus = chord.find('+', start);
        const auto end = plus == std::string_view::npos ? chord.size() : plus;
        if (end > start) {
            auto piece = trimPiece(chord.substr(start, end - start));
            if (!piece.empty()) pieces.push_back(std::move(piece));
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    if (pieces.empty()) keyFailure("empty key chord");
    Chord out;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        const auto& p = pieces[i];
        if (p == "cmd" || p == "command" || p == "super" || p == "meta") {
            out.flags |= commandFlag;
        } else if (p == "shift") {
            out.flags |= shiftFlag;
        } else if (p == "option" || p == "alt") {
            out.flags |= optionFlag;
        } else if (p == "control" || p == "ctrl") {
            out.flags |= controlFlag;
        } else {
            keyFailure("unknown modifier '" + p + "'");
        }
    }
    auto code = keyCode(pieces.back());
    if (!code) keyFailure("unsupported key '" + std::string(chord) + "'");
    out.keyCode = *code;
    return out;
}

std::vector<std::u16string> KeyboardRecipes::unicodeChunks(std::string_view text) {
    std::vector<std::u16string> chunks;
    std::u16string current;
    for (const auto& character : text::graphemes(text)) {
        const auto units = text::toUtf16(character);
        if (!current.empty() && current.size() + units.size() > chunkUnits) {
            chunks.push_back(std::move(current));
            current.clear();
        }
        current += units;
    }
    if (!current.empty()) chunks.push_back(std::move(current));
    return chunks;
}

void KeyboardRecipes::postChord(const DriverEnv& env, const EventFactory& factory, std::int32_t pid,
                                const KeyMapping::Chord& chord) {
    auto down = env.platform.events.createKeyEvent(factory.source, chord.keyCode, true);
    auto up = env.platform.events.createKeyEvent(factory.source, chord.keyCode, false);
    if (!down || !up) throw DriverFailure(DriverRefusalCode::noRoute, "could not build key events", false);
    EventStamp::base(*down, factory, chord.flags);
    EventStamp::base(*up, factory, chord.flags);
    EventStamp::postOnce(env, pid, *down);
    EventStamp::postOnce(env, pid, *up);
}

void KeyboardRecipes::typeText(const DriverEnv& env, const EventFactory& factory, std::int32_t pid,
                               std::string_view text) {
    bool typed = false;
    for (const auto& chunk : unicodeChunks(text)) {
        auto down = env.platform.events.createKeyEvent(factory.source, 0, true);
        auto up = env.platform.events.createKeyEvent(factory.source, 0, false);
        if (!down || !up) throw DriverFailure(DriverRefusalCode::noRoute, "could not build text events", typed);
        down->unicode = chunk;
        up->unicode = chunk;
        EventStamp::base(*down, factory, 0);
        EventStamp::base(*up, factory, 0);
        EventStamp::postOnce(env, pid, *down);
        EventStamp::postOnce(env, pid, *up);
        typed = true;
        env.platform.process.sleep(0.01);
    }
}

}  // namespace qel::driver
