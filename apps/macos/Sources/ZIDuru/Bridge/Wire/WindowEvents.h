#pragma once
// Events about the page's window, the system appearance and the shortcuts that fire.

#include <optional>
#include <string>

#include "Bridge/Wire/CommandOptions.h"
#include "Bridge/Wire/RawTextTables.h"
#include "platform/json/Record.h"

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
        return table(field<&AppearanceSystemEvent::accentColor>("accentColor", Text{0, json::kMaxInt, "^#[0-9a-f]{6}$"}),
                     field<&AppearanceSystemEvent::liquidGlass>("liquidGlass"));
    }
};

// A launched command; an absent intent stands for "run".
struct ShortcutCommandEvent {
    enum class Intent { run, choose, edit };
    struct Target {
        enum class SelectionKind { text, cells, unknown };
        std::string id;
        std::string app;
        bool writable = false;
        std::optional<SelectionKind> selectionKind;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Target::id>("id", Text{1, 128}), field<&Target::app>("app", Text{1, 255}),
                         field<&Target::writable>("writable"), field<&Target::selectionKind>("selectionKind"));
        }
    };
    std::string id;  // the command's identifier: no pattern
    std::optional<Target> target;
    std::optional<CommandArguments> arguments;
    std::optional<Intent> intent;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ShortcutCommandEvent::id>("id", Text{1, 128}), field<&ShortcutCommandEvent::target>("target"),
                     field<&ShortcutCommandEvent::arguments>("arguments"), field<&ShortcutCommandEvent::intent>("intent"));
    }
};

struct ShortcutScreenshotEvent {
    enum class Mode { screenshot, record };
    Mode mode{};
    static constexpr auto members() { return json::decl::table(json::decl::field<&ShortcutScreenshotEvent::mode>("mode")); }
};

inline constexpr RawTexts<3> kShortcutCommandIntentTexts{"Intent", {"run", "choose", "edit"}};
inline constexpr RawTexts<3> kShortcutSelectionKindTexts{"SelectionKind", {"text", "cells", "unknown"}};
inline constexpr RawTexts<2> kShortcutScreenshotModeTexts{"Mode", {"screenshot", "record"}};

}  // namespace qel

template <>
struct qel::RawValues<qel::ShortcutCommandEvent::Intent>
    : qel::RawTable<qel::ShortcutCommandEvent::Intent, qel::kShortcutCommandIntentTexts> {};
template <>
struct qel::RawValues<qel::ShortcutCommandEvent::Target::SelectionKind>
    : qel::RawTable<qel::ShortcutCommandEvent::Target::SelectionKind, qel::kShortcutSelectionKindTexts> {};
template <>
struct qel::RawValues<qel::ShortcutScreenshotEvent::Mode>
    : qel::RawTable<qel::ShortcutScreenshotEvent::Mode, qel::kShortcutScreenshotModeTexts> {};

extern template struct qel::json::Codec<qel::WindowActiveEvent>;
extern template struct qel::json::Codec<qel::WindowVisibilityEvent>;
extern template struct qel::json::Codec<qel::AccessibilityReduceTransparencyEvent>;
extern template struct qel::json::Codec<qel::AppearanceSystemEvent>;
extern template struct qel::json::Codec<qel::ShortcutCommandEvent>;
extern template struct qel::json::Codec<qel::ShortcutCommandEvent::Target>;
extern template struct qel::json::Codec<qel::ShortcutScreenshotEvent>;
