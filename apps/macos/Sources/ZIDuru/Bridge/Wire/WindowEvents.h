/*
 * Describes the window, appearance and shortcut events as structs whose members() tables tie each
 * field to its JSON key and limits. Enumerations come from X-macro lists that are expanded twice,
 * once into the enum's cases and once into its raw texts, so the two can't drift apart. The
 * RawValues specializations follow the structs because they name the nested enums, and come before
 * the extern codec declarations that close the header.
 */
#pragma once
// Events about the page's window, the system appearance and the shortcuts that fire.

#include <optional>
#include <string>

#include "Bridge/Wire/CommandOptions.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_SHORTCUT_COMMAND_INTENT_CASES(X) X(run, "run") X(choose, "choose") X(edit, "edit")
// The list order sets the enumerators' values, while the quoted text is what stands for a case in
// JSON; changing a text changes the message format.
#define QEL_SHORTCUT_SELECTION_KIND_CASES(X) X(text, "text") X(cells, "cells") X(unknown, "unknown")
#define QEL_SHORTCUT_SCREENSHOT_MODE_CASES(X) X(screenshot, "screenshot") X(record, "record")

namespace qel {

struct WindowActiveEvent {
    bool active = false;
    static constexpr auto members() { return json::decl::table(json::decl::field<&WindowActiveEvent::active>("active")); }
};

struct WindowVisibilityEvent {
    bool visible = false;
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&WindowVisibilityEvent::visible>("visible"));
    }
};

struct AccessibilityReduceTransparencyEvent {
    bool reduce = false;
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&AccessibilityReduceTransparencyEvent::reduce>("reduce"));
    }
};

struct AppearanceSystemEvent {
    std::string accentColor;  // "#" and six lower-case hex digits; only the pattern bounds it
    bool liquidGlass = false;
    static constexpr auto members() {
        using namespace json::decl;
        // The length range is left open because the pattern already fixes it at seven characters:
        // "#0a84ff" matches, while "#0A84FF" and "#fff" do not.
        return table(field<&AppearanceSystemEvent::accentColor>("accentColor", Text{0, json::kMaxInt, "^#[0-9a-f]{6}$"}),
                     field<&AppearanceSystemEvent::liquidGlass>("liquidGlass"));
    }
};

// A launched command; an absent intent stands for "run".
struct ShortcutCommandEvent {
    enum class Intent { QEL_SHORTCUT_COMMAND_INTENT_CASES(QEL_RAW_CASE) };
    struct Target {
        enum class SelectionKind { QEL_SHORTCUT_SELECTION_KIND_CASES(QEL_RAW_CASE) };
        std::string id;
        std::string app;
        bool writable = false;
        // An empty optional means no kind was given, which is distinct from the case unknown.
        std::optional<SelectionKind> selectionKind;
        static constexpr auto members() {
            using namespace json::decl;
            // Both texts need at least one character, so a target that is present must name its id
            // and app; with no target at all, leave the outer optional empty.
            return table(field<&Target::id>("id", Text{1, 128}), field<&Target::app>("app", Text{1, 255}),
                         field<&Target::writable>("writable"), field<&Target::selectionKind>("selectionKind"));
        }
    };
    std::string id;  // the command's identifier: no pattern
    std::optional<Target> target;
    std::optional<CommandArguments> arguments;
    // Nothing here fills in the default, so code reading this field must itself treat an empty
    // optional as run.
    std::optional<Intent> intent;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ShortcutCommandEvent::id>("id", Text{1, 128}), field<&ShortcutCommandEvent::target>("target"),
                     field<&ShortcutCommandEvent::arguments>("arguments"), field<&ShortcutCommandEvent::intent>("intent"));
    }
};

struct ShortcutScreenshotEvent {
    enum class Mode { QEL_SHORTCUT_SCREENSHOT_MODE_CASES(QEL_RAW_CASE) };
    // Value-initialized to the first case of the list, screenshot; putting another case first
    // would change this default.
    Mode mode{};
    static constexpr auto members() { return json::decl::table(json::decl::field<&ShortcutScreenshotEvent::mode>("mode")); }
};

}  // namespace qel

// A specialization must be declared before anything uses RawValues for this enum, or the program
// is ill-formed; keep these above code that needs the codecs.
template <>
struct qel::RawValues<qel::ShortcutCommandEvent::Intent> {
    QEL_RAW_MEMBERS(qel::ShortcutCommandEvent::Intent, "Intent", QEL_SHORTCUT_COMMAND_INTENT_CASES)
};
template <>
struct qel::RawValues<qel::ShortcutCommandEvent::Target::SelectionKind> {
    QEL_RAW_MEMBERS(qel::ShortcutCommandEvent::Target::SelectionKind, "SelectionKind",
                    QEL_SHORTCUT_SELECTION_KIND_CASES)
};
template <>
struct qel::RawValues<qel::ShortcutScreenshotEvent::Mode> {
    QEL_RAW_MEMBERS(qel::ShortcutScreenshotEvent::Mode, "Mode", QEL_SHORTCUT_SCREENSHOT_MODE_CASES)
};

extern template struct qel::json::Codec<qel::WindowActiveEvent>;
extern template struct qel::json::Codec<qel::WindowVisibilityEvent>;
extern template struct qel::json::Codec<qel::AccessibilityReduceTransparencyEvent>;
extern template struct qel::json::Codec<qel::AppearanceSystemEvent>;
extern template struct qel::json::Codec<qel::ShortcutCommandEvent>;
extern template struct qel::json::Codec<qel::ShortcutCommandEvent::Target>;
extern template struct qel::json::Codec<qel::ShortcutScreenshotEvent>;
