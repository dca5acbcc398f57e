/*
 * Holds the records in which the page passes its preferences to the shell, together with the
 * ranges their values must keep. A record is a plain struct whose members() table links JSON keys
 * to members, and its codec is declared extern right after it so that including files do not
 * instantiate it. The enumerations are written out by hand here, and the RawValues specializations
 * at the end give them their texts. A new case therefore has to be added in two places, the enum
 * and its entries.
 */
#pragma once
// Parameters of the posts that hand the shell the page's preferences: language, appearance, glow,
// result Markdown, screenshot confirmation, panel background and typing.

#include <cstdint>
#include <optional>

#include "Bridge/BridgeCoding.h"

namespace qel {

struct LanguageSetPost {
    enum class Language { en, zhCN };
    // Value initialization picks the enumerator with value 0, here en, so reordering the enum
    // changes the default.
    Language language{};
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&LanguageSetPost::language>("language"));
    }
};
extern template struct json::Codec<LanguageSetPost>;

// A missing preference is a real setting here, not an omission, so the member uses nullable: null
// carries the choice to follow the system, and light or dark overrides it.
struct AppearanceSetPost {
    enum class Appearance { light, dark };
    std::optional<Appearance> appearance;  // none: follow the system
    static constexpr auto members() {
        using namespace json::decl;
        return table(nullable<&AppearanceSetPost::appearance>("appearance"));
    }
};
extern template struct json::Codec<AppearanceSetPost>;

// One switch; glow effects and result Markdown are distinct posts with the same member.
template <int Which>
struct EnabledSetPost {
    // Which is not used in the body; the number just makes the two aliases below different types,
    // so that code can be chosen by type although the JSON looks the same.
    bool enabled = false;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&EnabledSetPost::enabled>("enabled"));
    }
};
using GlowEffectsSetPost = EnabledSetPost<0>;
using ResultMarkdownSetPost = EnabledSetPost<1>;
extern template struct json::Codec<GlowEffectsSetPost>;
extern template struct json::Codec<ResultMarkdownSetPost>;

struct ScreenshotPreferencesSetPost {
    // Ordinary and long screenshots have separate enumerations because their choices differ: only
    // copy occurs in both. A value of one cannot be passed where the other is expected.
    enum class ConfirmAction { attachAndCopy, attach, copy };
    enum class LongScreenshotConfirmAction { card, copy, save };
    ConfirmAction confirmAction{};
    bool confirmInComposer = false;
    LongScreenshotConfirmAction longScreenshotConfirmAction{};
    static constexpr auto members() {
        using namespace json::decl;
        using P = ScreenshotPreferencesSetPost;
        return table(field<&P::confirmAction>("confirmAction"), field<&P::confirmInComposer>("confirmInComposer"),
                     field<&P::longScreenshotConfirmAction>("longScreenshotConfirmAction"));
    }
};
extern template struct json::Codec<ScreenshotPreferencesSetPost>;

struct PanelBackgroundSetPost {
    // The background tint of one appearance; the dark and the light tint are types of their own.
    template <int Which>
    struct Tint {
        // 64-bit members although a channel needs 8 bits: the range is enforced by the table's
        // Int{0, 255}, not by the type, so code that narrows them relies on that check.
        std::int64_t red = 0;
        std::int64_t green = 0;
        std::int64_t blue = 0;
        double alpha = 0;
        // The default 0 lies below the table's lower bound of 1, so a tint that is merely
        // default-constructed does not meet its own rules; set washScale to a value from 1 to 4.
        double washScale = 0;
        static constexpr auto members() {
            using namespace json::decl;
            // One rule shared by the three channels, so they cannot end up with different ranges.
            // Alpha is a fraction instead: 0.5 is valid there, 128 is not.
            constexpr Int channel{0, 255};
            return table(field<&Tint::red>("red", channel), field<&Tint::green>("green", channel),
                         field<&Tint::blue>("blue", channel), field<&Tint::alpha>("alpha", Number{0, 1}),
                         field<&Tint::washScale>("washScale", Number{1, 4}));
        }
    };
    using Dark = Tint<0>;
    using Light = Tint<1>;
    enum class Glass { regular, clear };

    Dark dark;
    Light light;
    Glass glass{};
    // As with washScale, the default 0 is outside the range, which starts at 0.5. The two
    // refraction members may stay at 0.
    double blur = 0;
    double refractionWidth = 0;
    double refractionStrength = 0;
    static constexpr auto members() {
        using namespace json::decl;
        using P = PanelBackgroundSetPost;
        // Dark and light have no limits at this level, since the tables of their own types check
        // them. Both are plain fields, so a post carries both tints whatever the current
        // appearance is.
        return table(field<&P::dark>("dark"), field<&P::light>("light"), field<&P::glass>("glass"),
                     field<&P::blur>("blur", Number{0.5, 2}),
                     field<&P::refractionWidth>("refractionWidth", Number{0, 2}),
                     field<&P::refractionStrength>("refractionStrength", Number{0, 2}));
    }
};
extern template struct json::Codec<PanelBackgroundSetPost>;

struct TypingSetPost {
    bool typing = false;
    bool animation = false;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&TypingSetPost::typing>("typing"), field<&TypingSetPost::animation>("animation"));
    }
};
extern template struct json::Codec<TypingSetPost>;

}  // namespace qel

// Has to be visible before anything instantiates RawValues for Language. PreferencePosts.cpp keeps
// that order by including this header ahead of its instantiations.
template <>
struct qel::RawValues<qel::LanguageSetPost::Language> {
    using E = qel::LanguageSetPost::Language;
    static constexpr std::string_view name = "Language";
    // The text is not always the identifier: zhCN stands for "zh-CN", since a hyphen cannot be
    // part of a C++ name. Convert through this table and do not derive the text from the case.
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::en, "en"}, {E::zhCN, "zh-CN"}});
};

template <>
struct qel::RawValues<qel::AppearanceSetPost::Appearance> {
    using E = qel::AppearanceSetPost::Appearance;
    static constexpr std::string_view name = "Appearance";
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::light, "light"}, {E::dark, "dark"}});
};

template <>
struct qel::RawValues<qel::ScreenshotPreferencesSetPost::ConfirmAction> {
    using E = qel::ScreenshotPreferencesSetPost::ConfirmAction;
    static constexpr std::string_view name = "ConfirmAction";
    // Naming RawEntry<E> explicitly lets the entries be written as bare braces, and to_array takes
    // the array's length from the list. A case left out here still compiles but has no text.
    static constexpr auto entries =
        std::to_array<RawEntry<E>>({{E::attachAndCopy, "attachAndCopy"}, {E::attach, "attach"}, {E::copy, "copy"}});
};

template <>
struct qel::RawValues<qel::ScreenshotPreferencesSetPost::LongScreenshotConfirmAction> {
    using E = qel::ScreenshotPreferencesSetPost::LongScreenshotConfirmAction;
    static constexpr std::string_view name = "LongScreenshotConfirmAction";
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::card, "card"}, {E::copy, "copy"}, {E::save, "save"}});
};

template <>
struct qel::RawValues<qel::PanelBackgroundSetPost::Glass> {
    using E = qel::PanelBackgroundSetPost::Glass;
    static constexpr std::string_view name = "Glass";
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::regular, "regular"}, {E::clear, "clear"}});
};
