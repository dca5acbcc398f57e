/*
 * Parses task-view URLs into document keys and hashes those keys. The URL overload checks origin
 * and path shape, decodes the two identifiers and passes them to the identifier overload, so both
 * entries apply the same rules, and apply them to decoded text.
 */
#include "Views/ViewOrigin.h"

#include <functional>

#include "platform/text/Text.h"

namespace qel {
namespace {

constexpr std::size_t maxTaskIdBytes = 128;
constexpr std::size_t maxCallIdScalars = 256;

bool isValidTaskId(std::string_view taskId) {
    if (taskId.empty() || taskId.size() > maxTaskIdBytes) return false;
    for (char c : taskId) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                             c == '-';
        if (!allowed) return false;
    }
    return true;
}

// C0 controls, DEL, and C1 controls (U+0080 to U+009F, encoded C2 80 to C2 9F).
bool holdsControl(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x20 || byte == 0x7F) return true;
        // C2 alone decides nothing: C2 85 (U+0085) is refused, while C2 A0, the no-break space,
        // passes.
        if (byte == 0xC2 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

bool isValidCallId(std::string_view callId) {
    // "." and ".." would read as relative steps once the identifier becomes a path segment, as in
    // ViewDocument::servicePath.
    if (callId.empty() || callId == "." || callId == "..") return false;
    // UTF-8 is checked first because counting scalars and looking for controls both presume
    // well-formed text.
    if (!text::isValidUtf8(callId) || text::scalarCount(callId) > maxCallIdScalars) return false;
    return !holdsControl(callId);
}

}  // namespace

// Mixes the same three fields equality compares, so equal documents hash alike. With hashes 2 and
// 3 and the widget surface (1): (2 * 31 + 3) * 31 + 1 = 2016. Overflow simply wraps.
std::size_t ViewDocumentHash::operator()(const ViewDocument& document) const noexcept {
    const std::size_t task = std::hash<std::string>{}(document.taskId);
    const std::size_t call = std::hash<std::string>{}(document.callId);
    return (task * 31 + call) * 31 + static_cast<std::size_t>(document.surface);
}

std::optional<ViewDocument> ViewOrigin::document(const std::optional<url::Url>& url) {
    if (!url || !url::hasScheme(*url, scheme)) return std::nullopt;
    if (url->host != host || url->port || url->user || url->password) return std::nullopt;

    const auto pieces = url->rawPathPieces();
    ViewSurface surface = ViewSurface::window;
    // The leading slash yields an empty first piece, so "/t/c" has three pieces and "/t/c/widget"
    // four.
    if (pieces.size() == 4 && pieces[3] == "widget") {
        surface = ViewSurface::widget;
    } else if (pieces.size() != 3) {
        return std::nullopt;
    }
    if (!pieces[0].empty()) return std::nullopt;

    // Decoding comes after splitting, so "a%2Fb" stays one piece and becomes the call identifier
    // "a/b".
    const auto taskId = url::percentDecode(pieces[1]);
    const auto callId = url::percentDecode(pieces[2]);
    if (!taskId || !callId) return std::nullopt;
    return document(*taskId, *callId, surface);
}

std::optional<ViewDocument> ViewOrigin::document(std::string_view taskId, std::string_view callId,
                                                 ViewSurface surface) {
    if (!isValidTaskId(taskId) || !isValidCallId(callId)) return std::nullopt;
    return ViewDocument{std::string(taskId), std::string(callId), surface};
}

}  // namespace qel
