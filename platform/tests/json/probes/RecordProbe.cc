// Compiled by ctest, not linked into a test binary: each QEL_PROBE value is one mistake a record author
// can make, which must stop the build; QEL_PROBE=0 is the same file without a mistake and must build.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/json/Record.h"

namespace probe {

struct Item {
    std::string name;
    std::int64_t weight;
    static constexpr auto members() {
        using namespace qel::json::decl;
        // The reading order names a member by its key, as a string apart from the field that
        // declares it. Probe 4 misspells that string, so it matches no key of the table.
        return table(field<&Item::name>("name"), field<&Item::weight>("weight"),
#if QEL_PROBE == 4
                     readingOrder("weigth")
#else
                     readingOrder("weight")
#endif
        );
    }
};

struct Open {
    std::string id;
    static constexpr auto members() {
        using namespace qel::json::decl;
        return table(literal("kind", "open"), field<&Open::id>("id"));
    }
};

struct Close {
    std::string id;
    static constexpr auto members() {
        using namespace qel::json::decl;
#if QEL_PROBE == 2
        // Probe 2 leaves out the "kind" literal, so Frame would have an alternative that its
        // discriminating key cannot select.
        return table(field<&Close::id>("id"));
#else
        return table(literal("kind", "close"), field<&Close::id>("id"));
#endif
    }
};

// The union names the key that tells its alternatives apart, and each alternative states its own
// value for that key as a literal: "open" leads to Open and "close" to Close.
struct Frame {
    std::variant<Open, Close> value;
    static constexpr qel::json::UnionInfo unionInfo() { return {"Frame", "kind"}; }
};

// A message chosen by its channel, then by its kind, the kind read first.
struct Ping {
    static constexpr auto members() {
        using namespace qel::json::decl;
        return table(literal("channel", "control"), literal("kind", "ping"));
    }
};

struct Pong {
    static constexpr auto members() {
        using namespace qel::json::decl;
        return table(literal("channel", "control"), literal("kind", "pong"));
    }
};

struct Control {
    std::variant<Ping, Pong> value;
    static constexpr qel::json::UnionInfo unionInfo() { return {"Control", "kind"}; }
};

// The single alternative is itself a union, so the "channel" value has to come from the records
// inside Control. Ping and Pong both state "control", which lets the outer choice be made before
// the inner one on "kind".
struct Envelope {
    std::variant<Control> value;
    static constexpr qel::json::UnionInfo unionInfo() {
#if QEL_PROBE == 9
        // Probe 9 misspells "kind" in the reading order, giving a key that no record below this
        // union declares.
        return qel::json::UnionInfo{"Envelope", "channel"}.readingOrder("knid", "channel");
#else
        return qel::json::UnionInfo{"Envelope", "channel"}.readingOrder("kind", "channel");
#endif
    }
};

struct Yes {
    static constexpr auto members() {
        using namespace qel::json::decl;
        return table(literal("done", true));
    }
};

struct No {
    static constexpr auto members() {
        using namespace qel::json::decl;
#if QEL_PROBE == 3
        // Probe 3 gives both alternatives the value true, so "done" could no longer tell Yes from
        // No.
        return table(literal("done", true));
#else
        return table(literal("done", false));
#endif
    }
};

struct Done {
    std::variant<Yes, No> value;
    static constexpr qel::json::UnionInfo unionInfo() { return {"Done", "done"}; }
};

struct Scroll {
#if QEL_PROBE == 5
    // Probe 5 makes the member an integer while the table still declares it with flag, which the
    // correct build uses on a bool.
    std::int64_t smooth;
#else
    bool smooth;
#endif
    std::int64_t mode;
    std::int64_t speed;
    static constexpr auto members() {
        using namespace qel::json::decl;
#if QEL_PROBE == 6
        // Probe 6 lists speed ahead of mode, so its condition would depend on a member that has
        // not been read yet.
        return table(flag<&Scroll::smooth>("smooth"),
                     field<&Scroll::speed>("speed").readWhen<&Scroll::mode, std::int64_t{2}>(),
                     field<&Scroll::mode>("mode"));
#else
        // The condition on speed tests the mode already stored in the record, so mode must stand
        // earlier in the table. With mode 2 the speed is read; with mode 1 it is not.
        return table(flag<&Scroll::smooth>("smooth"), field<&Scroll::mode>("mode"),
                     field<&Scroll::speed>("speed").readWhen<&Scroll::mode, std::int64_t{2}>());
#endif
    }
};

struct Level {
    double level = 0.5;
    std::string label;
    static constexpr auto members() {
        using namespace qel::json::decl;
#if QEL_PROBE == 8
        // Probe 8 puts a numeric clamp on a string member, where the bounds 0.0 and 1.0 have no
        // meaning.
        return table(defaulted<&Level::level>("level", Clamp{0.0, 1.0}),
                     field<&Level::label>("label", Clamp{0.0, 1.0}));
#else
        return table(defaulted<&Level::level>("level", Clamp{0.0, 1.0}), field<&Level::label>("label"));
#endif
    }
};

struct Tint {
#if QEL_PROBE == 7
    // Probe 7 declares the defaulted member as an optional with no initializer, in place of a
    // plain string that starts as "red".
    std::optional<std::string> name;
#else
    std::string name = "red";
#endif
    static constexpr auto members() {
        using namespace qel::json::decl;
        return table(defaulted<&Tint::name>("name"));
    }
};

Item readItem(qel::json::Value v, const qel::json::Path& path) {
    const qel::json::Keyed c = qel::json::Keyed::strict(v, path, qel::json::keysOf<Item>());
    // Value initialization sets weight to 0, which matters because only name is read below.
    Item out{};
#if QEL_PROBE == 1
    // Probe 1 asks for a key that Item's table does not hold; the key is checked against the table
    // even when a member is read by hand.
    qel::json::readMember(c, out, "nmae");
#else
    qel::json::readMember(c, out, "name");
#endif
    return out;
}

// Templates are checked when they are instantiated, so these functions exist to make the compiler
// build a decoder for each record. Without a call here, a mistake in a members() table could go
// unnoticed.
Frame frame(std::string_view text) { return qel::json::decode<Frame>(text); }
Envelope envelope(std::string_view text) { return qel::json::decode<Envelope>(text); }
Done done(std::string_view text) { return qel::json::decode<Done>(text); }
Item item(std::string_view text) { return qel::json::decode<Item>(text); }
Scroll scroll(std::string_view text) { return qel::json::decode<Scroll>(text); }
Level level(std::string_view text) { return qel::json::decode<Level>(text); }
Tint tint(std::string_view text) { return qel::json::decode<Tint>(text); }

}  // namespace probe
