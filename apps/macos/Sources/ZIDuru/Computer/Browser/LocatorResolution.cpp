/*
 * Turns a locator into one element's ref, or into the reason there is none. A ref is looked up
 * directly; a semantic locator filters the elements by role and name, and the number of hits
 * decides the outcome. The outcome is held in a variant, which failure() maps to a wire error.
 */
#include "Computer/Browser/LocatorResolution.h"

#include "Computer/Native/EngineText.h"
#include "platform/text/Text.h"

namespace qel {

std::string LocatorResolution::normalised(std::string_view input) {
    std::string joined;
    for (const std::string& piece : EngineText::whitespacePieces(input)) {
        if (!joined.empty()) joined += ' ';
        joined += piece;
    }
    // Composition comes last, after lower-casing, so that resolve() can compare results with plain
    // ==, and canonically equivalent spellings count as equal.
    return text::nfc(text::lowercased(joined));
}

LocatorResolution LocatorResolution::resolve(const ComputerLocatorWire& locator,
                                             const std::vector<ObservationElementWire>& elements) {
    if (const auto* byRef = std::get_if<ComputerLocatorWire::Ref>(&locator.value)) {
        for (const auto& e : elements) {
            if (text::canonicallyEqual(e.ref, byRef->ref)) return {Found{e.ref}};
        }
        return {NotFound{}};
    }
    const auto& s = std::get<ComputerLocatorWire::Semantic>(locator.value);
    std::optional<std::string> role;
    if (s.role) role = normalised(*s.role);
    std::vector<std::string> wanted;
    for (const auto* given : {&s.name, &s.label, &s.placeholder, &s.text}) {
        if (*given) wanted.push_back(normalised(**given));
    }
    std::vector<const ObservationElementWire*> hits;
    for (const auto& e : elements) {
        if (role && normalised(e.role) != *role) continue;
        // With no texts given, the role alone decides. With no role either, every element is a
        // hit, so two elements give Ambiguous{2} and a single one is found.
        if (!wanted.empty()) {
            const std::string name = normalised(e.name.value_or(""));
            // A nameless element must drop out here, or a wanted text of only white space, which
            // also normalises to nothing, would match it.
            if (name.empty()) continue;
            bool all = true;
            for (const auto& w : wanted) all = all && (w == name);
            if (!all) continue;
        }
        hits.push_back(&e);
    }
    if (hits.empty()) return {NotFound{}};
    if (hits.size() > 1) return {Ambiguous{static_cast<std::int64_t>(hits.size())}};
    return {Found{hits.front()->ref}};
}

std::optional<ComputerErrorWire> LocatorResolution::failure() const {
    if (const auto* a = std::get_if<Ambiguous>(&value)) {
        return ComputerErrorWire(ComputerErrorCode::ambiguous,
                                 std::to_string(a->count) +
                                     " elements of the observation match the locator; make it more specific.");
    }
    if (std::holds_alternative<NotFound>(value)) {
        return ComputerErrorWire(ComputerErrorCode::notFound, "No element of the observation matches the locator.");
    }
    return std::nullopt;
}

}  // namespace qel
