#pragma once
// The agent service's pending notices about tasks, read strictly (unknown members refused, every rule
// with its own text, one bad notice fails the list), and the person's reply to an open request,
// written only.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Bridge/Wire/BridgeRules.h"
#include "platform/json/Record.h"

namespace qel {

struct TaskNotice {
    enum class Kind { needsInput, needsConfirmation, completed, failed, resolved };
    static constexpr std::int64_t maxPending = 50;
    static constexpr std::int64_t maxOptions = 8;

    // The open request a notice asks about.
    struct Request {
        std::string id;
        std::int64_t revision = 1;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Request::id>("id", bridge_rules::kIdentifier),
                         field<&Request::revision>("revision", Int{1, json::kMaxInt}));
        }
    };

    std::string id;
    Kind kind{};
    std::string taskId;
    std::string taskTitle;  // may be empty
    std::optional<Request> request;
    std::optional<std::string> preview;
    std::vector<std::string> options;  // suggested answers; empty when the document has none
    std::string createdAt;             // as the service wrote it, never parsed

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&TaskNotice::id>("id", bridge_rules::kIdentifier), field<&TaskNotice::kind>("kind"),
                     field<&TaskNotice::taskId>("taskId", bridge_rules::kIdentifier),
                     field<&TaskNotice::taskTitle>("taskTitle", Text{0, 200}), field<&TaskNotice::request>("request"),
                     field<&TaskNotice::preview>("preview", Text{0, 500}),
                     defaultedWhenAbsent<&TaskNotice::options>(
                         "options", Each{Text{0, 500}, Items{0, maxOptions}, "options must have at most 500 characters."}),
                     field<&TaskNotice::createdAt>("createdAt"));
    }
};
extern template struct json::Codec<TaskNotice::Request>;
extern template struct json::Codec<TaskNotice>;

struct TaskNoticesResponse {
    std::vector<TaskNotice> notices;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&TaskNoticesResponse::notices>("notices", Items{0, TaskNotice::maxPending}));
    }
};
extern template struct json::Codec<TaskNoticesResponse>;

// {"requestId", "revision", "answer": one of {"answer": text}, {"decision": "declined"|"once"|"session"},
// {"skipped": true}}; written as the record holds it, without checks.
struct ConfirmReply {
    struct Text {
        std::string text;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Text::text>("answer"));
        }
    };
    enum class Decision { declined, once, session };
    struct Decided {
        Decision decision{};
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Decided::decision>("decision"));
        }
    };
    struct Skipped {
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("skipped", true));
        }
    };
    // Written as an object holding the one member of its case.
    struct Answer {
        std::variant<Text, Decided, Skipped> value;
        Answer() = default;
        Answer(Text t) : value(std::move(t)) {}
        Answer(Decision d) : value(Decided{d}) {}
        Answer(Skipped s) : value(s) {}
        static constexpr json::UnionInfo unionInfo() { return json::UnionInfo{"Answer", {}}.byMember(); }
    };

    std::string requestId;
    std::int64_t revision = 0;
    Answer answer;

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ConfirmReply::requestId>("requestId"), field<&ConfirmReply::revision>("revision"),
                     field<&ConfirmReply::answer>("answer"));
    }
};
extern template struct json::Codec<ConfirmReply>;

}  // namespace qel

template <>
struct qel::RawValues<qel::TaskNotice::Kind> {
    using E = qel::TaskNotice::Kind;
    static constexpr std::string_view name = "Kind";
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::needsInput, "needsInput"},
                                                                 {E::needsConfirmation, "needsConfirmation"},
                                                                 {E::completed, "completed"},
                                                                 {E::failed, "failed"},
                                                                 {E::resolved, "resolved"}});
};
template <>
struct qel::RawValues<qel::ConfirmReply::Decision> {
    using E = qel::ConfirmReply::Decision;
    static constexpr std::string_view name = "Decision";
    static constexpr auto entries =
        std::to_array<RawEntry<E>>({{E::declined, "declined"}, {E::once, "once"}, {E::session, "session"}});
};
