/*
 * Checks that the key chords and element tokens written here are the ones the driver reads, and
 * that menu shortcuts are matched against a requested key. The first two tests compare with a JSON
 * fixture: one tries each key with each set of modifiers against the fixture's name tables, the
 * other compares complete strings. The shortcut test needs no fixture; its table covers the two
 * ways a menu item can state its key, by character or by virtual key code, and its modifier mask.
 */
#include "Computer/Native/NativeKeyChord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Computer/Native/NativeObservation.h"
#include "Computer/Native/NativeTestElements.h"
#include "platform/json/Record.h"

namespace qel {
namespace {

using K = ComputerKeyName;
using M = ComputerModifier;
using NativeKeyChord::MenuShortcut;

// The texts shared with the driver's tests.
struct DriverTexts {
    struct Chord {
        std::string key;
        std::vector<std::string> modifiers;
        std::string chord;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            // The quoted names are the keys in the fixture, so a rename must be made in both
            // places.
            return table(field<&Chord::key>("key"), field<&Chord::modifiers>("modifiers"), field<&Chord::chord>("chord"));
        }
    };
    struct Token {
        std::string snapshotId;
        std::int64_t index = 0;
        std::string token;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Token::snapshotId>("snapshotId"), field<&Token::index>("index"),
                         field<&Token::token>("token"));
        }
    };
    std::map<std::string, std::int64_t> keyCodes;
    std::map<std::string, std::int64_t> modifiers;
    std::vector<Chord> chords;
    std::vector<Token> tokens;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&DriverTexts::keyCodes>("keyCodes"), field<&DriverTexts::modifiers>("modifiers"),
                     field<&DriverTexts::chords>("chords"), field<&DriverTexts::tokens>("tokens"));
    }
};

// Reads the fixture from the source tree on each call, so the tests share no loaded state.
DriverTexts sharedTexts() {
    const auto path = std::filesystem::path(QEL_SOURCE_DIR) / "tools/qel-wire/fixtures/shared/DriverTexts.json";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return json::decode<DriverTexts>(text.str());
}

// Cuts at each plus sign: "a+b" gives "a" and "b". The last piece has no sign after it and is
// added once the loop ends, so n signs give n + 1 pieces.
std::vector<std::string> split(const std::string& chord) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : chord) {
        if (c == '+') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    pieces.push_back(piece);
    return pieces;
}

TEST(NativeKeyChord, EveryChordTheWriterCanMakeUsesOnlyTheDriversNames) {
    const DriverTexts texts = sharedTexts();
    // Pins the size of the fixture's key table, so a key added or removed there shows up here.
    ASSERT_EQ(texts.keyCodes.size(), 70u);
    const std::vector<M> all{M::cmd, M::shift, M::option, M::ctrl};
    for (const K key : allCases<K>()) {
        // The 16 masks stand for the subsets of the four modifiers, with bit i selecting all[i].
        // Mask 5, binary 0101, gives cmd and option.
        for (unsigned mask = 0; mask < 16; ++mask) {
            std::vector<M> modifiers;
            for (unsigned bit = 0; bit < 4; ++bit) {
                if (mask & (1u << bit)) modifiers.push_back(all[bit]);
            }
            const std::string chord = NativeKeyChord::chord(key, modifiers);
            const auto pieces = split(chord);
            ASSERT_FALSE(pieces.empty());
            // The key name comes last in a chord; the pieces before it must be modifiers.
            EXPECT_TRUE(texts.keyCodes.contains(pieces.back())) << chord;
            for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
                EXPECT_TRUE(texts.modifiers.contains(pieces[i])) << chord;
            }
            // The name checks alone would pass if a modifier were dropped or written twice; the
            // count rules that out.
            EXPECT_EQ(pieces.size(), modifiers.size() + 1) << chord;
        }
        // A menu virtual key, where the key has one, is the driver's code for the same name.
        if (const auto code = NativeKeyChord::virtualKey(key)) {
            EXPECT_EQ(texts.keyCodes.at(std::string(rawValue(key))), *code) << rawValue(key);
        }
    }
}

TEST(NativeKeyChord, SharedChordsAndTokens) {
    const DriverTexts texts = sharedTexts();
    for (const auto& c : texts.chords) {
        const auto key = fromRawValue<K>(c.key);
        ASSERT_TRUE(key) << c.key;
        std::vector<M> modifiers;
        for (const auto& m : c.modifiers) modifiers.push_back(*fromRawValue<M>(m));
        EXPECT_EQ(NativeKeyChord::chord(*key, modifiers), c.chord);
    }
    for (const auto& t : texts.tokens) {
        // The token depends on the snapshot id and the element index; the role is just there to
        // build an element.
        EXPECT_EQ(NativeObservation::token(t.snapshotId, native_test::El(t.index, std::nullopt, "AXButton")), t.token);
    }
}

TEST(NativeKeyChord, MenuShortcuts) {
    struct Case {
        const char* name;
        const char* character;  // none when null
        std::optional<std::int64_t> virtualKey;
        std::int64_t mask;
        K key;
        std::vector<M> modifiers;
        bool matches;
    };
    // Modifiers must agree exactly. Command is required unless bit 8 is set, bit 4 asks for
    // control, and a modifier the mask does not ask for is refused. The character is compared
    // without regard to case, as "S" and "k" both match. Either statement of the key is enough:
    // "\r" matches return despite the wrong code 48, and code 36 matches it despite an empty
    // character. A code of 0 does not match the letter a, because letters have no virtual key to
    // compare with.
    const Case cases[] = {
        {"character, command", "S", std::nullopt, 0, K::s, {M::cmd}, true},
        {"shift not in the mask", "S", std::nullopt, 0, K::s, {M::cmd, M::shift}, false},
        {"no-command bit", "Q", std::nullopt, 8, K::q, {}, true},
        {"no-command bit refuses cmd", "Q", std::nullopt, 8, K::q, {M::cmd}, false},
        {"every modifier", "k", std::nullopt, 1 | 2 | 4, K::k, {M::ctrl, M::option, M::shift, M::cmd}, true},
        {"control missing", "k", std::nullopt, 4, K::k, {M::cmd}, false},
        {"virtual key of delete", nullptr, 51, 0, K::delete_, {M::cmd}, true},
        {"character of delete", "\u007F", std::nullopt, 0, K::delete_, {M::cmd}, true},
        {"function key character", "\uF704", std::nullopt, 0, K::f1, {M::cmd}, true},
        {"virtual key wins over an empty character", "", 36, 0, K::return_, {M::cmd}, true},
        {"wrong virtual key, empty character", "", 48, 0, K::return_, {M::cmd}, false},
        {"wrong virtual key, matching character", "\r", 48, 0, K::return_, {M::cmd}, true},
        {"letters have no virtual key", nullptr, 0, 0, K::a, {M::cmd}, false},
        {"digit", "5", std::nullopt, 0, K::digit5, {M::cmd}, true},
        {"nothing to compare", nullptr, std::nullopt, 0, K::a, {M::cmd}, false},
    };
    for (const Case& c : cases) {
        MenuShortcut shortcut{std::nullopt, c.virtualKey, c.mask};
        // Keeps a missing character apart from an empty one; the table has rows for both.
        if (c.character != nullptr) shortcut.character = std::string(c.character);
        EXPECT_EQ(NativeKeyChord::matches(shortcut, c.key, c.modifiers), c.matches) << c.name;
    }
}

}  // namespace
}  // namespace qel
