#pragma once
// What the shell observes while a recording runs: clicks, key presses with their modifiers, typed text,
// app and window switches (times in seconds of the movie), and the settled screen changes the change
// detector reports. Keys and modifiers carry the names and symbols they are shown and described under.
// Plain values; nothing here fails.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/enums/RawValues.h"
#include "platform/geometry/Geometry.h"

namespace qel {

// Modifier keys as bits: control 1, option 2, shift 4, command 8. Other bits are kept but mean nothing.
struct RecordingModifiers {
    std::int64_t rawValue = 0;

    static const RecordingModifiers control;
    static const RecordingModifiers option;
    static const RecordingModifiers shift;
    static const RecordingModifiers command;

    constexpr RecordingModifiers() = default;
    constexpr explicit RecordingModifiers(std::int64_t raw) : rawValue(raw) {}
    // The union of the members.
    constexpr RecordingModifiers(std::initializer_list<RecordingModifiers> members) {
        for (const RecordingModifiers& m : members) rawValue |= m.rawValue;
    }

    constexpr bool contains(RecordingModifiers member) const { return (rawValue & member.rawValue) == member.rawValue; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    // "⌃⌥⇧⌘" order, only the members held; other bits are ignored.
    std::string symbols() const;
    // Control or command held; shift and option alone do not make a shortcut.
    constexpr bool makesShortcut() const { return (rawValue & 9) != 0; }

    friend constexpr bool operator==(const RecordingModifiers&, const RecordingModifiers&) = default;
};

inline constexpr RecordingModifiers RecordingModifiers::control(1);
inline constexpr RecordingModifiers RecordingModifiers::option(2);
inline constexpr RecordingModifiers RecordingModifiers::shift(4);
inline constexpr RecordingModifiers RecordingModifiers::command(8);

// The key of a key event. `delete_` erases backwards, `forwardDelete` forwards.
struct RecordingKey {
    enum class Kind {
        character,
        space,
        returnKey,
        tab,
        delete_,
        forwardDelete,
        escape,
        left,
        right,
        up,
        down,
        home,
        end,
        pageUp,
        pageDown,
        function,
    };

    Kind kind = Kind::space;
    std::string character;     // only for `character`
    std::int64_t number = 0;   // only for `function`

    static RecordingKey named(Kind kind) { return RecordingKey{kind, {}, 0}; }
    static RecordingKey characters(std::string text) { return RecordingKey{Kind::character, std::move(text), 0}; }
    static RecordingKey functionKey(std::int64_t n) { return RecordingKey{Kind::function, {}, n}; }

    // "Space", "Return", ..., "F12"; a character key is its own text.
    std::string englishName() const;
    // "↩", "⇥", ...; none for the space bar; a function key shows its name.
    std::optional<std::string> symbol() const;

    // Same case and equal payload; the payload of other cases does not take part.
    friend bool operator==(const RecordingKey& a, const RecordingKey& b);
};

struct RecordingClick {
    enum class Button { left, right, other };

    Button button = Button::left;
    std::int64_t count = 1;
    geometry::Point location;
    std::optional<std::string> role;
    std::optional<std::string> title;

    friend bool operator==(const RecordingClick&, const RecordingClick&) = default;
};

struct RecordingInputEvent {
    struct Click {
        RecordingClick click;
        friend bool operator==(const Click&, const Click&) = default;
    };
    struct Keys {
        RecordingModifiers modifiers;
        RecordingKey key;
        friend bool operator==(const Keys&, const Keys&) = default;
    };
    struct Text {
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct AppSwitch {
        std::string name;
        std::optional<std::string> bundleID;
        friend bool operator==(const AppSwitch&, const AppSwitch&) = default;
    };
    struct WindowSwitch {
        std::string title;
        friend bool operator==(const WindowSwitch&, const WindowSwitch&) = default;
    };
    using Kind = std::variant<Click, Keys, Text, AppSwitch, WindowSwitch>;

    double time = 0;  // seconds from the start of the movie
    Kind kind;

    friend bool operator==(const RecordingInputEvent&, const RecordingInputEvent&) = default;
};

// A settled change: when the screen began to change, when it was still again, and the share (0...1) of
// sample cells that differ between before and after.
struct RecordingScreenChange {
    double time = 0;
    double settled = 0;
    double fraction = 0;
    friend bool operator==(const RecordingScreenChange&, const RecordingScreenChange&) = default;
};

}  // namespace qel

template <>
struct qel::RawValues<qel::RecordingClick::Button> {
    static constexpr std::string_view name = "RecordingClick.Button";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::RecordingClick::Button>>({
        {qel::RecordingClick::Button::left, "left"},
        {qel::RecordingClick::Button::right, "right"},
        {qel::RecordingClick::Button::other, "other"},
    });
};

template <>
struct std::hash<qel::RecordingModifiers> {
    std::size_t operator()(const qel::RecordingModifiers& m) const noexcept { return std::hash<std::int64_t>{}(m.rawValue); }
};

template <>
struct std::hash<qel::RecordingKey> {
    std::size_t operator()(const qel::RecordingKey& k) const noexcept;
};
