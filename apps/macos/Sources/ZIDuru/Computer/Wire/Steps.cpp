#include "Computer/Wire/Steps.h"

#include <array>
#include <set>
#include <stdexcept>


namespace qel {

namespace {

using Alternatives = decltype(ComputerStepWire::value);

// The alternatives follow ComputerStepKind, so kind() is the alternative's index.
template <std::size_t... I>
constexpr bool alternativesFollowKinds(std::index_sequence<I...>) {
    return ((json::textTagOf<std::variant_alternative_t<I, Alternatives>>("kind") ==
             rawValue(static_cast<ComputerStepKind>(I))) &&
            ...);
}
static_assert(std::variant_size_v<Alternatives> == allCases<ComputerStepKind>().size());
static_assert(alternativesFollowKinds(std::make_index_sequence<std::variant_size_v<Alternatives>>{}));

template <class Case>
ComputerStepWire readStep(json::Value v, const json::Path& path) {
    return {json::decodeRecord<Case>(v, path)};
}

ComputerStepWire readUpload(json::Value v, const json::Path& path) {
    using Upload = ComputerStepWire::Upload;
    const json::Keyed c = json::Keyed::strict(v, path, json::keysOf<Upload>());
    Upload out;
    // The lists decide before the locator is looked at.
    json::readMember(c, out, "resourceIds");
    json::readMember(c, out, "paths");
    json::readMember(c, out, "locator");
    return {std::move(out)};
}

bool onImage(const std::optional<ComputerPointLocatorWire>& locator) { return locator && locator->isImagePoint(); }

}  // namespace

std::optional<json::Failure> menuPathItemsFailure(const std::vector<std::string>& path) {
    return ComputerWireKind::everyItem(path, json::decl::Text{1, 200},
                                       json::ruleFailure("items must have 1 to 200 characters"));
}

std::optional<json::Failure> uploadResourceIdsFailure(const std::vector<std::string>& ids) {
    // Repeats are exact: the same text twice, byte for byte.
    const std::set<std::string> distinct(ids.begin(), ids.end());
    if (distinct.size() != ids.size()) return json::ruleFailure(std::string(json::kUniqueRule));
    return ComputerWireKind::everyItem(ids, ComputerWireKind::identifier, json::ruleFailure("must be identifiers"));
}

std::optional<json::Failure> uploadPathsFailure(const std::vector<std::string>& paths) {
    return ComputerWireKind::everyItem(paths, ComputerWireKind::absolutePath,
                                       json::ruleFailure("must be absolute file paths"));
}

ComputerEffect keyStepEffect(ComputerKeyName key, const std::vector<ComputerModifier>& modifiers) {
    if (modifiers.empty()) {
        return isNavigation(key) || isTyping(key) ? ComputerEffect::input : ComputerEffect::invoke;
    }
    if (modifiers.size() == 1 && modifiers.front() == ComputerModifier::shift) {
        return isCharacter(key) ? ComputerEffect::input : ComputerEffect::invoke;
    }
    return ComputerEffect::invoke;
}

ComputerEffect ComputerStepWire::effect() const {
    using E = ComputerEffect;
    switch (kind()) {
    case ComputerStepKind::navigate: return E::navigate;
    case ComputerStepKind::fill:
    case ComputerStepKind::setValue:
    case ComputerStepKind::clear:
    case ComputerStepKind::select: return E::input;
    case ComputerStepKind::press:
        return std::get<Press>(value).effect == PressEffect::submit ? E::submit : E::click;
    case ComputerStepKind::scroll:
    case ComputerStepKind::wait: return E::read;
    case ComputerStepKind::key: {
        const auto& step = std::get<Key>(value);
        return keyStepEffect(step.key, step.modifiers.value_or(std::vector<ComputerModifier>{}));
    }
    case ComputerStepKind::type: {
        const auto& text = std::get<Type>(value).text;
        return text.find_first_of("\n\r") != std::string::npos ? E::invoke : E::input;
    }
    case ComputerStepKind::click:
    case ComputerStepKind::menu:
    case ComputerStepKind::drag:
    case ComputerStepKind::upload: return E::invoke;
    }
    return E::invoke;
}

bool ComputerStepWire::isVisual() const {
    switch (kind()) {
    case ComputerStepKind::scroll: return onImage(std::get<Scroll>(value).locator);
    case ComputerStepKind::click: return std::get<Click>(value).locator.isImagePoint();
    case ComputerStepKind::type: return onImage(std::get<Type>(value).locator);
    case ComputerStepKind::drag: {
        const auto& drag = std::get<Drag>(value);
        return drag.from.isImagePoint() || drag.to.isImagePoint();
    }
    default: return false;
    }
}

ComputerStepWire ComputerStepWire::decodeJson(json::Value v, const json::Path& path) {
    static constexpr std::array<std::string_view, 19> kKeys{
        "kind",      "url",   "locator", "text", "effect", "direction", "amount", "condition",   "timeoutMs", "button",
        "count",     "key",   "modifiers", "path", "from", "to",        "option", "resourceIds", "paths"};
    const json::Keyed c = json::Keyed::open(v, path, kKeys);
    const json::Path at(path, "kind");
    switch (json::decodeValue<ComputerStepKind>(c.require("kind"), at)) {
    case ComputerStepKind::navigate: return readStep<Navigate>(v, path);
    case ComputerStepKind::fill: return readStep<Fill>(v, path);
    case ComputerStepKind::press: return readStep<Press>(v, path);
    case ComputerStepKind::scroll: return readStep<Scroll>(v, path);
    case ComputerStepKind::wait: return readStep<Wait>(v, path);
    case ComputerStepKind::setValue: return readStep<SetValue>(v, path);
    case ComputerStepKind::click: return readStep<Click>(v, path);
    case ComputerStepKind::key: return readStep<Key>(v, path);
    case ComputerStepKind::type: return readStep<Type>(v, path);
    case ComputerStepKind::clear: return readStep<Clear>(v, path);
    case ComputerStepKind::menu: return readStep<Menu>(v, path);
    case ComputerStepKind::drag: return readStep<Drag>(v, path);
    case ComputerStepKind::select: return readStep<Select>(v, path);
    case ComputerStepKind::upload: return readUpload(v, path);
    }
    throw std::logic_error("step kind out of range");
}

}  // namespace qel
