#pragma once
// What a step or condition aims at: an element by reference or by description, or a pixel point on a
// capture image. None of these carry a discriminating member: the members present choose the form.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Bridge/BridgeCoding.h"
#include "Computer/Wire/ComputerWireRules.h"

namespace qel {

struct ComputerLocatorWire {
    // An element named by the `ref` an earlier observation returned.
    struct Ref {
        std::string ref;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Ref::ref>("ref", ComputerWireKind::reference));
        }
    };

    // An element described by up to five texts; at least one is needed.
    struct Semantic {
        std::optional<std::string> role;
        std::optional<std::string> name;
        std::optional<std::string> label;
        std::optional<std::string> placeholder;
        std::optional<std::string> text;

        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Semantic::role>("role", Text{1, 64}), field<&Semantic::name>("name", Text{1, 200}),
                         field<&Semantic::label>("label", Text{1, 200}),
                         field<&Semantic::placeholder>("placeholder", Text{1, 200}),
                         field<&Semantic::text>("text", Text{1, 200}));
        }
        static void checkMembers(const Semantic& s, const json::Keyed& c);
    };

    std::variant<Ref, Semantic> value;

    static ComputerLocatorWire ref(std::string ref) { return {Ref{std::move(ref)}}; }
    static ComputerLocatorWire semantic(Semantic s) { return {std::move(s)}; }

    // A "ref" member (null included) makes a reference locator that must stand alone; any other object
    // is read as a description.
    static constexpr json::UnionInfo unionInfo() { return json::UnionInfo{"ComputerLocatorWire", "ref"}.byPresence(); }
};
extern template struct json::Codec<ComputerLocatorWire>;

struct ComputerImagePointWire {
    std::string capture;
    std::int64_t x = 0;
    std::int64_t y = 0;

    ComputerImagePointWire() = default;
    // A coordinate below 0 is stored as 0.
    ComputerImagePointWire(std::string capture, std::int64_t x, std::int64_t y);

    static constexpr auto members() {
        using namespace json::decl;
        using W = ComputerImagePointWire;
        return table(field<&W::capture>("capture", ComputerWireKind::reference),
                     field<&W::x>("x", Int{0, json::kMaxInt}), field<&W::y>("y", Int{0, json::kMaxInt}));
    }
};
extern template struct json::Codec<ComputerImagePointWire>;

// An element or a point on a capture image; an object with "capture" is an image point.
struct ComputerPointLocatorWire {
    std::variant<ComputerLocatorWire, ComputerImagePointWire> value;

    static ComputerPointLocatorWire element(ComputerLocatorWire locator) { return {std::move(locator)}; }
    static ComputerPointLocatorWire imagePoint(ComputerImagePointWire point) { return {std::move(point)}; }

    // The element locator, none for an image point.
    std::optional<ComputerLocatorWire> element() const;
    bool isImagePoint() const { return std::holds_alternative<ComputerImagePointWire>(value); }

    // Written as the inner record's object, nothing added.
    static constexpr json::UnionInfo unionInfo() {
        return json::UnionInfo{"ComputerPointLocatorWire", "capture"}.byPresence();
    }
};
extern template struct json::Codec<ComputerPointLocatorWire>;

}  // namespace qel
