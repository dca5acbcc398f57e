/*
 * Defines the records of two events that share a run identifier: one describes a run, with its
 * text, files and command, and the other an action on it. Each record lists its wire members and
 * their limits in members(), from which its codec is built. The paragraph template and the
 * enumeration lists are shared, so both events keep the same limits and texts while their C++
 * types stay apart.
 */
#pragma once
// The captured-text run the shell starts for the page, and the user's actions on it. Both carry
// paragraphs with rectangles in thousandths of the captured area; the run's and the action's are
// distinct types with the same rules.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/Wire/CommandOptions.h"
#include "Bridge/Wire/FileRef.h"
#include "platform/enums/RawValues.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_CAPTURE_TEXT_SCOPE_CASES(X) X(picked, "picked") X(all, "all")
#define QEL_CAPTURE_TEXT_SURFACE_CASES(X) X(capture, "capture") X(longScreenshot, "longScreenshot")
// The order counts: the first case is the value an Action has before one is read.
#define QEL_CAPTURE_TEXT_ACTION_CASES(X) \
    X(stop, "stop")                      \
    X(open, "open")                      \
    X(regenerate, "regenerate")          \
    X(adjust, "adjust")                  \
    X(version, "version")                \
    X(again, "again")                    \
    X(close, "close")

namespace qel {

namespace capture_text_events {

// Thousandths, so 250 to 750 covers the middle half of a side whatever the size of the area in
// pixels.
inline constexpr json::decl::Int kPosition{0, 1000};

// Tag is not used in the body; it only makes each use a type of its own. A run's paragraph
// therefore cannot be assigned to an action's, and has to be copied member by member.
template <class Tag>
struct Paragraph {
    struct Bounds {
        std::int64_t x1 = 0;
        std::int64_t y1 = 0;
        std::int64_t x2 = 0;  // not compared with x1
        std::int64_t y2 = 0;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Bounds::x1>("x1", kPosition), field<&Bounds::y1>("y1", kPosition),
                         field<&Bounds::x2>("x2", kPosition), field<&Bounds::y2>("y2", kPosition));
        }
    };
    std::string id;  // ids may repeat
    std::string text;
    // Empty when the paragraph has no known place; a rectangle of zeros is a valid value and does
    // not mean that.
    std::optional<Bounds> bounds;
    static constexpr auto members() {
        using namespace json::decl;
        // The pattern sets no upper length, so the bound of 16 does. These ids are shorter than
        // runId, which may have 128 characters.
        return table(field<&Paragraph::id>("id", Text{1, 16, "^[a-zA-Z0-9_-]+$"}),
                     field<&Paragraph::text>("text", Text{1, 100000}), field<&Paragraph::bounds>("bounds"));
    }
};

}  // namespace capture_text_events

struct CaptureTextRunEvent {
    enum class Surface { QEL_CAPTURE_TEXT_SURFACE_CASES(QEL_RAW_CASE) };
    enum class Scope { QEL_CAPTURE_TEXT_SCOPE_CASES(QEL_RAW_CASE) };
    using Paragraph = capture_text_events::Paragraph<struct CaptureTextRunParagraphTag>;
    std::string runId;
    // Starts as capture, the first case in its list.
    Surface surface{};
    std::optional<std::string> commandId;  // any text
    // Leave it empty when there is no question, since an empty string breaks the minimum length of
    // 1.
    std::optional<std::string> question;
    std::optional<CommandArguments> arguments;
    Scope scope{};
    std::vector<Paragraph> paragraphs;
    std::vector<FileRef> files;
    static constexpr auto members() {
        using namespace json::decl;
        using E = CaptureTextRunEvent;
        // commandId has only a length limit, while runId must also match the identifier pattern.
        // Paragraphs and files may both be empty, as no rule asks for one of them. The limits hold
        // per paragraph and per list, not for the total text.
        return table(field<&E::runId>("runId", bridge_rules::kIdentifier), field<&E::surface>("surface"),
                     field<&E::commandId>("commandId", Text{1, 128}), field<&E::question>("question", Text{1, 100000}),
                     field<&E::arguments>("arguments"), field<&E::scope>("scope"),
                     field<&E::paragraphs>("paragraphs", Items{0, 4000}), field<&E::files>("files", Items{0, 4}));
    }
};

// No rule ties the optional members to the action.
struct CaptureTextActionEvent {
    enum class Action { QEL_CAPTURE_TEXT_ACTION_CASES(QEL_RAW_CASE) };
    struct Adjust {
        std::string text;
        std::vector<std::string> adjustments;
        std::optional<CommandArguments> arguments;
        static constexpr auto members() {
            using namespace json::decl;
            // At most 8 adjustments, with no limit given here on the length of each; the text may
            // be empty.
            return table(field<&Adjust::text>("text", Text{0, 2000}), field<&Adjust::adjustments>("adjustments", Items{0, 8}),
                         field<&Adjust::arguments>("arguments"));
        }
    };
    // Repeats the scope, paragraphs and files of a run, with the same list limits of 4000 and 4,
    // so a change to one should be made to both.
    struct Reading {
        enum class Scope { QEL_CAPTURE_TEXT_SCOPE_CASES(QEL_RAW_CASE) };
        using Paragraph = capture_text_events::Paragraph<struct CaptureTextActionParagraphTag>;
        Scope scope{};
        std::vector<Paragraph> paragraphs;
        std::vector<FileRef> files;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Reading::scope>("scope"), field<&Reading::paragraphs>("paragraphs", Items{0, 4000}),
                         field<&Reading::files>("files", Items{0, 4}));
        }
    };
    std::string runId;
    Action action{};
    std::optional<Adjust> adjust;
    std::optional<CommandArguments> arguments;
    // Counted from 1 to 20, so 0 is out of range and cannot stand for "no version"; an empty
    // optional does.
    std::optional<std::int64_t> version;
    std::optional<Reading> reading;
    static constexpr auto members() {
        using namespace json::decl;
        using E = CaptureTextActionEvent;
        return table(field<&E::runId>("runId", bridge_rules::kIdentifier), field<&E::action>("action"),
                     field<&E::adjust>("adjust"), field<&E::arguments>("arguments"), field<&E::version>("version", Int{1, 20}),
                     field<&E::reading>("reading"));
    }
};

}  // namespace qel

// These specialisations stand outside the records because they must be in the namespace of
// RawValues and need the nested enumerations declared first. They come before the codec
// declarations, so the texts are known by the time a codec is built.
template <>
struct qel::RawValues<qel::CaptureTextRunEvent::Surface> {
    QEL_RAW_MEMBERS(qel::CaptureTextRunEvent::Surface, "Surface", QEL_CAPTURE_TEXT_SURFACE_CASES)
};
template <>
struct qel::RawValues<qel::CaptureTextRunEvent::Scope> {
    QEL_RAW_MEMBERS(qel::CaptureTextRunEvent::Scope, "Scope", QEL_CAPTURE_TEXT_SCOPE_CASES)
};
template <>
struct qel::RawValues<qel::CaptureTextActionEvent::Action> {
    QEL_RAW_MEMBERS(qel::CaptureTextActionEvent::Action, "Action", QEL_CAPTURE_TEXT_ACTION_CASES)
};
// The two Scope enumerations share a list but are different types, so each needs its own
// specialisation.
template <>
struct qel::RawValues<qel::CaptureTextActionEvent::Reading::Scope> {
    QEL_RAW_MEMBERS(qel::CaptureTextActionEvent::Reading::Scope, "Scope", QEL_CAPTURE_TEXT_SCOPE_CASES)
};

// A nested record added above needs a line here and its counterpart in CaptureTextEvents.cpp.
extern template struct qel::json::Codec<qel::CaptureTextRunEvent>;
extern template struct qel::json::Codec<qel::CaptureTextRunEvent::Paragraph>;
extern template struct qel::json::Codec<qel::CaptureTextRunEvent::Paragraph::Bounds>;
extern template struct qel::json::Codec<qel::CaptureTextActionEvent>;
extern template struct qel::json::Codec<qel::CaptureTextActionEvent::Adjust>;
extern template struct qel::json::Codec<qel::CaptureTextActionEvent::Reading>;
extern template struct qel::json::Codec<qel::CaptureTextActionEvent::Reading::Paragraph>;
extern template struct qel::json::Codec<qel::CaptureTextActionEvent::Reading::Paragraph::Bounds>;
