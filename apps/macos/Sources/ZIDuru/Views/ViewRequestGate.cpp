/*
 * Decides whether a request for a task view may be served and supplies the fixed parts of the
 * answer. check yields either the document or a refusal, which status and message turn into a
 * response; an accepted document gives its service path and goes with the shared headers.
 */
#include "Relay/RelayPath.h"
#include "Relay/RendererGate.h"
#include "Views/ViewOrigin.h"

namespace qel {

// Built from the decoded identifiers, so each is encoded afresh as one segment, and nothing of the
// view URL's query is carried over.
std::string ViewDocument::servicePath() const {
    std::string path = "/v1/tasks/" + RelayPath::encodeSegment(taskId) + "/views/" + RelayPath::encodeSegment(callId);
    if (surface == ViewSurface::widget) path += "/widget";
    return path;
}

const std::string& ViewOrigin::contentSecurityPolicy() {
    // Starts from nothing and grants back only inline script and style and embedded data. The
    // sandbox omits allow-same-origin, so the view runs in an opaque origin, apart from the
    // renderer that frames it.
    static const std::string policy =
        "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:; "
        "font-src data:; media-src data: blob:; connect-src 'none'; frame-src 'none'; worker-src 'none'; "
        "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors ai-app://renderer; "
        "sandbox allow-scripts allow-forms";
    return policy;
}

const HeaderMap& ViewOrigin::documentHeaders() {
    static const HeaderMap headers{{"Content-Type", "text/html; charset=utf-8"},
                                   {"Cache-Control", "no-store"},
                                   {"X-Content-Type-Options", "nosniff"},
                                   {"Content-Security-Policy", contentSecurityPolicy()}};
    return headers;
}

namespace ViewRequestGate {

int status(Refusal refusal) {
    switch (refusal) {
    case Refusal::foreignDocument: return 403;
    case Refusal::methodNotAllowed: return 405;
    case Refusal::notFound: return 404;
    }
    // Reached only by a value outside the enum, which is answered like notFound.
    return 404;
}

std::string_view message(Refusal refusal) {
    switch (refusal) {
    case Refusal::foreignDocument: return "Views are served only inside the renderer page.";
    case Refusal::methodNotAllowed: return "View documents take GET and HEAD only.";
    case Refusal::notFound: return "No such view.";
    }
    return "No such view.";
}

std::variant<ViewDocument, Refusal> check(std::string_view method, const std::optional<url::Url>& url,
                                          const HeaderMap& headers, const std::optional<url::Url>& mainDocument) {
    if (!mainDocument || RelayRequestGate::checkDocument(mainDocument)) return Refusal::foreignDocument;
    // A request without an Origin header passes this test; one that has it must match the
    // renderer's exactly.
    if (auto origin = RelayRequestGate::value("Origin", headers); origin && *origin != RelayRequestGate::rendererOrigin) {
        return Refusal::foreignDocument;
    }
    // The method is tested before the URL, so a POST to a malformed view URL answers 405, not 404.
    if (!RelayRequestGate::isSafe(method)) return Refusal::methodNotAllowed;
    auto document = ViewOrigin::document(url);
    if (!document) return Refusal::notFound;
    return *document;
}

}  // namespace ViewRequestGate

}  // namespace qel
