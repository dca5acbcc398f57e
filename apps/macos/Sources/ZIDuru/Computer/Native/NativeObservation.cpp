/*
 * Keeps the part of a driver snapshot that lies under one root and answers from that copy:
 * lookups, parents, and the elements sent on the wire. Refs carry the observation's id and tokens
 * the snapshot's id, and both end in the element's index. A lookup gives exactly one element or a
 * failure that says why not. Elements with a secret role or subrole go out with their value
 * masked, and searches by text and text collection pass over them.
 */
#include "Computer/Native/NativeObservation.h"

#include <charconv>
#include <cmath>

#include "Computer/Native/EngineText.h"
#include "Computer/Native/NativeWindowMatch.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel {

namespace {

bool sameFrame(const std::optional<geometry::Rect>& a, const std::optional<geometry::Rect>& b) {
    // Two absent frames are equal; an absent one never equals a present one.
    return a.has_value() == b.has_value() && (!a || a->equalTo(*b));
}

bool isRoot(const DriverElement& element, const NativeObservation::Root& root) {
    if (std::holds_alternative<NativeObservation::Root::Window>(root.value)) {
        return !element.parentIndex && element.role == "AXWindow";
    }
    const auto& wanted = std::get<NativeObservation::Root::Element>(root.value);
    if (element.role != wanted.role) return false;
    // Without a wanted frame the role alone decides, so the first element with that role becomes
    // the root.
    if (!wanted.frame) return true;
    return element.frame && NativeWindowMatch::agree(*wanted.frame, element.frame->rect());
}

std::string withoutAX(std::string_view role) {
    // Lets a locator say "button" for "AXButton". The prefix is removed before lowering, so only
    // an upper-case AX is dropped.
    if (role.starts_with("AX")) role.remove_prefix(2);
    return text::lowercased(role);
}

std::string trimmedLower(std::string_view text) { return text::lowercased(text::trimmingWhitespaceAndNewlines(text)); }

// A signed decimal integer, whole text, in 64 bits; a leading "+" is accepted.
std::optional<std::int64_t> parseIndex(std::string_view digits) {
    // std::from_chars does not accept a leading plus, so it is removed here. "+-5" then has to be
    // refused by hand, or it would parse as -5.
    const bool plus = !digits.empty() && digits.front() == '+';
    if (plus) digits.remove_prefix(1);
    if (digits.empty() || (plus && digits.front() == '-')) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Parsing stops at the first character that is no digit, so "12x" ends early and is refused. A
    // number too large for 64 bits sets the error.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::u32string withoutTrailingLineBreaks(std::string_view text) {
    // Works on scalars because some line breaks, such as U+2028, take several bytes in UTF-8.
    std::u32string s = text::toScalars(text);
    while (!s.empty() && EngineText::isLineBreak(s.back())) s.pop_back();
    return s;
}

double nonNegative(double v) { return v >= 0 ? v : 0; }  // NaN and negatives become 0

}  // namespace

bool operator==(const NativeObservation::Root::Element& a, const NativeObservation::Root::Element& b) {
    return a.role == b.role && sameFrame(a.frame, b.frame);
}

const std::set<std::string, std::less<>>& NativeObservation::textInputRoles() {
    static const std::set<std::string, std::less<>> roles{"AXTextArea", "AXTextField", "AXSearchField", "AXComboBox"};
    return roles;
}

const std::set<std::string, std::less<>>& NativeObservation::secretRoles() {
    static const std::set<std::string, std::less<>> roles{"AXSecureTextField"};
    return roles;
}

ComputerErrorCode NativeObservation::LookupFailure::code() const {
    switch (kind) {
    case Kind::ambiguous: return ComputerErrorCode::ambiguous;
    case Kind::stale: return ComputerErrorCode::staleObservation;
    case Kind::notFound: return ComputerErrorCode::notFound;
    }
    return ComputerErrorCode::notFound;
}

std::string NativeObservation::LookupFailure::message() const {
    switch (kind) {
    case Kind::ambiguous:
        return std::to_string(count) +
               " elements match the locator; name the element more precisely or use its ref.";
    case Kind::stale: return "The element ref is not from the target's current observation; observe again.";
    case Kind::notFound: return "No element of the observation matches the locator.";
    }
    return {};
}

NativeObservation::NativeObservation(std::string id, const DriverSnapshotResult& snapshot, const Root& root)
    : id(std::move(id)), snapshotId(snapshot.snapshotId) {
    // Holds the indexes of the whole subtree, including elements that are not output. One pass is
    // enough only when a parent comes before its children in the snapshot.
    std::set<std::int64_t> kept;
    for (const DriverElement& element : snapshot.elements) {
        const bool inSubtree = element.parentIndex && kept.contains(*element.parentIndex);
        // Only the first match becomes the root; a later window outside its subtree is skipped.
        const bool isTheRoot = !inSubtree && kept.empty() && isRoot(element, root);
        if (!inSubtree && !isTheRoot) continue;
        // Recorded before the output test, so a button inside an unnamed group is still found
        // although the group itself is left out.
        kept.insert(element.index);
        // Containers with no action, label or value are dropped. Text inputs stay even when they
        // have none of these, so an empty field can still be found.
        const bool output = isTheRoot || !element.actions.empty() || element.label || element.value ||
                            isTextInput(element);
        if (output && elements.size() < maxElements) elements.push_back(element);
    }
}

std::string NativeObservation::ref(const DriverElement& element) const {
    // The ".e" must stay the same as in resolve, which takes the ref apart again: id "a" and index
    // 7 give "a.e7".
    return id + ".e" + std::to_string(element.index);
}

std::string NativeObservation::token(const DriverElement& element) const { return token(snapshotId, element); }

std::string NativeObservation::token(std::string_view snapshotId, const DriverElement& element) {
    return std::string(snapshotId) + ".e" + std::to_string(element.index);
}

bool NativeObservation::isSecret(const DriverElement& element) {
    // The subrole counts too: an AXTextField with the subrole AXSecureTextField is secret.
    return secretRoles().contains(element.role) || (element.subrole && secretRoles().contains(*element.subrole));
}

// Looks at the role only, so such a field is both a text input and secret.
bool NativeObservation::isTextInput(const DriverElement& element) { return textInputRoles().contains(element.role); }

std::vector<ObservationElementWire> NativeObservation::wireElements(const NativeCapture* capture) const {
    std::vector<ObservationElementWire> out;
    out.reserve(elements.size());
    for (const DriverElement& element : elements) {
        std::optional<std::string> value;
        if (isSecret(element)) {
            // The mask does not depend on the value, so not even its length shows. An absent value
            // stays absent.
            if (element.value) value = std::string(secretMask);
        } else {
            value = element.value;
        }
        std::optional<ComputerRectWire> frame;
        // Without a capture, or when the element lies outside the image, the element is still
        // sent, just without a frame.
        if (capture != nullptr && element.frame) {
            if (const auto r = capture->pixelRect(element.frame->rect())) {
                frame = ComputerRectWire{r->origin.x, r->origin.y, nonNegative(r->width()), nonNegative(r->height())};
            }
        }
        auto wire = ObservationElementWire::make(ref(element), element.role, element.label, value,
                                                 element.enabled.value_or(true), element.focused, frame);
        // An element that cannot be put in wire form is left out, so the result can be shorter
        // than elements.
        if (wire) out.push_back(std::move(*wire));
    }
    return out;
}

NativeObservation::Resolution NativeObservation::resolve(const ComputerLocatorWire& locator) const {
    using K = LookupFailure::Kind;
    if (const auto* byRef = std::get_if<ComputerLocatorWire::Ref>(&locator.value)) {
        const std::string prefix = id + ".e";
        std::string_view text = byRef->ref;
        // A ref from another observation is stale, not missing. With the ".e" in the prefix, id
        // "a1" does not accept "a12.e3".
        if (!text.starts_with(prefix)) return LookupFailure{K::stale, 0};
        text.remove_prefix(prefix.size());
        const auto index = parseIndex(text);
        if (!index) return LookupFailure{K::stale, 0};
        for (const DriverElement& element : elements) {
            if (element.index == *index) return element;
        }
        // The ref is well formed but names an element this observation did not keep.
        return LookupFailure{K::notFound, 0};
    }
    const auto& wanted = std::get<ComputerLocatorWire::Semantic>(locator.value);
    std::vector<const DriverElement*> hits;
    for (const DriverElement& element : elements) {
        // A locator with a placeholder therefore always ends as not found.
        if (wanted.placeholder) break;  // native elements carry no placeholder
        if (wanted.role && withoutAX(element.role) != withoutAX(*wanted.role)) continue;
        bool labelsMatch = true;
        // Both name and label are compared with the element's label, ignoring case and outer white
        // space. If both are given, both must match.
        for (const auto* given : {&wanted.name, &wanted.label}) {
            if (!*given) continue;
            if (!element.label || trimmedLower(*element.label) != trimmedLower(**given)) labelsMatch = false;
        }
        if (!labelsMatch) continue;
        if (wanted.text) {
            // A hit would reveal what the secret value contains. Without a text condition the
            // element can still be found by role or name.
            if (isSecret(element)) continue;
            const bool inLabel = element.label && element.label->find(*wanted.text) != std::string::npos;
            // Unlike the name, the text is searched as a case-sensitive part of the value.
            const bool inValue = element.value && element.value->find(*wanted.text) != std::string::npos;
            if (!inLabel && !inValue) continue;
        }
        hits.push_back(&element);
    }
    if (hits.empty()) return LookupFailure{K::notFound, 0};
    // Several hits are refused instead of taking the first, and their number goes into the
    // message.
    if (hits.size() > 1) return LookupFailure{K::ambiguous, static_cast<std::int64_t>(hits.size())};
    return *hits.front();
}

std::optional<DriverElement> NativeObservation::parent(const DriverElement& element) const {
    if (!element.parentIndex) return std::nullopt;
    // Searches the kept elements only, so a parent that the constructor left out gives nothing.
    for (const DriverElement& candidate : elements) {
        if (candidate.index == *element.parentIndex) return candidate;
    }
    return std::nullopt;
}

std::optional<DriverElement> NativeObservation::counterpart(const DriverElement& element,
                                                            const DriverSnapshotResult& newer) {
    for (const DriverElement& candidate : newer.elements) {
        if (candidate.index != element.index) continue;
        // An index alone does not prove it is the same element. If index 4 was the button "Save"
        // and is now "Cancel", there is no counterpart. A text input only has to keep its role.
        if (candidate.role == element.role && (isTextInput(element) || candidate.label == element.label)) {
            return candidate;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

bool NativeObservation::valueMatches(const std::optional<std::string>& value, std::string_view expected) {
    if (!value) return false;
    if (*value == expected) return true;
    // Only breaks at the end are ignored: "done" and "done" with a line feed after it match, while
    // breaks at the start or inside still count.
    return withoutTrailingLineBreaks(*value) == withoutTrailingLineBreaks(expected);
}

std::vector<std::string> NativeObservation::texts(const std::vector<DriverElement>& elements) {
    std::vector<std::string> out;
    for (const DriverElement& element : elements) {
        // Leaves out the label as well as the value.
        if (isSecret(element)) continue;
        if (element.label) out.push_back(*element.label);
        if (element.value) out.push_back(*element.value);
    }
    return out;
}

// The origin plus half of each side: x 10 and width 20 give 20.
DriverPoint center(const DriverRect& rect) { return {rect.x + rect.width / 2, rect.y + rect.height / 2}; }

}  // namespace qel
