#include "Diagnostics/Scrubber/Rules/ScrubberUrlSanitizer.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <vector>

#include "Diagnostics/Scrubber/Rules/ScrubberPatterns.h"
#include "Diagnostics/Scrubber/Rules/ScrubberVendorTable.h"
#include "platform/text/Text.h"
#include "platform/url/Url.h"

namespace qel::DiagnosticsScrubberURLSanitizer {
namespace {

namespace V = ScrubberVendorTable;
namespace FS = DiagnosticsScrubberFastScan;
namespace Flag = DiagnosticsScrubberFastScan::Flag;

std::string lowerASCII(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
    }
    return out;
}

std::string figmaAssetLink() { return "https://" + std::string(V::kDesignToolHost) + "/api/mcp/asset/<redacted-figma-asset>"; }
std::string figmaFileLink() { return "https://" + std::string(V::kDesignToolHost) + "/design/<redacted-figma-file>"; }
std::string dashboardLink() { return "https://" + std::string(V::kCloudDashboardHost) + "/<redacted-account-id>"; }
constexpr std::string_view kFileLink = "file:///Users/<user>/<redacted-file>";

bool isAllowedHost(std::string_view lowerHost) {
    static constexpr std::array<std::string_view, 6> kLocal = {"127.0.0.1", "localhost", "::1", "[::1]", "renderer", "view"};
    if (std::find(kLocal.begin(), kLocal.end(), lowerHost) != kLocal.end()) return true;
    if (lowerHost == V::kProductDomain) return true;
    if (std::find(V::kPublicServiceHosts.begin(), V::kPublicServiceHosts.end(), lowerHost) != V::kPublicServiceHosts.end()) {
        return true;
    }
    return lowerHost.size() > V::kProductDomain.size() + 1 && lowerHost.ends_with(V::kProductDomain) &&
           lowerHost[lowerHost.size() - V::kProductDomain.size() - 1] == '.';
}

bool matches(const text::Regex& regex, std::string_view s) {
    ScrubberPatterns::noteSearch();
    return regex.matchesAnywhere(text::toUtf16(s)).value();
}

// Placeholders travel through the parser as "%3C...%3E"; turn them back.
std::string restorePlaceholders(std::string s) {
    std::u16string wide = text::toUtf16(s);
    ScrubberPatterns::noteSearch();
    if (ScrubberPatterns::shared().encodedPlaceholder.replaceAll(wide, u"<$1>").value() == 0) return s;
    return text::fromUtf16(wide);
}

Result unchanged(std::string_view url) { return {std::string(url), 0}; }

Result sanitizeAppUrl(std::string_view received, url::Url parsed, bool hadPlaceholders) {
    const std::optional<std::string> decodedQuery = parsed.query ? url::percentDecode(*parsed.query) : std::nullopt;
    if (decodedQuery && *decodedQuery == "<redacted>" && !parsed.fragment) return unchanged(received);
    const std::int64_t removed = (parsed.query ? 1 : 0) + (parsed.fragment ? 1 : 0);
    if (removed == 0) return unchanged(received);
    parsed.query.reset();
    parsed.fragment.reset();
    std::optional<std::string> built = parsed.build();
    if (!built) return {std::string(parsed.scheme.value_or("")) + "://<redacted-url>", 1};
    std::string out = hadPlaceholders ? restorePlaceholders(*built) : *built;
    if (received.find('?') != std::string_view::npos) out += "?<redacted>";
    return {std::move(out), removed};
}

Result sanitizeFileUrl(std::string_view received, const url::Url& parsed, std::string_view scheme) {
    (void)scheme;
    std::optional<std::string> path = url::percentDecode(parsed.path);
    if (!path) path = parsed.path;
    if (path->find("/Library/Logs/") != std::string::npos ||
        path->find("/Library/Application Support/AgentService") != std::string::npos) {
        std::u16string wide = text::toUtf16(*path);
        ScrubberPatterns::noteSearch();
        (void)ScrubberPatterns::shared().urlHomePath.replaceAll(wide, u"/Users/<user>").value();
        std::string out = "file://" + text::fromUtf16(wide);
        if (out == received && !parsed.query) return unchanged(received);
        return {std::move(out), 1};
    }
    return {std::string(kFileLink), 1};
}

std::string redactedPath(std::string_view path) {
    std::vector<std::string_view> segments;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > at) segments.push_back(path.substr(at, end - at));
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    if (segments.empty()) return path.starts_with("/") ? "/" : "";
    const std::string lead = lowerASCII(segments[0]);
    if ((lead == "v1" || lead == "v2" || lead == "api") && segments.size() >= 2) {
        return "/" + std::string(segments[0]) + "/<redacted-path>";
    }
    return "/<redacted-path>";
}

// Whether the URL's authority (between "//" and the next "/", "?" or "#") holds a user or password.
bool holdsCredentials(std::u16string_view url) {
    const std::size_t slashes = url.find(u"//");
    if (slashes == std::u16string_view::npos) return false;
    const std::u16string_view rest = url.substr(slashes + 2);
    const std::u16string_view authority = rest.substr(0, rest.find_first_of(u"/?#"));
    return authority.find(u'@') != std::u16string_view::npos;
}

// "\/" and "\u002F" (either case) as "/".
std::optional<std::string> unescapeSlashes(std::string_view s) {
    static constexpr std::string_view kUnicodeSlash = "u002f";
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '/') continue;
        if (s[i] == '\\' && FS::containsCaseInsensitiveASCII(s.substr(i + 1, kUnicodeSlash.size()), kUnicodeSlash)) {
            out += '/';
            i += kUnicodeSlash.size();
            continue;
        }
        out += s[i];
    }
    return out;
}

std::string escapeSlashes(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}
// The text with percent-encoding undone, as often as it was applied up to kMaxLevels; none when it is
// encoded deeper still, where what it holds cannot be seen.
std::optional<std::string> percentDecoded(std::string_view s) {
    constexpr int kMaxLevels = 16;
    std::string text(s);
    for (int level = 0; level <= kMaxLevels; ++level) {
        const bool again = level == 0 || text.find("%25") != std::string::npos || text.find("%3A") != std::string::npos ||
                           text.find("%3a") != std::string::npos;
        if (!again) break;
        std::optional<std::string> decoded = url::percentDecode(text);
        if (!decoded || *decoded == text) break;
        if (level == kMaxLevels) return std::nullopt;
        text = std::move(*decoded);
    }
    return text;
}

// The delimiters that an encoded URL must not show in the clear; placeholders stay readable.
std::string percentEncodeDelimiters(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case ':': out += "%3A"; break;
            case '/': out += "%2F"; break;
            case '?': out += "%3F"; break;
            case '#': out += "%23"; break;
            case '@': out += "%40"; break;
            case '&': out += "%26"; break;
            case '=': out += "%3D"; break;
            default: out += c; break;
        }
    }
    return out;
}

// The longest key name read back from a wrapped URL's end.
constexpr std::size_t kMaxGluedKeyUnits = 128;

// The end of a wrapped URL without the marks that end the sentence around it: ".", ",", ";", ":", a
// closing quote, and a ")" that closes no "(" of the URL.
std::size_t trimmedEnd(std::u16string_view wide, std::size_t start, std::size_t end) {
    while (end > start) {
        const char16_t c = wide[end - 1];
        const std::u16string_view url = wide.substr(start, end - start);
        const bool unbalanced = c == u')' && std::count(url.begin(), url.end(), u'(') < std::count(url.begin(), url.end(), u')');
        if (c != u'.' && c != u',' && c != u';' && c != u':' && c != u'\'' && !unbalanced) break;
        --end;
    }
    return end;
}

bool isKeyUnit(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-'; }

// Whether wide[from, to), a run of key units, holds a secret stem.
bool holdsSecretStem(std::u16string_view wide, std::size_t from, std::size_t to) {
    std::string name;
    for (std::size_t i = from; i < to; ++i) name += static_cast<char>(wide[i]);
    return FS::containsAnyStemIgnoringCase(reinterpret_cast<const std::uint8_t*>(name.data()), name.size(), FS::kSecretStems.data(),
                                           FS::kSecretStems.size());
}

// A URL that ends in a secret key and its separator, glued to it by a mark ("...?user=bob&password: V",
// ".../a|Authorization: V", "...&session_id=\"V\""), ends before that mark: the key's value stands after
// the URL, and the key's own rule takes it.
std::size_t endBeforeAKeyOfItsOwn(std::u16string_view wide, std::size_t start, std::size_t end) {
    if (end - start < 2 || (wide[end - 1] != u':' && wide[end - 1] != u'=')) return end;
    if (end < wide.size() && wide[end] != u' ' && wide[end] != u'\t' && wide[end] != u'"' && wide[end] != u'\'') return end;
    std::size_t key = end - 1;
    while (key > start && isKeyUnit(wide[key - 1])) --key;
    if (key == end - 1 || key <= start || (wide[key - 1] != u'&' && wide[key - 1] != u'|' && wide[key - 1] != u'?' && wide[key - 1] != u';')) return end;
    return holdsSecretStem(wide, key, end - 1) ? key - 1 : end;
}

// Where the value of a secret key glued to a wrapped URL's rest ends ("%3A%2F%2Fhost%2FapiMYSQL_PWD=V",
// whose encoded rest stops at the "=" written plainly): the rest's last run of name characters holds a
// secret stem and a separator follows it, after `end` or as the rest's last character (the value then
// starts with a quote, which ends the rest). The key cannot be told from the rest it is glued to, so the
// URL, the key and its value go whole: to the value's closing quote (escaped as the opening one, or the
// text's end), or to the first blank or quote of a bare value. None when no such key ends the rest, or
// its value is a placeholder already.
std::optional<std::size_t> endOfAGluedPair(std::u16string_view wide, std::size_t restStart, std::size_t end) {
    const auto isSeparator = [](char16_t c) { return c == u'=' || c == u':'; };
    std::size_t separator = end;
    if (end > restStart && isSeparator(wide[end - 1])) separator = end - 1;
    else if (end >= wide.size() || !isSeparator(wide[end])) return std::nullopt;
    end = separator;
    std::size_t key = end;
    while (key > restStart && end - key < kMaxGluedKeyUnits && isKeyUnit(wide[key - 1])) --key;
    if (!holdsSecretStem(wide, key, end)) return std::nullopt;
    const auto blank = [](char16_t c) { return c <= u' ' || c == 0x7F; };
    std::size_t at = end + 1;
    while (at < wide.size() && (wide[at] == u' ' || wide[at] == u'\t')) ++at;
    // A value a rule has taken already (a header's, before the URLs are read) is the key's own.
    if (wide.substr(at).starts_with(u"<redacted")) return std::nullopt;
    std::size_t quote = at;
    while (quote < wide.size() && wide[quote] == u'\\') ++quote;
    if (quote < wide.size() && (wide[quote] == u'"' || wide[quote] == u'\'')) {
        // A quote right after a key's "=" or ":" opens that key's value rather than closing this one
        // ("Authorization: \"x password=\"s3cret\" y\""): the value runs on past the inner one, to the end
        // of the text when nothing closes it.
        const std::u16string_view opening = wide.substr(at, quote + 1 - at);
        for (std::size_t from = quote + 1;;) {
            const std::size_t closing = wide.find(opening, from);
            if (closing == std::u16string_view::npos) return wide.size();
            if (closing == from || !isSeparator(wide[closing - 1])) return closing + opening.size();
            const std::size_t inner = wide.find(opening, closing + opening.size());
            if (inner == std::u16string_view::npos) return wide.size();
            from = inner + opening.size();
        }
    }
    const auto word = [&] {
        while (at < wide.size() && !blank(wide[at]) && wide[at] != u'"' && wide[at] != u'\'') ++at;
    };
    word();
    // An authorization header's value may be a scheme word and its token.
    constexpr std::u16string_view kAuthorization = u"authorization";
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    const auto keyEnd = wide.begin() + static_cast<std::ptrdiff_t>(end);
    const bool authorization = end - key >= kAuthorization.size() &&
                               std::equal(kAuthorization.rbegin(), kAuthorization.rend(), std::make_reverse_iterator(keyEnd),
                                          [&](char16_t a, char16_t b) { return a == lower(b); });
    std::size_t next = at;
    while (next < wide.size() && (wide[next] == u' ' || wide[next] == u'\t')) ++next;
    if (authorization && next > at) {
        at = next;
        word();
    }
    return at;
}

// Sanitizes every URL written in a wrapped form: the match (groups: scheme, rest; `find` finds them)
// is unwrapped into a plain URL, sanitized, and the result wrapped again. Last match first, so ranges
// stay valid.
std::int64_t sanitizeWrapped(std::string& line, std::vector<text::RegexMatch> (*find)(std::u16string_view),
                             std::optional<std::string> (*unwrap)(std::string_view), std::string (*wrap)(std::string_view)) {
    const std::u16string wide = text::toUtf16(line);
    const std::vector<text::RegexMatch> found = find(wide);
    std::optional<std::u16string> edited;
    std::int64_t hits = 0;
    std::size_t later = wide.size();  // where the URL after this one starts, which is edited already
    for (auto it = found.rbegin(); it != found.rend(); later = it->range.start, ++it) {
        if (it->groups.size() < 2 || !it->groups[0] || !it->groups[1]) continue;
        const std::size_t end = trimmedEnd(wide, it->groups[1]->start, it->range.end);
        if (end == it->groups[1]->start) continue;
        const std::string scheme = text::fromUtf16(wide.substr(it->groups[0]->start, it->groups[0]->length()));
        if (const std::optional<std::size_t> pairEnd = endOfAGluedPair(wide, it->groups[1]->start, end)) {
            if (!edited) edited = wide;
            edited->replace(it->range.start, std::min(*pairEnd, later) - it->range.start, text::toUtf16(scheme + wrap("://<redacted-url>")));
            ++hits;
            continue;
        }
        const std::optional<std::string> rest = unwrap(text::fromUtf16(wide.substr(it->groups[1]->start, end - it->groups[1]->start)));
        const std::string plain = scheme + "://" + rest.value_or("");
        // A URL wrapped deeper than it can be unwrapped goes whole.
        Result one = rest ? sanitizeSingleURL(plain, scheme) : Result{scheme + "://<redacted-url>", 1};
        if (one.hits == 0 || one.text == plain) continue;
        const std::size_t separator = one.text.find("://");
        const std::string wrapped = separator == std::string::npos
                                        ? wrap(one.text)
                                        : one.text.substr(0, separator) + wrap(std::string_view(one.text).substr(separator));
        if (!edited) edited = wide;
        edited->replace(it->range.start, end - it->range.start, text::toUtf16(wrapped));
        hits += one.hits;
    }
    if (edited) line = text::fromUtf16(*edited);
    return hits;
}

}  // namespace

Result sanitizeSingleURL(std::string_view urlText, std::string_view scheme) {
    const std::string schemeText(scheme);
    if (urlText == figmaAssetLink() || urlText == figmaFileLink() || urlText == dashboardLink() || urlText == kFileLink ||
        urlText == schemeText + "://<redacted-url>") {
        return unchanged(urlText);
    }
    const ScrubberPatterns& p = ScrubberPatterns::shared();
    if (matches(p.figmaAsset, urlText)) return {figmaAssetLink(), 1};
    if (matches(p.figmaFile, urlText)) return {figmaFileLink(), 1};

    std::string working(urlText);
    const bool hadPlaceholders = working.find('<') != std::string::npos;
    if (hadPlaceholders) {
        std::string escaped;
        for (char c : working) {
            if (c == '<') escaped += "%3C";
            else if (c == '>') escaped += "%3E";
            else escaped += c;
        }
        working = std::move(escaped);
    }
    const std::optional<url::Url> parsed = url::Url::parse(working);
    if (!parsed) return {schemeText + "://<redacted-url>", 1};

    const std::string lowerScheme = lowerASCII(scheme);
    if (lowerScheme == "ai-app" || lowerScheme == "ai-view" || lowerScheme == "ai-userapp") {
        return sanitizeAppUrl(urlText, *parsed, hadPlaceholders);
    }
    if (lowerScheme == "file") return sanitizeFileUrl(urlText, *parsed, scheme);

    const std::string host = lowerASCII(parsed->decodedHost().value_or(parsed->host.value_or("")));
    if (host == V::kCloudDashboardHost) return {dashboardLink(), 1};
    if (host == V::kDesignToolHost || host == "www." + std::string(V::kDesignToolHost)) {
        return {parsed->path.starts_with("/api/mcp/asset/") ? figmaAssetLink() : figmaFileLink(), 1};
    }
    const bool credentials = parsed->user.has_value() || parsed->password.has_value();
    std::string out = schemeText + "://";
    if (credentials) out += "<redacted>@";
    if (isAllowedHost(host)) {
        if (!credentials && !parsed->query && !parsed->fragment) return unchanged(urlText);
        out += parsed->host.value_or("");
        if (const auto port = parsed->portNumber()) out += ":" + std::to_string(*port);
        out += hadPlaceholders ? restorePlaceholders(parsed->path) : parsed->path;
    } else {
        out += "<redacted-host>";
        out += redactedPath(parsed->path);
    }
    if (parsed->query) out += "?<redacted>";
    if (parsed->fragment) out += "#<redacted>";
    if (out == urlText) return unchanged(urlText);
    return {std::move(out), 1};
}

Result apply(std::string line, FS::UTF8Features features, std::int64_t priorHits) {
    std::int64_t hits = priorHits;
    const ScrubberPatterns& p = ScrubberPatterns::shared();
    if (features.has(Flag::hasSchemeSeparator)) {
        const std::u16string wide = text::toUtf16(line);
        ScrubberPatterns::noteSearch();
        const auto found = p.genericUrl.findAllMatches(wide).value();
        std::optional<std::u16string> edited;
        std::size_t later = wide.size();  // where the URL after this one starts, which is edited already
        for (auto it = found.rbegin(); it != found.rend(); later = it->range.start, ++it) {
            std::size_t start = it->range.start;
            std::size_t end = it->range.end;
            if (end < wide.size() && wide[end] == u'<') {
                // A URL right before a placeholder is left whole, unless it carries credentials.
                const std::string after = lowerASCII(text::fromUtf16(wide.substr(end, 9)));
                if (after == "<redacted" && !holdsCredentials(wide.substr(start, end - start))) continue;
            }
            end = endBeforeAKeyOfItsOwn(wide, start, end);
            while (end > start && (wide[end - 1] == u'.' || wide[end - 1] == u',' || wide[end - 1] == u';' || wide[end - 1] == u':')) {
                --end;
            }
            if (end == start || it->groups.empty() || !it->groups[0]) continue;
            const std::string scheme = text::fromUtf16(wide.substr(it->groups[0]->start, it->groups[0]->length()));
            if (const std::optional<std::size_t> pairEnd = endOfAGluedPair(wide, it->groups[0]->end + 3, end)) {
                if (!edited) edited = wide;
                edited->replace(start, std::min(*pairEnd, later) - start, text::toUtf16(scheme + "://<redacted-url>"));
                ++hits;
                continue;
            }
            const std::string urlText = text::fromUtf16(wide.substr(start, end - start));
            Result one = sanitizeSingleURL(urlText, scheme);
            if (one.hits == 0 || one.text == urlText) continue;
            if (!edited) edited = wide;
            edited->replace(start, end - start, text::toUtf16(one.text));
            hits += one.hits;
        }
        if (edited) line = text::fromUtf16(*edited);
    }
    // URLs written with escaped slashes (as in JSON text, "\/" or "\u002F") or percent-encoded (as in a
    // query value).
    if (features.hasAll(Flag::hasColon | Flag::hasBackslash) &&
        (FS::containsASCII(line, ":\\/\\/") || FS::containsCaseInsensitiveASCII(line, ":\\u002f"))) {
        hits += sanitizeWrapped(line, ScrubberWrappedUrls::escapedSlashUrls, unescapeSlashes, escapeSlashes);
    }
    static const std::uint32_t kEncodedMask = FS::asciiLetterMask("f");
    if (features.hasLetters(kEncodedMask) && line.find('%') != std::string::npos &&
        (FS::containsCaseInsensitiveASCII(line, "%3a%2f%2f") ||
         (FS::containsASCII(line, "%25") && FS::containsCaseInsensitiveASCII(line, "2f")))) {
        hits += sanitizeWrapped(line, ScrubberWrappedUrls::percentEncodedUrls, percentDecoded, percentEncodeDelimiters);
    }
    if ((features.has(Flag::hasColon) || features.has(Flag::hasEquals))) {
        static const std::uint32_t kAccountIdMask = FS::asciiLetterMask("account_id");
        if (features.hasLetters(kAccountIdMask) && FS::containsCaseInsensitiveASCII(line, "account_id")) {
            std::u16string wide = text::toUtf16(line);
            ScrubberPatterns::noteSearch();
            const std::size_t n = p.cfAccountKv.replaceAll(wide, u"$1<redacted-account-id>").value();
            if (n > 0) {
                line = text::fromUtf16(wide);
                hits += static_cast<std::int64_t>(n);
            }
        }
    }
    return {std::move(line), hits};
}

}  // namespace qel::DiagnosticsScrubberURLSanitizer
