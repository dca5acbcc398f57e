/*
 * Defines the enumerations that widget records use and, for each, a RawValues specialization that
 * pairs its cases with their JSON text. Record tables name only the field; the field's enum type
 * selects the specialization, so the permitted words come from here and not from the record. The
 * tables are written by hand: a new case needs a line in its table as well as in the enum. Because
 * files carry the names and not the numbers, renaming the text of a case breaks files already
 * written, while reordering the cases does not.
 */
#pragma once
// The closed vocabularies of widget trees and files. On the wire each is a string equal to the case
// name, matched exactly.

#include <array>
#include <string_view>

#include "platform/enums/RawValues.h"

namespace qel {

// These names are also spelled out in WidgetContract::snapshotKeyPattern, and WidgetLauncherLayout
// switches over the cases. A new family has to be added there too, or its snapshot keys are
// refused and its launcher layout stays at zero columns and rows.
enum class WidgetFamily { systemSmall, systemMedium, systemLarge };
enum class WidgetColor { primary, secondary, accent, destructive, success, warning };
// Repeats the six colours and adds containerBackground. Being a separate type, it lets a stack's
// background use the extra case while the colour of a text or symbol cannot. Nothing converts
// between the two by itself, so a colour added to one does not appear in the other.
enum class WidgetBackground { primary, secondary, accent, destructive, success, warning, containerBackground };
// Used by both text and date nodes, where it is optional; a missing style stays empty in the
// record and is left to the renderer.
enum class WidgetTextStyle { largeTitle, title, title2, title3, headline, subheadline, body, callout, footnote };
enum class WidgetFontWeight { regular, medium, semibold, bold };

// Each stack has its own alignment type so that only the cases with a meaning on its free axis can
// be read: a vstack takes "leading" but has no entry for "top", and an hstack the reverse.
enum class WidgetVstackAlignment { leading, center, trailing };
enum class WidgetHstackAlignment { top, center, bottom };
// A zstack aligns on both axes at once, hence nine cases: the centre, four edges and four corners.
enum class WidgetZstackAlignment {
    center,
    top,
    bottom,
    leading,
    trailing,
    topLeading,
    topTrailing,
    bottomLeading,
    bottomTrailing
};
enum class WidgetImageContentMode { fit, fill };
enum class WidgetGaugeStyle { circular, linear };
// A date node must name one of these, since its style field is not optional; a gauge may leave its
// style out.
enum class WidgetDateStyle { relative, time, timer };
// Required in a chart node, and one kind covers all of its points.
enum class WidgetChartKind { line, bar };

}  // namespace qel

// The specializations stand outside the namespace and so use qualified names. Each has to be
// visible before code first uses RawValues for its enum; keeping it in the enum's own header
// guarantees that.
template <>
struct qel::RawValues<qel::WidgetFamily> {
    static constexpr std::string_view name = "WidgetFamily";
    using E = qel::WidgetFamily;
    // std::to_array takes the length from the list, so no count needs updating when a line is
    // added.
    static constexpr auto entries = std::to_array<RawEntry<E>>(
        {{E::systemSmall, "systemSmall"}, {E::systemMedium, "systemMedium"}, {E::systemLarge, "systemLarge"}});
};

template <>
struct qel::RawValues<qel::WidgetColor> {
    static constexpr std::string_view name = "WidgetColor";
    using E = qel::WidgetColor;
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::primary, "primary"},
                                                                {E::secondary, "secondary"},
                                                                {E::accent, "accent"},
                                                                {E::destructive, "destructive"},
                                                                {E::success, "success"},
                                                                {E::warning, "warning"}});
};

template <>
struct qel::RawValues<qel::WidgetBackground> {
    static constexpr std::string_view name = "WidgetBackground";
    using E = qel::WidgetBackground;
    // The first six texts equal those of WidgetColor, so "accent" is valid in both places, while
    // "containerBackground" is known only here.
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::primary, "primary"},
                                                                {E::secondary, "secondary"},
                                                                {E::accent, "accent"},
                                                                {E::destructive, "destructive"},
                                                                {E::success, "success"},
                                                                {E::warning, "warning"},
                                                                {E::containerBackground, "containerBackground"}});
};

template <>
struct qel::RawValues<qel::WidgetTextStyle> {
    static constexpr std::string_view name = "WidgetTextStyle";
    using E = qel::WidgetTextStyle;
    // Matching is exact, so "Title2" or "title 2" finds no entry.
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::largeTitle, "largeTitle"},
                                                                {E::title, "title"},
                                                                {E::title2, "title2"},
                                                                {E::title3, "title3"},
                                                                {E::headline, "headline"},
                                                                {E::subheadline, "subheadline"},
                                                                {E::body, "body"},
                                                                {E::callout, "callout"},
                                                                {E::footnote, "footnote"}});
};

template <>
struct qel::RawValues<qel::WidgetFontWeight> {
    static constexpr std::string_view name = "WidgetFontWeight";
    using E = qel::WidgetFontWeight;
    static constexpr auto entries = std::to_array<RawEntry<E>>(
        {{E::regular, "regular"}, {E::medium, "medium"}, {E::semibold, "semibold"}, {E::bold, "bold"}});
};

template <>
struct qel::RawValues<qel::WidgetVstackAlignment> {
    // All three alignment tables carry this same name. It follows the alias Alignment inside the
    // stack template and not the C++ enum, so the name alone does not tell which stack is meant.
    static constexpr std::string_view name = "Alignment";
    using E = qel::WidgetVstackAlignment;
    static constexpr auto entries =
        std::to_array<RawEntry<E>>({{E::leading, "leading"}, {E::center, "center"}, {E::trailing, "trailing"}});
};

template <>
struct qel::RawValues<qel::WidgetHstackAlignment> {
    static constexpr std::string_view name = "Alignment";
    using E = qel::WidgetHstackAlignment;
    static constexpr auto entries =
        std::to_array<RawEntry<E>>({{E::top, "top"}, {E::center, "center"}, {E::bottom, "bottom"}});
};

template <>
struct qel::RawValues<qel::WidgetZstackAlignment> {
    static constexpr std::string_view name = "Alignment";
    using E = qel::WidgetZstackAlignment;
    // Corner names put the vertical part first: "topLeading" is listed, "leadingTop" is not.
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::center, "center"},
                                                                {E::top, "top"},
                                                                {E::bottom, "bottom"},
                                                                {E::leading, "leading"},
                                                                {E::trailing, "trailing"},
                                                                {E::topLeading, "topLeading"},
                                                                {E::topTrailing, "topTrailing"},
                                                                {E::bottomLeading, "bottomLeading"},
                                                                {E::bottomTrailing, "bottomTrailing"}});
};

template <>
struct qel::RawValues<qel::WidgetImageContentMode> {
    // The name follows the alias ContentMode in the image node.
    static constexpr std::string_view name = "ContentMode";
    using E = qel::WidgetImageContentMode;
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::fit, "fit"}, {E::fill, "fill"}});
};

template <>
struct qel::RawValues<qel::WidgetGaugeStyle> {
    // Shared with the date style table below, because gauge and date nodes each call their own
    // alias Style. The texts do not overlap: "linear" is no date style and "timer" no gauge style.
    static constexpr std::string_view name = "Style";
    using E = qel::WidgetGaugeStyle;
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::circular, "circular"}, {E::linear, "linear"}});
};

template <>
struct qel::RawValues<qel::WidgetDateStyle> {
    static constexpr std::string_view name = "Style";
    using E = qel::WidgetDateStyle;
    static constexpr auto entries =
        std::to_array<RawEntry<E>>({{E::relative, "relative"}, {E::time, "time"}, {E::timer, "timer"}});
};

template <>
struct qel::RawValues<qel::WidgetChartKind> {
    // Follows the alias Kind inside the chart node, which is a different type from
    // WidgetNode::Kind, the list of node kinds.
    static constexpr std::string_view name = "Kind";
    using E = qel::WidgetChartKind;
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::line, "line"}, {E::bar, "bar"}});
};
