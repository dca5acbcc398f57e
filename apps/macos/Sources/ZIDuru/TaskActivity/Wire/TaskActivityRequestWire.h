#pragma once
// A pending request of a run: a confirmation of a grant (with an optional review of it) or a request for
// input. The variant's "kind" is written first and is not stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "Bridge/BridgeCoding.h"
#include "TaskActivity/Wire/TaskActivityGrantWire.h"
#include "TaskActivity/Wire/TaskActivityRules.h"

namespace qel {

namespace taskActivity {

// The members both kinds of request begin with, under the same rules.
template <class Request>
constexpr auto requestHead(std::string_view kind) {
    using namespace json::decl;
    return table(literal("kind", kind), field<&Request::requestId>("requestId", kIdentifier),
                 field<&Request::revision>("revision", Int{1, json::kMaxInt}), field<&Request::createdAt>("createdAt"),
                 field<&Request::subagent>("subagent", Text{0, 1024}));
}

}  // namespace taskActivity

// The variants hold no default member initializers: the union's std::variant must see them as
// default-constructible before the enclosing struct is complete. Build them with braces ({}).
struct TaskActivityRequestWire {
    struct Confirmation {
        struct Review {
            enum class Outcome { flagged, unavailable };

            Outcome outcome;
            std::string reason;

            static constexpr auto members() {
                using namespace json::decl;
                return table(field<&Review::outcome>("outcome"), field<&Review::reason>("reason", Text{0, 500}));
            }
        };

        std::string requestId;
        std::int64_t revision;
        std::string createdAt;
        std::optional<std::string> subagent;
        TaskActivityGrantWire scope;
        std::string title;
        std::string detail;
        bool detailClipped;
        std::optional<std::string> allowlistEntry;
        std::optional<Review> review;

        static constexpr auto members() {
            using namespace json::decl;
            return std::tuple_cat(taskActivity::requestHead<Confirmation>("confirmation"),
                                  table(field<&Confirmation::scope>("scope"),
                                        field<&Confirmation::title>("title", Text{0, 500}),
                                        field<&Confirmation::detail>("detail", Text{0, 20000}),
                                        field<&Confirmation::detailClipped>("detailClipped"),
                                        field<&Confirmation::allowlistEntry>("allowlistEntry", Text{1, 500}),
                                        field<&Confirmation::review>("review")));
        }
    };

    struct Input {
        std::string requestId;
        std::int64_t revision;
        std::string createdAt;
        std::optional<std::string> subagent;
        std::string title;
        std::vector<std::string> options;
        std::optional<std::string> viewCallId;

        static constexpr auto members() {
            using namespace json::decl;
            return std::tuple_cat(taskActivity::requestHead<Input>("input"),
                                  table(field<&Input::title>("title", Text{0, 4000}),
                                        field<&Input::options>("options", Items{0, 8}),
                                        field<&Input::viewCallId>("viewCallId", Text{1, 256})));
        }
    };

    std::variant<Confirmation, Input> value;
    static constexpr json::UnionInfo unionInfo() { return {"TaskActivityRequestWire", "kind"}; }
};
extern template struct json::Codec<TaskActivityRequestWire>;

}  // namespace qel

template <>
struct qel::RawValues<qel::TaskActivityRequestWire::Confirmation::Review::Outcome> {
    using E = qel::TaskActivityRequestWire::Confirmation::Review::Outcome;
    static constexpr std::string_view name = "Outcome";
    static constexpr auto entries =
        std::to_array<qel::RawEntry<E>>({{E::flagged, "flagged"}, {E::unavailable, "unavailable"}});
};
