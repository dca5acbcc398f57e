/*
 * Turns chord strings and plain text into key-down and key-up pairs posted to one process. A chord
 * is parsed into a key code and modifier flags before any event is made; text is cut into chunks,
 * each carried by its own pair. Both paths build and stamp the two events first, then hand them to
 * one helper that asks the gate once and ties the key-up to the key-down.
 */
#include "Events/KeyMapping.h"

#include "Protocol/KeyCodes.h"

#include <unicode/uchar.h>

#include <map>

#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel::driver {

namespace {


// Tab is named separately because Unicode classes it as a control character, not a space
// separator; line breaks are not trimmed.
bool isTrimmed(char32_t c) { return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

std::string trimPiece(std::string_view piece) {
    auto scalars = text::toScalars(piece);
    std::size_t begin = 0, end = scalars.size();
    while (begin < end && isTrimmed(scalars[begin])) ++begin;
    while (end > begin && isTrimmed(scalars[end - 1])) --end;
    return text::lowercased(text::fromScalars(std::u32string_view(scalars).substr(begin, end - begin)));
}

// The key goes down and up: the key-down passes the gate (refused: nothing goes out), and from then on
// the key-up goes out however the posting ends.
void pressAndRelease(const DriverEnv& env, std::int32_t pid, SyntheticEvent& down, SyntheticEvent& up) {
    // Asked before the hold starts, so a refusal throws while no key-up is owed.
    requireDispatch(env);
    HeldPress held(
        env.platform.process,
        [&] {
            EventStamp::postOnce(env, pid, up, Input::restoring);
            return true;
        },
        env.gate);
    // Must come before the post: if posting the key-down throws, the destructor still sends the
    // key-up.
    held.hold();
    EventStamp::postOnce(env, pid, down, Input::passed);
    held.release();
}

[[noreturn]] void keyFailure(std::string message) {
    throw DriverFailure(DriverRefusalCode::keyUnavailable, std::move(message), false);
}

}  // namespace

std::optional<std::uint16_t> KeyMapping::keyCode(std::string_view name) { return virtualKeyCode(name); }

KeyMapping::Chord KeyMapping::parse(std::string_view chord) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // A trailing "+" leaves start equal to the size; that last pass finds no piece and breaks.
    // Empty pieces are dropped, so "cmd++t" parses like "cmd+t".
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
    // Stops before the last piece, which is the key. "cmd+shift+t" gives 0x100000 | 0x20000 =
    // 0x120000, and a repeated modifier changes nothing.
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
        // The chunk is closed before a character that would overflow it: 63 units plus a 2-unit
        // character closes at 63. A single character above 64 units is not split and gets a chunk
        // of its own.
        if (!current.empty() && current.size() + units.size() > chunkUnits) {
            chunks.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before reuse.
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
    pressAndRelease(env, pid, *down, *up);
}

void KeyboardRecipes::typeText(const DriverEnv& env, const EventFactory& factory, std::int32_t pid,
                               std::string_view text) {
    bool typed = false;
    for (const auto& chunk : unicodeChunks(text)) {
        // Pairs are made chunk by chunk, so a failure here can leave earlier chunks already typed.
        auto down = env.platform.events.createKeyEvent(factory.source, 0, true);
        auto up = env.platform.events.createKeyEvent(factory.source, 0, false);
        if (!down || !up) throw DriverFailure(DriverRefusalCode::noRoute, "could not build text events", typed);
        down->unicode = chunk;
        up->unicode = chunk;
        EventStamp::base(*down, factory, 0);
        EventStamp::base(*up, factory, 0);
        pressAndRelease(env, pid, *down, *up);
        typed = true;
        // Runs after every chunk, the last included: four chunks add at least 40 ms to the call.
        env.platform.process.sleep(0.01);
    }
}

}  // namespace qel::driver
