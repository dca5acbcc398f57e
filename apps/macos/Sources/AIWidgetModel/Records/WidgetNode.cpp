/*
 * Instantiates the JSON codecs of the widget records once for the program, and implements the box
 * that holds a link's child together with two walks over the node tree. Both walks visit the
 * variant and recurse by shape: a link leads through its box, a stack through its vector of
 * children, and other kinds end the walk. The recursion goes as deep as the tree does, so a caller
 * that accepts outside data has to bound the depth elsewhere.
 */
#include "Records/WidgetNode.h"

#include <algorithm>

namespace qel {

// These definitions answer the extern template declarations in the two record headers. A new
// record declared there needs its line here, or its codec may be missing at link time.
template struct json::Codec<WidgetListRow>;
template struct json::Codec<WidgetChartPoint>;
template struct json::Codec<WidgetNode>;
template struct json::Codec<WidgetNode::Vstack>;
template struct json::Codec<WidgetNode::Hstack>;
template struct json::Codec<WidgetNode::Zstack>;
template struct json::Codec<WidgetNode::Spacer>;
template struct json::Codec<WidgetNode::Divider>;
template struct json::Codec<WidgetNode::Text>;
template struct json::Codec<WidgetNode::Symbol>;
template struct json::Codec<WidgetNode::Image>;
template struct json::Codec<WidgetNode::Gauge>;
template struct json::Codec<WidgetNode::Progress>;
template struct json::Codec<WidgetNode::Date>;
template struct json::Codec<WidgetNode::List>;
template struct json::Codec<WidgetNode::Chart>;
template struct json::Codec<WidgetNode::Link>;

namespace {

// Default-made boxes share this one immutable divider, so dereferencing a fresh box is valid and
// costs no allocation after the first.
const std::shared_ptr<const WidgetNode>& placeholderDivider() {
    static const auto divider = std::make_shared<const WidgetNode>(WidgetNode{WidgetNode::Divider{}});
    return divider;
}

// Chosen at compile time by whether the struct has a member called children, which the three
// stacks do. The pointer borrows from the node and must not outlive it.
template <class S>
const std::vector<WidgetNode>* childrenOf(const S& node) {
    if constexpr (requires { node.children; }) {
        return &node.children;
    } else {
        return nullptr;
    }
}

}  // namespace

WidgetNodeBox::WidgetNodeBox() : node_(placeholderDivider()) {}

WidgetNodeBox::WidgetNodeBox(WidgetNode node) : node_(std::make_shared<const WidgetNode>(std::move(node))) {}

WidgetNodeBox WidgetNodeBox::decodeJson(json::Value v, const json::Path& path) {
    return WidgetNodeBox(json::decodeValue<WidgetNode>(v, path));
}

void WidgetNodeBox::encodeJson(json::Writer& w) const { json::encodeValue(*node_, w); }

// Copies of a box share their node, so equal pointers settle the answer without comparing the
// subtrees.
bool operator==(const WidgetNodeBox& a, const WidgetNodeBox& b) { return a.node_ == b.node_ || *a.node_ == *b.node_; }

std::int64_t WidgetNode::depth() const {
    return std::visit(
        [](const auto& node) -> std::int64_t {
            using N = std::decay_t<decltype(node)>;
            // A link has child, not children, so without this branch it would count as a leaf. A
            // link around a stack of two texts gives 1 + (1 + 1) = 3.
            if constexpr (std::is_same_v<N, Link>) {
                return 1 + node.child->depth();
            } else if (const auto* children = childrenOf(node)) {
                std::int64_t deepest = 0;
                for (const WidgetNode& child : *children) deepest = std::max(deepest, child.depth());
                return 1 + deepest;
            } else {
                return 1;
            }
        },
        value);
}

namespace {

// Appends to one shared vector as it descends, which keeps document order without merging a result
// per level.
void collectImageSources(const WidgetNode& node, std::vector<std::string>& out) {
    std::visit(
        [&](const auto& n) {
            using N = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<N, WidgetNode::Image>) {
                out.push_back(n.src);
            } else if constexpr (std::is_same_v<N, WidgetNode::Link>) {
                collectImageSources(*n.child, out);
            } else if (const auto* children = childrenOf(n)) {
                for (const WidgetNode& child : *children) collectImageSources(child, out);
            }
        },
        node.value);
}

}  // namespace

std::vector<std::string> WidgetNode::imageSources() const {
    std::vector<std::string> out;
    collectImageSources(*this, out);
    return out;
}

}  // namespace qel
