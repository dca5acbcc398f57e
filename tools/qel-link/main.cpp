// qel-link: plays the desktop shell against an agent service, with the library's own link code.
//
//   qel-link e2e <resources> <work>   starts <resources>/node/bin/node <resources>/agent-service/dist/cli.js
//                                     through the launch plan (data and logs under <work>), then checks the
//                                     endpoint files, the control stream, capability requests,
//                                     reconnection delays and the relay; prints "ok - ..." or
//                                     "FAIL - ..." per check and exits 1 on any failure.
//   qel-link script <name> [handler]  prints a page script: error-capture, window-state (args: active
//                                     reduce), color-scheme, drag-regions.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Launch.h"
#include "Net.h"
#include "Relay/RelayForwarding.h"
#include "Relay/RelayPath.h"
#include "Relay/RouteManifest.h"
#include "Service/ServiceEndpoint.h"
#include "Service/ServiceLaunchPlan.h"
#include "Stream/ControlFrameDecoder.h"
#include "Stream/ControlStream.h"
#include "platform/json/JSONValue.h"
#include "UserApps/Wire/UserAppMessage.h"
#include "UserApps/UserAppDiagnostics.h"
#include "UserApps/UserAppPageScripts.h"
#include "platform/json/Record.h"

// POSIX leaves the declaration of this variable to the program; e2e walks it to copy the
// environment.
extern char** environ;

namespace qel::link {
namespace {

// Shared by all checks of a run: check raises it, and e2e turns it into the summary line and the
// exit code.
int failures = 0;

// Records a result and carries on, whatever it is. A caller whose next step depends on the
// condition has to test it again itself. `detail` is printed on failure alone.
void check(bool ok, const std::string& name, const std::string& detail = "") {
    if (ok) {
        std::cout << "ok - " << name << "\n";
    } else {
        ++failures;
        std::cout << "FAIL - " << name << (detail.empty() ? "" : ": " + detail) << "\n";
    }
}

// Nothing means that the file could not be opened; an empty file gives an empty string. Binary
// mode keeps the bytes as they are for exact comparison.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// How the link waits between attempts; the test records the delays instead of sleeping.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void wait(std::chrono::milliseconds delay) = 0;
};

// Returns at once and keeps the delays in milliseconds, so a schedule of many seconds can be
// compared without spending that time.
class RecordingSleeper final : public Sleeper {
public:
    void wait(std::chrono::milliseconds delay) override { delays.push_back(delay.count()); }
    std::vector<long long> delays;
};

// The shell's side of one service.
class Link {
public:
    explicit Link(ServiceEndpoint endpoint) : endpoint_(std::move(endpoint)) {}

    Headers auth() const { return {{"Authorization", "Bearer " + endpoint_.token}}; }

    // A request without any answer is counted as a failure here, which lets callers ignore the
    // result when they just steer the service. The status is not looked at, so an error status
    // passes through.
    std::optional<HttpResponse> admin(std::string_view method, std::string_view target, std::string_view body = "") {
        std::string why;
        auto r = httpRequest(endpoint_.baseURL, method, target, auth(), body, &why);
        if (!r) check(false, "request " + std::string(target), why);
        return r;
    }

    // The new stream replaces the old one only after its handshake has succeeded, and the
    // assignment closes the old socket. On failure stream_ keeps what it had.
    bool openStream() {
        std::string why;
        auto ws = WebSocket::open(endpoint_.streamURL(), auth(), &why);
        if (!ws) return false;
        stream_ = std::move(ws);
        return true;
    }

    // After a lost stream: wait, try, and wait longer after each failure, on the control stream's
    // schedule; the count starts afresh once a stream is open.
    bool reconnect(Sleeper& sleeper, int maxAttempts) {
        // Local to the call, so the next reconnect starts again with the shortest delay. The wait
        // comes before the first attempt too: one successful attempt still records one delay.
        long long failed = 0;
        for (int attempt = 0; attempt < maxAttempts; ++attempt) {
            sleeper.wait(ControlStream::reconnectDelay(failed));
            if (openStream()) return true;
            ++failed;
        }
        return false;
    }

    // openStream must have succeeded once before this is called, since the optional is read
    // without a test.
    WebSocket& stream() { return *stream_; }

    // Asks the service for the text frames it has received, as a JSON array of strings in order of
    // arrival. The checks compare this list with what was sent.
    std::vector<std::string> receivedByService() {
        auto r = admin("GET", "/test/frames");
        if (!r) return {};
        return json::decode<std::vector<std::string>>(r->body);
    }

    // The manifest, and a matcher built from it.
    bool refetchManifest() {
        // Each failure, be it no answer, a status other than 200, a manifest that does not decode
        // or routes that do not compile, returns false and leaves the former matcher in place.
        auto r = httpRequest(endpoint_.baseURL, "GET", RelayPolicy::manifestPath, auth(), "", &why_);
        if (!r || r->status != 200) return false;
        try {
            auto built = RouteMatcher::make(RouteManifest::decode(r->body));
            if (!std::holds_alternative<RouteMatcher>(built)) return false;
            matcher_ = std::get<RouteMatcher>(std::move(built));
            return true;
        } catch (const json::DecodingError&) {
            return false;
        }
    }

    // The status is either the service's own or one set here for a denied call or an unavailable
    // service; in those two cases headers and body stay empty. `replays` counts the rounds that
    // asked for a fresh manifest.
    struct Relayed {
        int status = 0;
        HeaderMap headers;
        std::string body;
        int replays = 0;
    };

    // A renderer request: classified, matched, forwarded with the relay's headers, and replayed once
    // after an epoch conflict with a fresh manifest.
    std::optional<Relayed> relay(std::string_view method, std::string_view pageURL, const HeaderMap& pageHeaders) {
        auto parsed = url::Url::parse(pageURL);
        if (!parsed) return std::nullopt;
        auto target = RelayPath::classify(*parsed);
        auto* t = std::get_if<RelayTarget>(&target);
        auto* api = t ? std::get_if<RelayTarget::Api>(&t->value) : nullptr;
        // Nothing is returned for a page URL that does not parse or is not an API path, and also
        // before the first successful refetchManifest, as there is no matcher to ask yet.
        if (api == nullptr || !matcher_) return std::nullopt;
        Relayed out;
        // The first round runs with `replayed` false. The `continue` below passes through the
        // loop's step, which sets it to true for the next round.
        for (bool replayed = false;; replayed = true) {
            // The decision is made inside the loop because a refetched manifest can change it: a
            // call allowed in the first round may be denied in the replay.
            if (!matcher_->decide(method, api->path).allowed) {
                out.status = RelayPolicy::deniedStatus;
                return out;
            }
            // Built anew in each round, since the epoch comes from the current matcher. Reusing
            // the first round's headers would send the old epoch again and meet the same conflict.
            const HeaderMap headers = RelayHeaders::forwardRequest(pageHeaders, endpoint_.token, matcher_->epoch());
            std::string targetText = api->path.encoded();
            if (api->query) targetText += "?" + *api->query;
            auto r = httpRequest(endpoint_.baseURL, method, targetText, Headers(headers.begin(), headers.end()), "", &why_);
            if (!r) {
                out.status = RelayPolicy::unavailableStatus;
                return out;
            }
            const HeaderMap upstream(r->headers.begin(), r->headers.end());
            // Passing `replayed` is what ends the loop: a conflict in the second round is no
            // longer followed up, and its 409 goes to the caller.
            if (RelayPolicy::followUp(r->status, upstream, replayed) == RelayPolicy::FollowUp::refetchManifestAndReplay) {
                ++out.replays;
                // Without a fresh manifest a replay would repeat the outdated epoch, so the call
                // ends with no result.
                if (!refetchManifest()) return std::nullopt;
                continue;
            }
            out.status = r->status;
            out.headers = RelayHeaders::forwardResponse(upstream);
            out.body = r->body;
            return out;
        }
    }

    const std::optional<RouteMatcher>& matcher() const { return matcher_; }

private:
    ServiceEndpoint endpoint_;
    std::optional<WebSocket> stream_;
    std::optional<RouteMatcher> matcher_;
    std::string why_;
};

// Reduces a decoding to a short text such as "frame pong" or "malformed status", so that expected
// and actual results compare as strings and read well in a failure line.
std::string kindOf(const ControlFrameDecoding& d) {
    if (auto* i = std::get_if<ControlFrameDecoding::Ignored>(&d.value)) return "ignored " + i->type.value_or("-");
    if (auto* m = std::get_if<ControlFrameDecoding::Malformed>(&d.value)) return "malformed " + m->type;
    // The entry is picked by the index of the frame variant, so the order here must match the
    // order of its alternatives. A new alternative needs its name at the same place in this list.
    static const char* names[] = {"status", "taskActivity", "capabilityRequest", "capabilityRegistered",
                                  "capabilityAck", "error", "computerRequest", "computerCancel", "pong",
                                  "invalidated"};
    return std::string("frame ") + names[std::get<ControlFrameDecoding::Frame>(d.value).frame.value.index()];
}

// Opens the stream that reconnectChecks goes on to use. The first comparison expects exactly the
// three frames sent here, so it has to run before anything else is sent to the service.
void streamChecks(Link& link) {
    check(link.openStream(), "the control stream opens at the endpoint's stream URL with the token");
    const std::vector<std::string> sent{ControlStream::subscribe(),
                                        ControlStream::register_({DesktopCapability::filePick,
                                                                  DesktopCapability::clipboardRead}),
                                        ControlStream::ping()};
    for (const auto& f : sent) link.stream().sendText(f);
    // Replies are read in the order of the requests. Subscribe is expected to bring no frame of
    // its own, so the first one read must answer register and the second must answer ping.
    auto registered = ControlFrameDecoder::decode(link.stream().receive().data);
    check(kindOf(registered) == "frame capabilityRegistered", "register is answered", kindOf(registered));
    auto pong = ControlFrameDecoder::decode(link.stream().receive().data);
    check(kindOf(pong) == "frame pong", "ping is answered", kindOf(pong));
    check(link.receivedByService() == sent, "subscribe, register and ping arrive byte for byte");

    // Every inbound frame kind, pushed by the service over the socket, classified on arrival.
    const std::pair<std::string, std::string> inbound[] = {
        {R"({"type":"status","running":2,"attention":1,"extra":true})", "frame status"},
        {R"({"type":"status","running":-1,"attention":0})", "malformed status"},
        {R"({"type":"task.activity","snapshot":{"serviceId":"svc","epoch":1,"revision":0,"hostState":"ready","runs":[]}})",
         "frame taskActivity"},
        {R"({"type":"task.activity","snapshot":{"serviceId":"svc"}})", "malformed task.activity"},
        {R"({"type":"capability.ack","requestId":"r","ok":true,"error":null})", "frame capabilityAck"},
        {R"({"type":"capability.ack","requestId":"r"})", "malformed capability.ack"},
        {R"({"type":"capability.registered","clientId":"c"})", "frame capabilityRegistered"},
        {R"({"type":"error","error":"bad"})", "frame error"},
        {R"({"type":"error"})", "malformed error"},
        {R"({"type":"computer.cancel","runId":"run-1","reason":"stopped"})", "frame computerCancel"},
        {R"({"type":"computer.cancel","runId":"run-1","reason":"stopped","x":1})", "malformed computer.cancel"},
        {R"({"type":"computer.request","request":{}})", "malformed computer.request"},
        {R"({"type":"pong","at":1})", "frame pong"},
        {R"({"type":"invalidate","scope":"widgets"})", "frame invalidated"},
        {R"({"type":"invalidate","scope":"Widgets"})", "ignored invalidate"},
        {R"({"type":"future.frame"})", "ignored future.frame"},
        {R"({"type":7})", "ignored -"},
        {"[1,2]", "ignored -"},
        {"{not json", "ignored -"},
        {std::string(5000, '[') + std::string(5000, ']'), "ignored -"},
    };
    // Each frame is pushed and read back before the next one, which pairs every result with its
    // own input. A frame left unread would shift all later comparisons by one.
    for (const auto& [frame, expected] : inbound) {
        link.admin("POST", "/test/send", frame);
        const auto got = kindOf(ControlFrameDecoder::decode(link.stream().receive().data));
        // The label is cut to 60 characters, because the nested array case alone is 10000
        // characters long.
        check(got == expected, "inbound " + frame.substr(0, 60) + " is " + expected, got);
    }

    // A capability request gets its result frame.
    link.admin("POST", "/test/send",
               R"({"type":"capability.request","request":{"id":"req-1","revision":3,"capability":"clipboard.read","taskId":"t","runId":"r","executionId":"e","operationId":"o","expiresAt":"x","createdAt":"y"}})");
    auto d = ControlFrameDecoder::decode(link.stream().receive().data);
    // Both pointers refer into `d`, which must stay alive while they are used. A decoding of
    // another kind gives null at one of the two steps and ends up as the failed check below.
    auto* f = std::get_if<ControlFrameDecoding::Frame>(&d.value);
    auto* req = f ? std::get_if<ControlFrames::CapabilityRequested>(&f->frame.value) : nullptr;
    check(req != nullptr, "a capability request arrives", kindOf(d));
    if (req != nullptr) {
        const std::string result = ControlStream::result(
            CapabilityResult::success(req->request, JSONValue(JSONValue::Object{{"text", JSONValue("a/b")}})));
        link.stream().sendText(result);
        link.stream().sendText(ControlStream::ping());  // the pong proves the result was read first
        link.stream().receive();
        // The ping was sent last, so the result frame must be the last but one. The size is tested
        // first because the index would otherwise run below zero.
        const auto frames = link.receivedByService();
        check(frames.size() >= 2 && frames[frames.size() - 2] == result, "the capability result reaches the service",
              frames.empty() ? "" : frames.back());
        // Compares the exact text: keys in alphabetical order, no spaces, and the slash in "a/b"
        // left unescaped.
        check(result == R"({"result":{"ok":true,"requestId":"req-1","revision":3,"value":{"text":"a/b"}},"type":"capability.result"})",
              "the result frame's text");
    }
}

// Needs the stream opened by streamChecks. The refusals are set up before the drop, so the very
// first attempt to reconnect already meets one.
void reconnectChecks(Link& link) {
    link.admin("POST", "/test/refuse?count=5");
    link.admin("POST", "/test/drop");
    const auto lost = link.stream().receive();
    check(lost.kind == WebSocket::Kind::closed, "a dropped stream is noticed");
    RecordingSleeper sleeper;
    // Five refusals need six attempts; the limit of ten leaves room, so the delays are decided by
    // the service and not by the limit.
    const bool back = link.reconnect(sleeper, 10);
    check(back, "the stream comes back once the service accepts again");
    // Each delay doubles until the cap: 250 ms before the first attempt, 4000 ms before the fifth,
    // then 5000 ms instead of 8000 ms before the sixth, which succeeds.
    check(sleeper.delays == std::vector<long long>{250, 500, 1000, 2000, 4000, 5000},
          "reconnection waits 0.25, 0.5, 1, 2, 4 and 5 s", [&] {
              std::string s;
              for (auto d : sleeper.delays) s += std::to_string(d) + " ";
              return s;
          }());
    link.stream().sendText(ControlStream::ping());
    check(kindOf(ControlFrameDecoder::decode(link.stream().receive().data)) == "frame pong", "the new stream works");

    // This drop comes without refusals, so the first attempt should succeed. A single delay of 250
    // ms shows that the five earlier failures no longer count.
    link.admin("POST", "/test/drop");
    link.stream().receive();
    RecordingSleeper again;
    link.reconnect(again, 3);
    check(again.delays == std::vector<long long>{250}, "after a good stream the count starts afresh");
}

// What the service echoes of a relayed call.
struct Echo {
    std::string path;
    std::string query;
    std::map<std::string, std::string> headers;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&Echo::path>("path"), field<&Echo::query>("query"), field<&Echo::headers>("headers"));
    }
};

// The steps build on each other: the first call expects epoch 1, the service then moves to epoch
// 2, and the conflict mode comes last. Another order would change the expected epochs and replay
// counts.
void relayChecks(Link& link) {
    check(link.refetchManifest(), "the route manifest is fetched and compiles");
    // Mixes a header that must reach the service, the content type, with ones that must not: the
    // page's cookie, its own bearer token, its origin and the relay marker.
    const HeaderMap page{{"content-type", "application/json"},
                         {"Cookie", "session=page-secret"},
                         {"Authorization", "Bearer page-token"},
                         {"Origin", "ai-app://renderer"},
                         {"x-ai-relay", "1"}};
    auto r = link.relay("GET", "ai-app://renderer/v1/tasks/42?limit=5", page);
    check(r && r->status == 200, "an allowed call is relayed", r ? std::to_string(r->status) : "no answer");
    if (r && r->status == 200) {
        // The body is decoded only after a 200, since another answer need not have the echo's
        // shape.
        const auto echo = json::decode<Echo>(r->body);
        check(echo.path == "/v1/tasks/42" && echo.query == "limit=5", "path and query arrive", echo.path + "?" + echo.query);
        // The names in the echo are looked up in lower case, although the page wrote
        // "Authorization" and "Cookie" with capitals.
        const auto auth = echo.headers.find("authorization");
        check(auth != echo.headers.end() && auth->second.starts_with("Bearer ") && auth->second != "Bearer page-token",
              "the call carries the service's bearer token, not the page's");
        check(echo.headers.count("x-relay-epoch") == 1 && echo.headers.at("x-relay-epoch") == "1", "x-relay-epoch is sent");
        check(!echo.headers.contains("cookie") && !echo.headers.contains("origin") && !echo.headers.contains("x-ai-relay"),
              "none of the page's cookies, origin or marker travel");
        check(echo.headers.count("content-type") == 1, "the content type travels");
        check(!r->headers.contains("Set-Cookie") && r->headers.at("Cache-Control") == "max-age=5" &&
                  r->headers.at("X-Content-Type-Options") == "nosniff",
              "the answer's headers are filtered");
    }
    // The path has the same shape as the allowed /v1/tasks/42, so the matcher has to tell the
    // literal "active" from a task id. The denied status is set by relay itself, before any
    // request is made.
    auto denied = link.relay("GET", "ai-app://renderer/v1/tasks/active", page);
    check(denied && denied->status == 403, "a shell-only route is refused before it leaves");

    // A new epoch: the first answer is 409, the manifest is fetched again and the call replayed once.
    link.admin("POST", "/test/epoch");
    auto replayed = link.relay("GET", "ai-app://renderer/v1/tasks/7", page);
    check(replayed && replayed->status == 200 && replayed->replays == 1, "a 409 refetches the manifest and replays once",
          replayed ? std::to_string(replayed->status) + " after " + std::to_string(replayed->replays) : "none");
    // Shows that the replay used a newly built matcher, not a mere repeat of the call: the epoch
    // was 1 for the first relayed call.
    check(link.matcher() && link.matcher()->epoch() == 2, "the matcher follows the new epoch");

    // The service now answers 409 even to the fresh epoch. The first 409 causes one refetch and
    // replay; the second is handed back with its status, so `replays` stays at 1.
    link.admin("POST", "/test/conflict?always=1");
    auto stuck = link.relay("GET", "ai-app://renderer/v1/tasks/8", page);
    check(stuck && stuck->status == 409 && stuck->replays == 1, "a second 409 is delivered, never replayed again");
    // Returns the service to normal answers, so that relay calls added after this point are not
    // caught by the conflict mode.
    link.admin("POST", "/test/conflict?always=0");
}

// Prepares the directories and an old log, starts the service, reads its endpoint files and runs
// the three groups of checks on one Link. It returns 1 early where nothing further could run: no
// service, no endpoint files, or files that do not parse.
int e2e(const std::string& resources, const std::string& work) {
    const std::string data = work + "/data";
    const std::string logs = work + "/logs";
    ::mkdir(work.c_str(), 0755);
    ::mkdir(data.c_str(), 0755);
    ::mkdir(logs.c_str(), 0755);
    { std::ofstream(logs + "/service.log") << "older run\n"; }

    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string kv = *e;
        // Splits at the first equals sign, because a value may contain more of them: "A=b=c"
        // becomes the name "A" with the value "b=c".
        const auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // Set after the copy, so it replaces a value inherited from the calling shell and keeps the
    // run inside the work directory.
    env["AI_AGENT_DATA_DIR"] = data;
    char cwd[4096];
    // The home directory given here is deliberately not `work`: the result can equal `data` only
    // if the variable was used.
    const std::string dataDir = ServiceDataDirectory::resolve(env, "/nonexistent-home", false, ::getcwd(cwd, sizeof cwd));
    check(dataDir == data, "the data directory comes from AI_AGENT_DATA_DIR", dataDir);

    const ServiceLaunchPlan plan(resources, dataDir);
    std::string why;
    auto service = ServiceProcess::start(plan, env, logs, std::chrono::seconds(20), &why);
    check(service.has_value(), "the service starts through the launch plan", why);
    if (!service) return 1;
    // The log written above, before the start, is what must turn up here. It proves that rotation
    // kept the old contents instead of overwriting them.
    check(readFile(logs + "/service.1.log") == std::string("older run\n"), "the older log moved to service.1.log");

    // Read after start has returned with a ready service, because it is the service that writes
    // both files.
    const auto endpointBytes = readFile(dataDir + "/" + std::string(ServiceEndpointFiles::endpointPath));
    const auto tokenBytes = readFile(dataDir + "/" + std::string(ServiceEndpointFiles::tokenPath));
    if (!endpointBytes || !tokenBytes) {
        check(false, "the service wrote endpoint.json and auth/token");
        return 1;
    }
    auto parsed = ServiceEndpointFiles::parse(*endpointBytes, *tokenBytes, dataDir);
    check(std::holds_alternative<ServiceEndpoint>(parsed), "endpoint.json and auth/token are valid");
    // The check above just records the result; this test keeps std::get below from throwing on the
    // other alternative.
    if (!std::holds_alternative<ServiceEndpoint>(parsed)) return 1;
    Link link(std::get<ServiceEndpoint>(parsed));

    // The order matters: reconnectChecks drops and restores the stream that streamChecks opens.
    // relayChecks uses plain HTTP requests and needs no open stream.
    streamChecks(link);
    reconnectChecks(link);
    relayChecks(link);
    service->stop();
    std::cout << (failures == 0 ? "all checks passed\n" : std::to_string(failures) + " checks failed\n");
    return failures == 0 ? 0 : 1;
}

// Writes the chosen script alone to standard output, so it can be redirected to a file. An unknown
// or missing name goes to standard error with exit code 2.
int script(int argc, char** argv) {
    const std::string name = argc > 2 ? argv[2] : "";
    // The fourth argument is the message handler for error-capture and drag-regions. The
    // window-state branch reads the same position as its active flag and leaves `handler` unused.
    const std::string handler = argc > 3 ? argv[3] : std::string(UserAppBridgeContract::messageHandler);
    if (name == "error-capture") std::cout << UserAppErrorCapture::script(handler);
    else if (name == "color-scheme") std::cout << UserAppPageScripts::colorScheme();
    else if (name == "drag-regions") std::cout << UserAppPageScripts::dragRegions(handler);
    else if (name == "window-state") {
        // Just the exact word "true" switches a flag on; "1", "TRUE" or a missing argument count
        // as false.
        const bool active = argc > 3 && std::string(argv[3]) == "true";
        const bool reduce = argc > 4 && std::string(argv[4]) == "true";
        std::cout << UserAppPageScripts::windowState(active, reduce);
    } else {
        std::cerr << "qel-link script error-capture|window-state|color-scheme|drag-regions [handler]\n";
        return 2;
    }
    return 0;
}

}  // namespace
}  // namespace qel::link

// Exit codes: 0 for success, 1 for a failed end-to-end run, 2 for wrong usage. e2e needs exactly
// its two arguments, while script is passed on with any number, since it reports a missing name
// itself.
int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "e2e" && argc == 4) return qel::link::e2e(argv[2], argv[3]);
    if (command == "script") return qel::link::script(argc, argv);
    std::cerr << "usage: qel-link e2e <resources> <work> | qel-link script <name> [handler]\n";
    return 2;
}
