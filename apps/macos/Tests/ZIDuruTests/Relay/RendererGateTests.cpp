/*
 * Checks the rules that decide what the renderer may load and from where: request gates, MIME
 * types, the content security policy, the development server's origin and proxy, and the lookup of
 * files on disk. The gate checks return an optional refusal, so an EXPECT_FALSE on them means the
 * request is let through. The proxy check instead returns either the query to forward or a
 * refusal. The file test builds a real directory tree with symbolic links, as its rules depend on
 * where links lead.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Relay/DevServerRules.h"
#include "Relay/RendererGate.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using R = RelayRequestGate::Refusal;

std::optional<url::Url> u(std::string_view text) { return url::Url::parse(text); }

TEST(RelayRequestGate, Checks) {
    EXPECT_FALSE(RelayRequestGate::checkOrigin({}));
    EXPECT_FALSE(RelayRequestGate::checkOrigin({{"origin", "ai-app://renderer"}}));
    // A missing Origin passes, but one that is present must match exactly; a trailing slash is
    // enough to refuse it.
    EXPECT_EQ(RelayRequestGate::checkOrigin({{"Origin", "ai-app://renderer/"}}), R::foreignOrigin);
    EXPECT_EQ(RelayRequestGate::checkOrigin({{"Origin", "null"}}), R::foreignOrigin);
    EXPECT_EQ(RelayRequestGate::checkOrigin({{"Origin", "https://renderer"}}), R::foreignOrigin);

    EXPECT_FALSE(RelayRequestGate::checkDocument(std::nullopt));
    // Path, query and fragment of the document do not matter here; scheme, host, port and user do.
    EXPECT_FALSE(RelayRequestGate::checkDocument(u("ai-app://renderer/settings?x#y")));
    EXPECT_EQ(RelayRequestGate::checkDocument(u("ai-app://other/")), R::foreignOrigin);
    EXPECT_EQ(RelayRequestGate::checkDocument(u("ai-app://renderer:1/")), R::foreignOrigin);
    EXPECT_EQ(RelayRequestGate::checkDocument(u("ai-app://me@renderer/")), R::foreignOrigin);
    EXPECT_EQ(RelayRequestGate::checkDocument(u("ai-userapp://renderer/")), R::foreignOrigin);

    // Methods other than GET and HEAD need the marker with the value 1. Surrounding spaces are
    // trimmed but a newline is not, so "1\n" is refused below.
    EXPECT_FALSE(RelayRequestGate::checkAPI("POST", {{"x-ai-relay", " 1 "}}));
    EXPECT_FALSE(RelayRequestGate::checkAPI("GET", {}));
    EXPECT_FALSE(RelayRequestGate::checkAPI("HEAD", {}));
    for (const char* v : {"true", "01", "1\n"}) EXPECT_EQ(RelayRequestGate::checkAPI("POST", {{"x-ai-relay", v}}), R::missingRelayMarker) << v;
    EXPECT_EQ(RelayRequestGate::checkAPI("POST", {}), R::missingRelayMarker);
    // Method names are case-sensitive: lowercase get is not taken as GET and so needs the marker.
    EXPECT_EQ(RelayRequestGate::checkAPI("get", {}), R::missingRelayMarker);
    for (const char* m : {"POST", "PUT", "OPTIONS", "get"}) EXPECT_EQ(RelayRequestGate::checkAsset(m), R::methodNotAllowed) << m;
    EXPECT_FALSE(RelayRequestGate::checkAsset("HEAD"));
}

TEST(RendererMIMEType, Types) {
    EXPECT_EQ(RendererMIMEType::forFile("index.HTML"), "text/html; charset=utf-8");
    EXPECT_EQ(RendererMIMEType::forFile("APP.JS"), "text/javascript; charset=utf-8");
    EXPECT_EQ(RendererMIMEType::forFile("font.woff2"), "font/woff2");
    // The part after the last dot decides, so archive.tar.gz is looked up as gz. Names with no
    // known extension get the generic binary type.
    for (const char* n : {"README", "name.", ".htaccess", "archive.tar.gz"}) {
        EXPECT_EQ(RendererMIMEType::forFile(n), "application/octet-stream") << n;
    }
    EXPECT_FALSE(RendererMIMEType::isHTML(std::nullopt));
    EXPECT_FALSE(RendererMIMEType::isHTML(""));
    EXPECT_TRUE(RendererMIMEType::isHTML("text/html; charset=utf-8"));
    EXPECT_TRUE(RendererMIMEType::isHTML(" TEXT/HTML\t"));
    // Empty parts before the type are skipped, so a leading semicolon does not hide an HTML
    // response. The type itself must match in full, which rules out text/html5.
    EXPECT_TRUE(RendererMIMEType::isHTML(";text/html"));
    EXPECT_TRUE(RendererMIMEType::isHTML(";;text/html; charset=utf-8"));
    EXPECT_FALSE(RendererMIMEType::isHTML("text/html5"));
    EXPECT_FALSE(RendererMIMEType::isHTML("application/xhtml+xml"));
}

TEST(ContentSecurityPolicy, Policies) {
    EXPECT_EQ(ContentSecurityPolicy::production(),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
              "font-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'self'; form-action 'self'; "
              "frame-src ai-view:; frame-ancestors 'none'");
    // The browser compares the hash with the exact bytes of the inline script, so a single changed
    // space would block it. The length and hash pin those bytes.
    EXPECT_EQ(ContentSecurityPolicy::reactRefreshPreamble.size(), 161u);
    EXPECT_EQ(ContentSecurityPolicy::hashSource(ContentSecurityPolicy::reactRefreshPreamble),
              "'sha256-Z2/iFzh9VMlVkEOar1f/oSHWwQk3ve1qk/C2WdsC4Xk='");
    auto hmr = *DevServerOrigin::make("127.0.0.1", 5173);
    // Differs from the production policy in two places: the hash of the inline script and the
    // WebSocket origin of the development server.
    EXPECT_EQ(ContentSecurityPolicy::development(hmr),
              "default-src 'self'; script-src 'self' 'sha256-Z2/iFzh9VMlVkEOar1f/oSHWwQk3ve1qk/C2WdsC4Xk='; "
              "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self'; "
              "connect-src 'self' ws://127.0.0.1:5173; object-src 'none'; base-uri 'self'; form-action 'self'; "
              "frame-src ai-view:; frame-ancestors 'none'");
    // An IPv6 host needs brackets to keep its colons apart from the port. The closing semicolon in
    // the search text makes sure the source ends there.
    EXPECT_NE(ContentSecurityPolicy::development(*DevServerOrigin::make("::1", 5173)).find("connect-src 'self' ws://[::1]:5173;"),
              std::string::npos);
}

TEST(DevServerOrigin, Accepts) {
    EXPECT_EQ(DevServerOrigin::fromURL(*u("http://localhost:5173/")), DevServerOrigin::make("localhost", 5173));
    auto v6 = DevServerOrigin::fromURL(*u("http://[::1]:3000"));
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->httpOrigin(), "http://[::1]:3000");
    EXPECT_EQ(DevServerOrigin::make("localhost", 5173)->webSocketOrigin(), "ws://localhost:5173");
    for (const char* bad : {"http://localhost/", "https://localhost:5173/", "http://127.0.0.2:5173/",
                            "http://localhost:5173/app/", "http://localhost:5173/?x=1", "http://u@localhost:5173/",
                            "http://localhost:0/", "http://localhost:65536/", "http://localhost:5173/#f"}) {
        auto parsed = u(bad);
        // Either outcome counts as refused: the URL does not parse, or it parses and is no valid
        // origin.
        EXPECT_FALSE(parsed && DevServerOrigin::fromURL(*parsed)) << bad;
    }
}

TEST(DevProxyRule, Checks) {
    using Rf = DevProxyRule::Refusal;
    using A = std::variant<std::optional<std::string>, Rf>;
    auto p = [](std::vector<std::string> s) { return NormalizedPath{std::move(s)}; };
    // A pass carries the query to forward, and nullopt there means forward without one, not that
    // the check failed. An empty query is turned into nullopt as well.
    auto pass = [](std::optional<std::string> q) { return A(std::move(q)); };
    struct Case {
        NormalizedPath path;
        std::optional<std::string> query;
        A expected;
    };
    // Names starting with @ pass just for known prefixes: @fs needs something after it, while
    // @react-refresh must stand alone. Query keys are matched in order and in combination, so
    // import&url passes but url alone does not, and type=module is valid after worker_file but not
    // before it. Values are bounded too: t takes digits, and 21 of them are too many. The editor
    // path has its own keys, needs a query and refuses a repeated key.
    const Case cases[] = {
        {p({"@vite", "client"}), std::nullopt, pass(std::nullopt)},
        {p({"@id", "x"}), "", pass(std::nullopt)},
        {p({"@fs", "a", "b"}), std::nullopt, pass(std::nullopt)},
        {p({"@fs"}), std::nullopt, Rf::specialPrefix},
        {p({"@react-refresh", "x"}), std::nullopt, Rf::specialPrefix},
        {p({"@other"}), std::nullopt, Rf::specialPrefix},
        {p({"@Vite"}), std::nullopt, Rf::specialPrefix},
        {p({"@react-refresh"}), std::nullopt, pass(std::nullopt)},
        {p({"src", "main.tsx"}), "t=1700000000000", pass("t=1700000000000")},
        {p({"a"}), "v=abc123", pass("v=abc123")},
        {p({"a"}), "t=abc", Rf::query},
        {p({"a"}), "t=", Rf::query},
        {p({"a"}), "t=" + std::string(21, '1'), Rf::query},
        {p({"a"}), "v=" + std::string(65, 'a'), Rf::query},
        {p({"a"}), "v=a-b", Rf::query},
        {p({"a"}), "import=1", Rf::query},
        {p({"a"}), "type=text", Rf::query},
        {p({"a"}), "other=1", Rf::query},
        {p({"a"}), "import&&url", Rf::query},
        {p({"a"}), "import&", Rf::query},
        {p({"a"}), "import&url", pass("import&url")},
        {p({"a"}), "url", Rf::query},
        {p({"a"}), "worker_file&type=module", pass("worker_file&type=module")},
        {p({"a"}), "type=module&worker_file", Rf::query},
        {p({"a"}), "type=module", Rf::query},
        {p({"a"}), "worker_file&type=module&t=5", pass("worker_file&type=module&t=5")},
        {p({"__open_in_editor"}), "file=src/App.tsx&line=10&col=2", pass("file=src/App.tsx&line=10&col=2")},
        {p({"__open_in_editor"}), std::nullopt, Rf::query},
        {p({"__open_in_editor"}), "line=x", Rf::query},
        {p({"__open_in_editor"}), "line=" + std::string(11, '1'), Rf::query},
        {p({"__open_in_editor"}), "file=a&file=b", Rf::query},
        {p({"__open_in_editor"}), "path=a", Rf::query},
        {p({"__open_in_editor"}), "file=", Rf::query},
        {p({"__open_in_editor", "x"}), "file=a", Rf::query},  // not the editor rule: "file" is no proxy key
    };
    for (const auto& c : cases) EXPECT_EQ(DevProxyRule::check(c.path, c.query), c.expected) << c.path.encoded() << "?" << c.query.value_or("");
}

TEST(StaticFileResolver, StaysInsideTheRoot) {
    // The process id keeps test processes running at the same time out of each other's tree.
    const fs::path base = fs::temp_directory_path() / ("qel-renderer-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left behind, since create_symlink
    // fails on an existing name.
    fs::remove_all(base);
    fs::create_directories(base / "root" / "assets");
    // The name begins with the root's own name, so a check that compares plain string prefixes
    // would wrongly count this directory as inside the root.
    fs::create_directories(base / "root-sibling");
    fs::create_directories(base / "root" / ".well-known");
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // anything is resolved.
    std::ofstream(base / "root" / "index.html") << "i";
    std::ofstream(base / "root" / "assets" / "app.js") << "a";
    std::ofstream(base / "root" / ".well-known" / "x") << "x";
    std::ofstream(base / "root-sibling" / "secret") << "s";
    std::ofstream(base / "outside.txt") << "o";
    fs::create_symlink(base / "outside.txt", base / "root" / "escape.txt");
    // This link stays inside the root and is followed, while the links around it lead out and must
    // be refused.
    fs::create_symlink(base / "root" / "assets" / "app.js", base / "root" / "alias.js");
    fs::create_symlink(base / "root-sibling", base / "root" / "sib");

    // The root is given by a detour through assets/.. to show that it is stored in canonical form.
    auto r = StaticFileResolver::make((base / "root" / "assets" / "..").string());
    ASSERT_TRUE(r);
    // The temporary directory can itself lie behind a symbolic link, as on macOS, so the expected
    // paths need the canonical form as well.
    const std::string root = fs::canonical(base / "root").string();
    EXPECT_EQ(r->root(), root);
    auto resolve = [&](std::vector<std::string> s) { return r->resolve(NormalizedPath{std::move(s)}); };
    EXPECT_EQ(resolve({}), root + "/index.html");
    EXPECT_EQ(resolve({"assets", "app.js"}), root + "/assets/app.js");
    // The result is the link's target, not the name that was asked for.
    EXPECT_EQ(resolve({"alias.js"}), root + "/assets/app.js");
    // A directory is no file to serve; just the empty path maps to index.html.
    EXPECT_FALSE(resolve({"assets"}));
    EXPECT_FALSE(resolve({"escape.txt"}));
    EXPECT_FALSE(resolve({"sib", "secret"}));
    // The file exists, so the refusal comes from the segment's leading dot.
    EXPECT_FALSE(resolve({".well-known", "x"}));
    EXPECT_FALSE(resolve({"missing.js"}));
    // An empty last segment stands for a trailing slash, which must not resolve to the file before
    // it.
    EXPECT_FALSE(resolve({"assets", "app.js", ""}));
    fs::remove_all(base);
}

}  // namespace
}  // namespace qel
