/*
 * Models a grant as exactly one of three shapes, each with a members() table that opens with its
 * literal "kind" and goes on with the wire names and limits of its fields. The union info names
 * "kind" as the member that tells the shapes apart. The enumerations inside the shapes get their
 * strings from the RawValues specializations at the end, so a new enumerator has to be added there
 * as well.
 */
#pragma once
// What a confirmation asks the person to allow: a file operation, a tool, or access to a computer-use
// target. The variant's "kind" is written first and is not stored.

#include <string>
#include <variant>
#include <vector>

#include "Bridge/BridgeCoding.h"

namespace qel {

// The variants hold no default member initializers: the union's std::variant must see them as
// default-constructible before the enclosing struct is complete. Build them with braces ({}).
struct TaskActivityGrantWire {
    // Built with braces, File{} is read and inside, the first enumerators. A plain local "File f;"
    // leaves both fields indeterminate.
    struct File {
        enum class Tool { read, write, edit };
        enum class Location { inside, outside };

        Tool tool;
        Location location;

        static constexpr auto members() {
            using namespace json::decl;
            // No path is part of this record; it says only whether the location is inside or
            // outside.
            return table(literal("kind", "file"), field<&File::tool>("tool"), field<&File::location>("location"));
        }
    };

    struct Tool {
        // The wire calls this enumeration Tool too; a member type cannot share its enclosing type's name.
        enum class Tool_ { bash, command, mcp, web, app, automation, computer };

        Tool_ tool;

        static constexpr auto members() {
            using namespace json::decl;
            // The wire key stays "tool"; the trailing underscore exists only in the C++ type name.
            return table(literal("kind", "tool"), field<&Tool::tool>("tool"));
        }
    };

    struct ComputerAccess {
        enum class TargetKind { browser, application };
        enum class Persistence { run, saved };

        TargetKind targetKind;
        std::string targetLabel;
        // Not optional: having no origins is expressed as an empty list.
        std::vector<std::string> origins;
        Persistence persistence;

        static constexpr auto members() {
            using namespace json::decl;
            // Items{0, 32} bounds the number of origins, not the length of each one. The label may
            // be empty but not longer than 256.
            return table(literal("kind", "computerAccess"), field<&ComputerAccess::targetKind>("targetKind"),
                         field<&ComputerAccess::targetLabel>("targetLabel", Text{0, 256}),
                         field<&ComputerAccess::origins>("origins", Items{0, 32}),
                         field<&ComputerAccess::persistence>("persistence"));
        }
    };

    // File comes first, so a default-constructed grant holds a File with read and inside, because
    // std::variant value-initializes its first alternative. Reordering the alternatives would
    // change that default.
    std::variant<File, Tool, ComputerAccess> value;
    static constexpr json::UnionInfo unionInfo() { return {"TaskActivityGrantWire", "kind"}; }
};
// Pairs with the explicit instantiation in the .cpp file, which has to be linked in wherever the
// codec is used.
extern template struct json::Codec<TaskActivityGrantWire>;

}  // namespace qel

template <>
struct qel::RawValues<qel::TaskActivityGrantWire::File::Tool> {
    using E = qel::TaskActivityGrantWire::File::Tool;
    // The enumeration Tool_ below carries the same name, "Tool", so this text alone does not
    // identify the type.
    static constexpr std::string_view name = "Tool";
    static constexpr auto entries =
        std::to_array<qel::RawEntry<E>>({{E::read, "read"}, {E::write, "write"}, {E::edit, "edit"}});
};

template <>
struct qel::RawValues<qel::TaskActivityGrantWire::File::Location> {
    using E = qel::TaskActivityGrantWire::File::Location;
    static constexpr std::string_view name = "Location";
    // The strings are what goes over the wire and must stay stable even if the enumerators are
    // renamed.
    static constexpr auto entries = std::to_array<qel::RawEntry<E>>({{E::inside, "inside"}, {E::outside, "outside"}});
};

template <>
struct qel::RawValues<qel::TaskActivityGrantWire::Tool::Tool_> {
    using E = qel::TaskActivityGrantWire::Tool::Tool_;
    static constexpr std::string_view name = "Tool";
    // The strings happen to equal the enumerators' names, but the pairing is written out by hand,
    // so a new tool needs its own entry.
    static constexpr auto entries = std::to_array<qel::RawEntry<E>>({{E::bash, "bash"},
                                                                      {E::command, "command"},
                                                                      {E::mcp, "mcp"},
                                                                      {E::web, "web"},
                                                                      {E::app, "app"},
                                                                      {E::automation, "automation"},
                                                                      {E::computer, "computer"}});
};

template <>
struct qel::RawValues<qel::TaskActivityGrantWire::ComputerAccess::TargetKind> {
    using E = qel::TaskActivityGrantWire::ComputerAccess::TargetKind;
    static constexpr std::string_view name = "TargetKind";
    // These strings are separate from the target record's "kind" values in ComputerActivityWire.h:
    // there the non-browser shape is "native", here it is "application".
    static constexpr auto entries =
        std::to_array<qel::RawEntry<E>>({{E::browser, "browser"}, {E::application, "application"}});
};

template <>
struct qel::RawValues<qel::TaskActivityGrantWire::ComputerAccess::Persistence> {
    using E = qel::TaskActivityGrantWire::ComputerAccess::Persistence;
    static constexpr std::string_view name = "Persistence";
    // Persistence{} is run, the first enumerator, so a value-initialized ComputerAccess does not
    // start out as saved.
    static constexpr auto entries = std::to_array<qel::RawEntry<E>>({{E::run, "run"}, {E::saved, "saved"}});
};
