/*
 * Defines one requested shortcut and the answer to it, which are tied together by the id that both
 * carry. The answer is a union told apart by the boolean "registered", and only its refused form
 * has a reason.
 */
#pragma once
// Global shortcuts the page asks for, and the shell's answer for each.

#include <string>
#include <variant>

#include "Bridge/Wire/BridgeRules.h"

namespace qel {

struct ShortcutRegistration {
    std::string id;
    std::string accelerator;
    static constexpr auto members() {
        using namespace json::decl;
        // An accelerator of 1 to 100 characters passes here whatever it says; one that cannot be
        // read is answered with the reason invalid.
        return table(field<&ShortcutRegistration::id>("id", bridge_rules::kIdentifier),
                     field<&ShortcutRegistration::accelerator>("accelerator", Text{1, 100}));
    }
};
extern template struct json::Codec<ShortcutRegistration>;

struct ShortcutResult {
    struct Registered {
        std::string id;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Registered::id>("id"), literal("registered", true));
        }
    };
    struct NotRegistered {
        // invalid: the accelerator could not be read; unavailable: it could not be registered.
        enum class Reason { unavailable, invalid };
        std::string id;
        Reason reason{};
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&NotRegistered::id>("id"), literal("registered", false),
                         field<&NotRegistered::reason>("reason"));
        }
    };
    // A default-constructed value holds Registered, so a failure must be assigned explicitly.
    std::variant<Registered, NotRegistered> value;
    static constexpr json::UnionInfo unionInfo() { return {"ShortcutResult", "registered"}; }
};
extern template struct json::Codec<ShortcutResult>;

}  // namespace qel

template <>
struct qel::RawValues<qel::ShortcutResult::NotRegistered::Reason> {
    using E = qel::ShortcutResult::NotRegistered::Reason;
    static constexpr std::string_view name = "Reason";
    // Written by hand rather than from a case list: a new Reason needs its own entry here as well.
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::unavailable, "unavailable"}, {E::invalid, "invalid"}});
};
