/*
 * Gives the JSON shape of four events: the pinned user apps, a task to open, queued input that was
 * withdrawn, and an action taken on a command's progress. The structs hold plain data, and their
 * members() tables carry the keys together with the limits on lengths, counts and patterns. Nested
 * records have tables of their own, so an outer table lists them as one field and leaves their
 * limits to them. Enumerations draw cases and texts from the macro lists, joined through the
 * RawValues specializations below.
 */
#pragma once
// Events about pinned user apps, tasks to open, withdrawn queued input and actions on a command's
// progress.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/Wire/CommandOptions.h"
#include "Bridge/Wire/FileRef.h"
#include "platform/enums/RawValues.h"
#include "Bridge/Wire/SocketUserAppEvents.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_PIN_FAMILY_CASES(X)     \
    X(systemSmall, "systemSmall")   \
    X(systemMedium, "systemMedium") \
    X(systemLarge, "systemLarge")
#define QEL_COMMAND_PROGRESS_ACTION_CASES(X) \
    X(cancel, "cancel")                      \
    X(open, "open")                          \
    X(change, "change")                      \
    X(run, "run")                            \
    X(edit, "edit")                          \
    X(pick, "pick")                          \
    X(regenerate, "regenerate")              \
    X(adjust, "adjust")                      \
    X(version, "version")                    \
    X(stop, "stop")                          \
    X(close, "close")

namespace qel {

struct UserAppPinsEvent {
    // One pinned item. An app can appear as itself or through one of its widgets, so appId alone
    // does not identify a pin; widgetId belongs to the identity.
    struct Pin {
        enum class Family { QEL_PIN_FAMILY_CASES(QEL_RAW_CASE) };
        std::string appId;
        std::optional<std::string> widgetId;  // null: the app itself is pinned
        std::optional<Family> family;
        static constexpr auto members() {
            using namespace json::decl;
            // The pattern, not the length bounds, limits widgetId: one lowercase letter and up to
            // 31 more characters make 1 to 32 in total. So "clock-2" passes, while "2clock",
            // "Clock" and an empty text do not. To say that no widget is meant, use null rather
            // than an empty text.
            return table(field<&Pin::appId>("appId", bridge_rules::kUserAppId),
                         nullable<&Pin::widgetId>("widgetId", Text{0, json::kMaxInt, "^[a-z][a-z0-9-]{0,31}$"}),
                         nullable<&Pin::family>("family"));
        }
    };
    std::vector<Pin> pins;
    static constexpr auto members() {
        using namespace json::decl;
        // An empty list is valid and means that nothing is pinned; 24 pins still fit, a 25th
        // breaks the rule.
        return table(field<&UserAppPinsEvent::pins>("pins", Items{0, 24}));
    }
};

struct TaskOpenEvent {
    std::string taskId;
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&TaskOpenEvent::taskId>("taskId", bridge_rules::kIdentifier));
    }
};

struct TaskQueueWithdrawnEvent {
    // Texts that were queued but not sent, kept in two lists so that the receiver can still tell
    // steering from followUp.
    struct Unsent {
        std::vector<std::string> steering;
        std::vector<std::string> followUp;
        static constexpr auto members() {
            using namespace json::decl;
            // Items without bounds sets no limit on the count, and no rule is given for the length
            // of a text. Code that shows or stores these has to cope with long lists.
            return table(field<&Unsent::steering>("steering", Items{}), field<&Unsent::followUp>("followUp", Items{}));
        }
    };
    std::string taskId;
    std::string runId;
    Unsent unsent;
    static constexpr auto members() {
        using namespace json::decl;
        using bridge_rules::kIdentifier;
        return table(field<&TaskQueueWithdrawnEvent::taskId>("taskId", kIdentifier),
                     field<&TaskQueueWithdrawnEvent::runId>("runId", kIdentifier),
                     field<&TaskQueueWithdrawnEvent::unsent>("unsent"));
    }
};

// The record does not tie its optional members to particular actions: every combination reads.
struct CommandProgressActionEvent {
    enum class Action { QEL_COMMAND_PROGRESS_ACTION_CASES(QEL_RAW_CASE) };
    // The lower bound 0 on text lets a composition consist of files alone, up to 10 of them. By
    // these rules both text and files may be empty at once.
    struct Compose {
        std::string text;
        std::vector<FileRef> files;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Compose::text>("text", Text{0, 100000}), field<&Compose::files>("files", Items{0, 10}));
        }
    };
    // Items{0, 8} bounds how many adjustments there are, not how long one is. Text may be empty,
    // so adjustments can come without any wording. The arguments here are separate from the
    // event's own arguments member.
    struct Adjust {
        std::string text;
        std::vector<std::string> adjustments;
        std::optional<CommandArguments> arguments;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Adjust::text>("text", Text{0, 2000}), field<&Adjust::adjustments>("adjustments", Items{0, 8}),
                         field<&Adjust::arguments>("arguments"));
        }
    };
    std::string target;  // the progress's target: no pattern
    Action action{};
    std::optional<CommandArguments> arguments;
    // The optional is instantiated while the enclosing class is still incomplete. A default member
    // initializer in Compose or Adjust can then fail to compile, so neither has one.
    std::optional<Compose> compose;
    std::optional<Adjust> adjust;
    std::optional<std::int64_t> version;
    static constexpr auto members() {
        using namespace json::decl;
        using E = CommandProgressActionEvent;
        // Unlike the texts in Compose and Adjust, target must not be empty. A version outside 1 to
        // 20, such as 0, breaks the rule; leaving it out is how an event says it has none.
        return table(field<&E::target>("target", Text{1, 128}), field<&E::action>("action"),
                     field<&E::arguments>("arguments"), field<&E::compose>("compose"), field<&E::adjust>("adjust"),
                     field<&E::version>("version", Int{1, 20}));
    }
};

}  // namespace qel

template <>
struct qel::RawValues<qel::UserAppPinsEvent::Pin::Family> {
    QEL_RAW_MEMBERS(qel::UserAppPinsEvent::Pin::Family, "Family", QEL_PIN_FAMILY_CASES)
};
// A new action goes into the case list alone; this specialization picks up its text from there.
// Code that switches over Action still has to handle it.
template <>
struct qel::RawValues<qel::CommandProgressActionEvent::Action> {
    QEL_RAW_MEMBERS(qel::CommandProgressActionEvent::Action, "Action", QEL_COMMAND_PROGRESS_ACTION_CASES)
};

// Nested records are listed besides their owners, because an explicit instantiation of the outer
// codec does not cover the codec of a nested type. A line added here needs its counterpart in the
// .cpp file.
extern template struct qel::json::Codec<qel::UserAppPinsEvent>;
extern template struct qel::json::Codec<qel::UserAppPinsEvent::Pin>;
extern template struct qel::json::Codec<qel::TaskOpenEvent>;
extern template struct qel::json::Codec<qel::TaskQueueWithdrawnEvent>;
extern template struct qel::json::Codec<qel::TaskQueueWithdrawnEvent::Unsent>;
extern template struct qel::json::Codec<qel::CommandProgressActionEvent>;
extern template struct qel::json::Codec<qel::CommandProgressActionEvent::Compose>;
extern template struct qel::json::Codec<qel::CommandProgressActionEvent::Adjust>;
