/*
 * Builds the header maps that cross the relay, reads header values for the gates, and decides what
 * follows an upstream answer. Both request builders start from an allow-list copy of the page's
 * headers and then add the relay's own values, so a page's own Authorization or epoch header never
 * goes through. The response builder copies by list, corrects the length and cache headers, and
 * lays the fixed defaults on top last. The functions keep no state between calls.
 */
#include "Relay/RelayForwarding.h"

#include "platform/json/Writer.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel {

namespace {

// Folds ASCII A to Z only, so the answer does not depend on the locale and bytes above 0x7F must
// match exactly.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A value that would split or end a header line is never passed on.
bool isSafeHeaderValue(std::string_view v) { return v.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

}  // namespace

// Works on Unicode scalars, not bytes, so a multi-byte space separator is removed whole. Line
// breaks stay: "\n1" keeps its newline and does not compare equal to "1".
std::string RelayRequestGate::trimmedHorizontal(std::string_view value) {
    std::u32string s = text::toScalars(value);
    auto horizontal = [](char32_t c) {
        return c == U'\t' || (text::isWhitespaceOrNewline(c) && !(c >= 0x0A && c <= 0x0D) && c != 0x85 &&
                              !text::isLineOrParagraphSeparator(c));
    };
    std::size_t b = 0, e = s.size();
    while (b < e && horizontal(s[b])) ++b;
    while (e > b && horizontal(s[e - 1])) --e;
    return text::fromScalars(std::u32string_view(s).substr(b, e - b));
}

std::string RelayRequestGate::mediaType(std::string_view contentType) {
    std::string_view first;
    std::size_t at = 0;
    // Skips empty pieces: ";;text/html;x" moves at to 1, then 2, and takes "text/html". A piece of
    // spaces is not empty, so " ;text/html" stops at the first piece and gives an empty type.
    while (at <= contentType.size()) {
        const auto semicolon = contentType.find(';', at);
        first = contentType.substr(at, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - at);
        if (!first.empty() || semicolon == std::string_view::npos) break;
        at = semicolon + 1;
    }
    return text::lowercased(trimmedHorizontal(first));
}

std::optional<std::string> RelayRequestGate::value(std::string_view name, const HeaderMap& headers) {
    // A linear scan, because the map orders its keys by exact bytes and a find would miss other
    // spellings.
    for (const auto& [k, v] : headers) {
        if (equalIgnoringCase(k, name)) return v;
    }
    return std::nullopt;
}

namespace RelayHeaders {

template <std::size_t N>
HeaderMap copy(const HeaderMap& headers, const std::array<std::string_view, N>& allowed) {
    HeaderMap out;
    for (std::string_view name : allowed) {
        auto v = RelayRequestGate::value(name, headers);
        // A value that fails the check drops the whole header; it is not repaired.
        if (v && isSafeHeaderValue(*v)) out.insert_or_assign(std::string(name), std::move(*v));
    }
    return out;
}
// The template's body is visible only in this unit, so the list sizes used elsewhere must be
// instantiated here. A list of another length needs its own line or its callers fail to link.
template HeaderMap copy(const HeaderMap&, const std::array<std::string_view, 3>&);
template HeaderMap copy(const HeaderMap&, const std::array<std::string_view, 2>&);
template HeaderMap copy(const HeaderMap&, const std::array<std::string_view, 7>&);

HeaderMap responseDefaults() {
    return {{"Content-Security-Policy", "sandbox; default-src 'none'"}, {"X-Content-Type-Options", "nosniff"}};
}

HeaderMap forwardRequest(const HeaderMap& page, std::string_view token, std::int64_t epoch) {
    HeaderMap out = forwardUserAppRequest(page, token);
    // merge only adds keys that out lacks; Range is not on the user-app list, so it is never
    // already there.
    if (auto range = copy(page, std::array<std::string_view, 1>{"Range"}); !range.empty()) out.merge(range);
    out.insert_or_assign(std::string(RelayPolicy::epochHeader), std::to_string(epoch));
    return out;
}

HeaderMap forwardUserAppRequest(const HeaderMap& page, std::string_view token) {
    HeaderMap out = copy(page, userAppRequest);
    // With a token that holds CR, LF or NUL the request goes out without Authorization.
    if (isSafeHeaderValue(token)) out.insert_or_assign("Authorization", "Bearer " + std::string(token));
    return out;
}

HeaderMap forwardResponse(const HeaderMap& upstream) {
    HeaderMap out = copy(upstream, response);
    if (auto encoding = RelayRequestGate::value("Content-Encoding", upstream)) {
        const std::string trimmed = RelayRequestGate::trimmedHorizontal(*encoding);
        // The length counts encoded bytes, and Content-Encoding is not on the response list, so
        // for "gzip" the length would not fit the decoded body. An empty value or "identity" keeps
        // it.
        if (!trimmed.empty() && text::lowercased(trimmed) != "identity") out.erase("Content-Length");
    }
    if (!out.contains("Cache-Control")) out.emplace("Cache-Control", std::string(defaultCacheControl));
    for (auto& [k, v] : responseDefaults()) out.insert_or_assign(k, v);
    return out;
}

}  // namespace RelayHeaders

RelayPolicy::FollowUp RelayPolicy::followUp(int status, const HeaderMap& headers, bool replayed) {
    // The replayed flag bounds this to one retry: a second 409 is delivered. So is a 409 without
    // the epoch header, which is an ordinary conflict.
    if (status == epochConflictStatus && !replayed && RelayRequestGate::value(epochCurrentHeader, headers)) {
        return FollowUp::refetchManifestAndReplay;
    }
    return FollowUp::deliver;
}

namespace RelayErrorBody {

std::string code(int status) {
    switch (status) {
    case 400: return "bad_request";
    case 403: return "forbidden";
    case 404: return "not_found";
    case 405: return "bad_request";
    case 413: return "payload_too_large";
    default: return "internal";
    }
}

std::string json(int status, std::optional<std::string_view> code, std::string_view message) {
    qel::json::Writer w({qel::json::KeyOrder::sorted, qel::json::Slash::escaped});
    w.beginObject();
    w.key("error");
    w.beginObject();
    w.key("code");
    // The parameter hides the function of the same name, hence the qualified call.
    w.string(code ? std::string(*code) : RelayErrorBody::code(status));
    w.key("message");
    w.string(message);
    w.endObject();
    w.endObject();
    return w.take();
}

}  // namespace RelayErrorBody

}  // namespace qel
