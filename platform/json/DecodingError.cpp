/*
 * Turns the place where a decode failed into a thrown error. Both throwing functions flatten the
 * chain of Path frames into owned elements before the throw, because unwinding destroys those
 * frames. Member names pass through the same clipping as other quoted text on the way.
 */
#include "platform/json/DecodingError.h"

#include "platform/text/Text.h"

namespace qel::json {

std::string_view kindName(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::dataCorrupted: return "dataCorrupted";
    case ErrorKind::keyNotFound: return "keyNotFound";
    case ErrorKind::typeMismatch: return "typeMismatch";
    case ErrorKind::valueNotFound: return "valueNotFound";
    }
    // Reached only for a value outside the enumeration.
    return "dataCorrupted";
}

std::string DecodingError::pathText() const {
    std::string out;
    for (const auto& element : path_) {
        if (const auto* key = std::get_if<std::string>(&element)) {
            // The dot only separates, so the path a, 2, b gives "a[2].b".
            if (!out.empty()) out += '.';
            out += *key;
        } else {
            out += '[' + std::to_string(std::get<std::int64_t>(element)) + ']';
        }
    }
    return out;
}

std::string echoed(std::string_view outside) {
    // A scalar takes at least one byte: short texts need no count.
    if (outside.size() <= kEchoedScalars || text::scalarCount(outside) <= kEchoedScalars) return std::string(outside);
    return text::clipScalars(outside, kEchoedScalars) + "\u2026";
}

std::vector<PathElement> Path::elements() const {
    std::vector<const Path*> chain;
    // The root has no parent and adds no element. The chain runs from leaf to root, hence the
    // reverse walk below.
    for (const Path* p = this; p != nullptr && p->parent_ != nullptr; p = p->parent_) chain.push_back(p);
    std::vector<PathElement> out;
    out.reserve(chain.size());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->isKey_) {
            out.emplace_back(echoed((*it)->key_));
        } else {
            out.emplace_back((*it)->index_);
        }
    }
    return out;
}

void fail(ErrorKind kind, const Path& path, std::string message) {
    throw DecodingError(kind, path.elements(), std::move(message));
}

void failAt(ErrorKind kind, const Path& path, std::string_view key, std::string message) {
    // Lives only in this frame; elements() copies the key out before the throw.
    Path at(path, key);
    throw DecodingError(kind, at.elements(), std::move(message));
}

}  // namespace qel::json
