#pragma once
// The widget tree: a union of fourteen node kinds told apart by "type". Decoding reads "type" alone
// ("Unknown WidgetNode type." for any other text), then holds the object strictly against that kind's
// members, each checked in table order; encoding writes "type" first and never writes null. Decoding
// bounds no depth: the snapshot reader applies WidgetContract::maxDepth.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Records/WidgetContract.h"
#include "Records/WidgetEnums.h"
#include "Records/WidgetRows.h"
#include "platform/json/Record.h"

namespace qel {

struct WidgetNode;

// One node held by a link: an immutable subtree shared on copy, so nodes behave as values.
class WidgetNodeBox {
public:
    WidgetNodeBox();  // a divider, until decoding or construction sets the real child
    WidgetNodeBox(WidgetNode node);
    const WidgetNode& operator*() const { return *node_; }
    const WidgetNode* operator->() const { return node_.get(); }

    // By hand: the box only forwards to the node's own codec; it exists to break the union's recursion.
    static WidgetNodeBox decodeJson(json::Value v, const json::Path& path);
    void encodeJson(json::Writer& w) const;
    friend bool operator==(const WidgetNodeBox& a, const WidgetNodeBox& b);

private:
    std::shared_ptr<const WidgetNode> node_;
};

namespace widget_node {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The three stacks share their members; only "type" and the alignment's cases differ.
template <class A, const std::string_view& Type>
struct Stack {
    using Alignment = A;
    std::optional<Alignment> alignment;
    std::vector<WidgetNode> children;
    std::optional<double> spacing;
    std::optional<double> padding;
    std::optional<WidgetBackground> background;
    static constexpr auto members() {
        using namespace json::decl;
        return table(literal("type", Type), field<&Stack::alignment>("alignment"),
                     field<&Stack::children>("children", Items{0, 16}), field<&Stack::spacing>("spacing", Number{0, 32}),
                     field<&Stack::padding>("padding", Number{0, 32}), field<&Stack::background>("background"));
    }
};

inline constexpr std::string_view kVstack = "vstack";
inline constexpr std::string_view kHstack = "hstack";
inline constexpr std::string_view kZstack = "zstack";

}  // namespace widget_node

struct WidgetNode {
    using Vstack = widget_node::Stack<WidgetVstackAlignment, widget_node::kVstack>;
    using Hstack = widget_node::Stack<WidgetHstackAlignment, widget_node::kHstack>;
    using Zstack = widget_node::Stack<WidgetZstackAlignment, widget_node::kZstack>;

    struct Spacer {
        std::optional<double> minLength;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("type", "spacer"), field<&Spacer::minLength>("minLength", Number{0, 32}));
        }
    };
    struct Divider {
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("type", "divider"));
        }
    };
    struct Text {
        std::string text;
        std::optional<WidgetTextStyle> style;
        std::optional<WidgetFontWeight> weight;
        std::optional<WidgetColor> color;
        std::optional<std::int64_t> lineLimit;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("type", "text"), field<&Text::text>("text", json::decl::Text{0, 500}),
                         field<&Text::style>("style"), field<&Text::weight>("weight"), field<&Text::color>("color"),
                         field<&Text::lineLimit>("lineLimit", Int{1, 10}));
        }
    };
    struct Symbol {
        std::string name;
        std::optional<double> size;
        std::optional<WidgetColor> color;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("type", "symbol"), field<&Symbol::name>("name", widget_rules::kSymbolName),
                         field<&Symbol::size>("size", Number{8, 96}), field<&Symbol::color>("color"));
        }
    };
    struct Image {
        using ContentMode = WidgetImageContentMode;
        std::string src;
        std::optional<ContentMode> contentMode;
        std::optional<double> width;
        std::optional<double> height;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("type", "image"),
                         field<&Image::src>("src", json::decl::Text{0, 256, widget_rules::kImagePathPattern}),
                         field<&Image::contentMode>("contentMode"), field<&Image::width>("width", Number{1, 512}),
                         field<&Image::height>("height", Number{1, 512}));
        }
    };
    // No rule relates value, min and max: the renderer copes with any of them.
    struct Gauge {
        using Style = WidgetGaugeStyle;
        double value;
        std::optional<double> min;
        std::optional<double> max;
        std::optional<std::string> label;
        std::optional<Style> style;
        std::optional<WidgetColor> color;
        static constexpr auto members() {
            using namespace json::decl;
            using widget_node::kInfinity;
            return table(literal("type", "gauge"), field<&Gauge::value>("value", Number{-kInfinity, kInfinity}),
                         field<&Gauge::min>("min", Number{-kInfinity, kInfinity}),
                         field<&Gauge::max>("max", Number{-kInfinity, kInfinity}),
                         field<&Gauge::label>("label", json::decl::Text{0, 64}), field<&Gauge::style>("style"),
                         field<&Gauge::color>("color"));
        }
    };
    struct Progress {
        double value;
        std::optional<std::string> label;
        std::optional<WidgetColor> color;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("type", "progress"), field<&Progress::value>("value", Number{0, 1}),
                         field<&Progress::label>("label", json::decl::Text{0, 64}), field<&Progress::color>("color"));
        }
    };
    // `date` keeps the text read; whoever needs the instant parses it again.
    struct Date {
        using Style = WidgetDateStyle;
        std::string date;
        Style style;
        std::optional<WidgetTextStyle> textStyle;
        std::optional<WidgetColor> color;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("type", "date"), field<&Date::date>("date", DateTime{widget_rules::kDateMaxLength}),
                         field<&Date::style>("style"), field<&Date::textStyle>("textStyle"),
                         field<&Date::color>("color"));
        }
    };
    struct List {
        std::vector<WidgetListRow> rows;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("type", "list"), field<&List::rows>("rows", Items{0, 8}));
        }
    };
    struct Chart {
        using Kind = WidgetChartKind;
        Kind kind;
        std::vector<WidgetChartPoint> points;
        std::optional<WidgetColor> color;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("type", "chart"), field<&Chart::kind>("kind"),
                         field<&Chart::points>("points", Items{0, 50}), field<&Chart::color>("color"));
        }
    };
    struct Link {
        std::string route;
        WidgetNodeBox child;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("type", "link"), field<&Link::route>("route", widget_rules::kRoute),
                         field<&Link::child>("child"));
        }
    };

    enum class Kind { vstack, hstack, zstack, spacer, divider, text, symbol, image, gauge, progress, date, list, chart, link };

    // Alternatives in the order of Kind.
    std::variant<Vstack, Hstack, Zstack, Spacer, Divider, Text, Symbol, Image, Gauge, Progress, Date, List, Chart, Link>
        value;

    Kind kind() const { return static_cast<Kind>(value.index()); }

    // Levels of the tree: 1 for a leaf and an empty stack, 1 more than the deepest child for stacks
    // and links. The whole tree is walked.
    std::int64_t depth() const;
    // The image nodes' sources in document order (depth first), duplicates kept.
    std::vector<std::string> imageSources() const;

    static constexpr json::UnionInfo unionInfo() { return {"WidgetNode", "type"}; }
};

extern template struct json::Codec<WidgetNode>;
extern template struct json::Codec<WidgetNode::Vstack>;
extern template struct json::Codec<WidgetNode::Hstack>;
extern template struct json::Codec<WidgetNode::Zstack>;
extern template struct json::Codec<WidgetNode::Spacer>;
extern template struct json::Codec<WidgetNode::Divider>;
extern template struct json::Codec<WidgetNode::Text>;
extern template struct json::Codec<WidgetNode::Symbol>;
extern template struct json::Codec<WidgetNode::Image>;
extern template struct json::Codec<WidgetNode::Gauge>;
extern template struct json::Codec<WidgetNode::Progress>;
extern template struct json::Codec<WidgetNode::Date>;
extern template struct json::Codec<WidgetNode::List>;
extern template struct json::Codec<WidgetNode::Chart>;
extern template struct json::Codec<WidgetNode::Link>;

}  // namespace qel
