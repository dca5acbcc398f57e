/*
 * Classifies computer steps by the effect they have and by whether they aim at a point in an
 * image, and checks the resource ids of an upload. Both classifications switch on kind() and then
 * take the matching alternative out of the variant, which relies on the compile-time checks that
 * variant order and enum order agree.
 */
#include "Computer/Wire/Steps.h"

#include <set>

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
// The fold below walks the alternatives only, so without this count an extra enum case would go
// unnoticed.
static_assert(std::variant_size_v<Alternatives> == allCases<ComputerStepKind>().size());
static_assert(alternativesFollowKinds(std::make_index_sequence<std::variant_size_v<Alternatives>>{}));

bool onImage(const std::optional<ComputerPointLocatorWire>& locator) { return locator && locator->isImagePoint(); }

}  // namespace

// Returns nothing when the list passes, as an empty one does. Repeats are reported before
// malformed ids, so a malformed id given twice fails the uniqueness rule.
std::optional<json::Failure> uploadResourceIdsFailure(const std::vector<std::string>& ids) {
    // Repeats are exact: the same text twice, byte for byte.
    const std::set<std::string> distinct(ids.begin(), ids.end());
    if (distinct.size() != ids.size()) return json::ruleFailure(std::string(json::kUniqueRule));
    for (const auto& id : ids) {
        if (!ComputerWireKind::matches(id, ComputerWireKind::identifier)) return json::ruleFailure("must be identifiers");
    }
    return std::nullopt;
}

ComputerEffect keyStepEffect(ComputerKeyName key, const std::vector<ComputerModifier>& modifiers) {
    if (modifiers.empty()) {
        return isNavigation(key) || isTyping(key) ? ComputerEffect::input : ComputerEffect::invoke;
    }
    if (modifiers.size() == 1 && modifiers.front() == ComputerModifier::shift) {
        // Shift with a character key still counts as input, but shift with any other key is
        // invoke. The test above needs exactly one entry, so even shift listed twice falls through
        // to invoke.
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
        // An absent modifier list is treated as an empty one, so the key alone decides.
        return keyStepEffect(step.key, step.modifiers.value_or(std::vector<ComputerModifier>{}));
    }
    case ComputerStepKind::type: {
        const auto& text = std::get<Type>(value).text;
        // One line break anywhere changes the result: "ab" is input, "a\nb" is invoke.
        return text.find_first_of("\n\r") != std::string::npos ? E::invoke : E::input;
    }
    case ComputerStepKind::click:
    case ComputerStepKind::menu:
    case ComputerStepKind::drag:
    case ComputerStepKind::upload: return E::invoke;
    }
    // Reached only if kind() yields a value without a case above; leaving out a default label lets
    // the compiler warn about a newly added kind.
    return E::invoke;
}

bool ComputerStepWire::isVisual() const {
    switch (kind()) {
    case ComputerStepKind::scroll: return onImage(std::get<Scroll>(value).locator);
    case ComputerStepKind::click: return std::get<Click>(value).locator.isImagePoint();
    case ComputerStepKind::type: return onImage(std::get<Type>(value).locator);
    case ComputerStepKind::drag: {
        const auto& drag = std::get<Drag>(value);
        // One end on an image is enough, even if the other is located differently.
        return drag.from.isImagePoint() || drag.to.isImagePoint();
    }
    default: return false;
    }
}

// The codecs of the records declared in the header, built here once.
template struct json::Codec<ComputerStepWire>;

}  // namespace qel
