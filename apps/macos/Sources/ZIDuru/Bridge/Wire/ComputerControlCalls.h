/*
 * Declares small request and answer records, each a struct with a members() table that gives the
 * key and limits of its fields. Most are a single flag or id; the capture consent answer is a
 * variant of three alternatives told apart by the text under "state". The typing switches are an
 * enumeration made from one macro list, which also supplies their raw texts. The codecs are
 * declared extern at the end and instantiated in the .cpp.
 */
#pragma once
// How the shell conducts computer use: acknowledging unsettled actions, the typing and animation
// switches, the pointer's visibility, priming the capture consent, and showing a task's preview.

#include <string>
#include <variant>
#include <vector>

#include "Bridge/Wire/BridgeRules.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_COMPUTER_TYPING_SETTING_CASES(X) X(typing, "typing") X(animation, "animation")

namespace qel {

struct ComputerAcknowledgeUnsettledParams {
    std::vector<std::string> actionIds;  // any texts, none twice; counted before compared
    static constexpr auto members() {
        using namespace json::decl;
        // The true asks for distinct ids. An empty list is refused, and 50 is also the most ids
        // that ComputerStateEvent::Unsettled lists, so the ids of one event fit in one call as
        // long as there is at least one and none repeats.
        return table(field<&ComputerAcknowledgeUnsettledParams::actionIds>("actionIds", Items{1, 50, true}));
    }
};

struct ComputerSetTypingParams {
    // Names the switch that enabled applies to, so setting both takes two calls.
    // ComputerStateEvent reports them as two separate flags, typing and typingAnimation.
    enum class Setting { QEL_COMPUTER_TYPING_SETTING_CASES(QEL_RAW_CASE) };
    Setting setting{};
    bool enabled = false;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ComputerSetTypingParams::setting>("setting"),
                     field<&ComputerSetTypingParams::enabled>("enabled"));
    }
};

struct ComputerSetPointerVisibleParams {
    bool visible = false;
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&ComputerSetPointerVisibleParams::visible>("visible"));
    }
};

struct ComputerPrimeCaptureConsentResult {
    struct Prepared {
        std::string primedAt;  // the date-time as received
        static constexpr auto members() {
            using namespace json::decl;
            // Declared as DateTime although the field stays a string, so the received spelling
            // survives.
            return table(literal("state", "prepared"), field<&Prepared::primedAt>("primedAt", DateTime{64}));
        }
    };
    // An empty struct is enough here: the literal is the whole message, and the type held in the
    // variant records the outcome.
    struct Denied {
        static constexpr auto members() { return json::decl::table(json::decl::literal("state", "denied")); }
    };
    struct Unavailable {
        static constexpr auto members() { return json::decl::table(json::decl::literal("state", "unavailable")); }
    };
    std::variant<Prepared, Denied, Unavailable> value;
    // Each alternative must declare "state" with a text of its own. A fourth outcome needs its
    // struct, its place in the variant and a codec line in both the header and the .cpp.
    static constexpr json::UnionInfo unionInfo() { return {"ComputerPrimeCaptureConsentResult", "state"}; }
};

struct ComputerPreviewShowParams {
    std::string taskId;
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&ComputerPreviewShowParams::taskId>("taskId", bridge_rules::kIdentifier));
    }
};

struct ComputerPreviewShowResult {
    bool shown = false;
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&ComputerPreviewShowResult::shown>("shown"));
    }
};

}  // namespace qel

// Expands the same list as the enumeration, so a case added to the macro gets its raw text without
// an edit here.
template <>
struct qel::RawValues<qel::ComputerSetTypingParams::Setting> {
    QEL_RAW_MEMBERS(qel::ComputerSetTypingParams::Setting, "Setting", QEL_COMPUTER_TYPING_SETTING_CASES)
};

extern template struct qel::json::Codec<qel::ComputerAcknowledgeUnsettledParams>;
extern template struct qel::json::Codec<qel::ComputerSetTypingParams>;
extern template struct qel::json::Codec<qel::ComputerSetPointerVisibleParams>;
extern template struct qel::json::Codec<qel::ComputerPrimeCaptureConsentResult>;
extern template struct qel::json::Codec<qel::ComputerPrimeCaptureConsentResult::Prepared>;
extern template struct qel::json::Codec<qel::ComputerPrimeCaptureConsentResult::Denied>;
extern template struct qel::json::Codec<qel::ComputerPrimeCaptureConsentResult::Unavailable>;
extern template struct qel::json::Codec<qel::ComputerPreviewShowParams>;
extern template struct qel::json::Codec<qel::ComputerPreviewShowResult>;
