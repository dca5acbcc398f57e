/*
 * Checks three parts of asking the user before a server is launched: the JSON records, the text of
 * the dialog, and the gate that carries one request from start to answer. The record and dialog
 * tests compare plain values. The gate tests use Harness, which queues the gate's work and stores
 * the dialog's answer callback, so a request can stop halfway. start() runs a request until it
 * ends or waits for the dialog, and answer() then resumes it. Busy flag, clock, details and
 * outcome are read when the gate calls back, so a test sets them before the step that needs them.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

#include "Localization/ShellText.h"
#include "Service/McpApprovalDialog.h"
#include "Service/McpApprovalGate.h"
#include "Service/McpLaunchApproval.h"

namespace qel {
namespace {

using localization::ShellLanguage;
using localization::ShellStringKey;
using localization::ShellText;
using Details = McpLaunchApprovalDetails;
using K = ShellStringKey;

// Short texts that make the expected strings below easy to read. The lookup uses at(), so a dialog
// that asks for a key not listed here throws instead of showing an empty text; a key newly used by
// the dialog has to be added to the map.
ShellText catalog() {
    static const std::map<K, std::string> texts{
        {K::mcpApprovalTitle, "Allow %@?"},
        {K::mcpApprovalMessageUser, "A server you added."},
        {K::mcpApprovalMessagePlugin, "From %@ (%@)."},
        {K::mcpApprovalMessageHttp, "Reaches %@."},
        {K::mcpApprovalMessageChanged, "It changed."},
        {K::mcpApprovalServer, "Server:"},
        {K::mcpApprovalType, "Type\xEF\xBC\x9A"},  // a fullwidth colon takes no space
        {K::mcpApprovalUserServer, "user"},
        {K::mcpApprovalPluginServer, "plugin"},
        {K::mcpApprovalPlugin, "Plugin:"},
        {K::mcpApprovalSource, "Source:"},
        {K::mcpApprovalRevision, "Revision:"},
        {K::mcpApprovalCommand, "Command:"},
        {K::mcpApprovalResolvedCommand, "Resolved:"},
        {K::mcpApprovalArguments, "Arguments:"},
        {K::mcpApprovalWorkingDirectory, "Directory:"},
        {K::mcpApprovalEnvironment, "Environment:"},
        {K::mcpApprovalEnvironmentInherited, "inherited"},
        {K::mcpApprovalEnvironmentOnly, "only these"},
        {K::mcpApprovalNone, "none"},
        {K::mcpApprovalHiddenValue, "(%d characters)"},
        {K::mcpApprovalRisky, "risky"},
        {K::mcpApprovalUrl, "URL:"},
        {K::mcpApprovalReadsEnv, "reads env"},
        {K::mcpApprovalHeaders, "Headers:"},
        {K::mcpApprovalTokenEnv, "Token:"},
        {K::mcpApprovalSentEnv, "Sends:"},
    };
    // The lambda captures nothing and can outlive this call because the map has static storage.
    return ShellText(ShellLanguage::english, ShellText::Lookup([](K key) { return texts.at(key); }));
}

// A user server over stdio that still needs approval. Tests copy it and change only the members
// they are about, so changing a value here alters the expected texts and the cooldown cases
// further down.
Details stdioDetails() {
    Details d;
    // The quote in the id, and the tab and zero-width space in the name, are there to be handled:
    // the detail text escapes the first, while the title turns the tab into a space and drops the
    // zero-width space.
    d.serverId = "srv\"1";
    d.name = "Files\tserver\u200B!";
    d.layer = Details::Layer::user;
    d.kind = Details::Kind::stdio;
    d.state = Details::State::required;
    // The order is command, resolved command, arguments, working directory, whether the
    // environment is inherited, and the listed variables.
    d.stdio = Details::Stdio{"npx", "/usr/bin/npx", {}, "/work", false, {}};
    d.fingerprint = "fp";
    return d;
}

TEST(McpLaunchApproval, Records) {
    // The closing brace is left off so that each case can append its own members.
    const char* base = R"({"serverId":"s","name":"n","layer":"plugin","kind":"mcp-stdio","state":"notRequired","fingerprint":"f")";
    auto d = json::decode<Details>(std::string(base) + R"(,"plugin":null,"stdio":null,"http":null})");
    // An explicit null for the three nested objects reads as absent.
    EXPECT_FALSE(d.plugin || d.stdio || d.http);
    // The kind has to be spelled mcp-stdio. The missing nested objects are not the cause of the
    // throw, since the case with an environment below also leaves out plugin and http and decodes.
    EXPECT_THROW(json::decode<Details>(R"({"serverId":"s","name":"n","layer":"user","kind":"stdio","state":"required","fingerprint":"f"})"),
                 json::DecodingError);
    // State names are matched exactly: notRequired decodes above, while not_required throws.
    EXPECT_THROW(json::decode<Details>(R"({"serverId":"s","name":"n","layer":"user","kind":"mcp-stdio","state":"not_required","fingerprint":"f"})"),
                 json::DecodingError);
    // The variable arrives with a value member. The record keeps only key, length and risky, so
    // the value is gone when the entry is encoded again.
    auto withEnv = json::decode<Details>(
        std::string(base) +
        R"(,"stdio":{"command":"c","resolvedCommand":"r","args":[],"cwd":"/","inheritEnv":true,"env":[{"key":"K","length":4,"risky":true,"value":"secret"}]}})");
    EXPECT_EQ(json::encode(withEnv.stdio->env.front()), R"({"key":"K","length":4,"risky":true})");

    // An empty tokenEnv means no token variable and adds nothing to the list.
    Details::Http http{"https://x", "", false, {}, {"A", "B"}};
    EXPECT_EQ(http.sentEnv(), (std::vector<std::string>{"A", "B"}));
    http.tokenEnv = "A";
    // The token variable goes first and duplicates stay: A followed by A and B gives three
    // entries.
    EXPECT_EQ(http.sentEnv(), (std::vector<std::string>{"A", "A", "B"}));

    // A refusal becomes an outcome only when status and code both match. The same 409 with another
    // code or none, or the same code with 400, yields no value, so the caller has to treat it as
    // something else.
    EXPECT_EQ(McpLaunchApproveOutcomes::refusal(409, "approval_changed"), McpLaunchApproveOutcome::changed);
    EXPECT_FALSE(McpLaunchApproveOutcomes::refusal(409, "other"));
    EXPECT_FALSE(McpLaunchApproveOutcomes::refusal(409, std::nullopt));
    EXPECT_FALSE(McpLaunchApproveOutcomes::refusal(400, "approval_changed"));
    // The request carries the fingerprint of the details it was made from, which ties the approval
    // to that configuration, and approving() fills in via itself.
    EXPECT_EQ(json::encode(McpLaunchApproveRequest::approving(d)), R"({"serverId":"s","fingerprint":"f","via":"shell"})");
}

TEST(McpApprovalDialog, StdioServer) {
    auto d = McpApprovalDialog::make(stdioDetails(), catalog());
    // The exclamation mark belongs to the name and the question mark to the title text.
    EXPECT_EQ(d.title, "Allow Files server!?");
    EXPECT_EQ(d.message, "A server you added.");
    // Values from the server's configuration are quoted and escaped, while fixed words such as
    // user and none are not. With nothing inherited and no variables listed the environment reads
    // none.
    EXPECT_EQ(d.detail,
              "Server: \"srv\\\"1\"\n"
              "Type\xEF\xBC\x9Auser\n"
              "Command: \"npx\"\n"
              "Resolved: \"/usr/bin/npx\"\n"
              "Arguments: none\n"
              "Directory: \"/work\"\n"
              "Environment: none");

    auto full = stdioDetails();
    full.layer = Details::Layer::plugin;
    full.plugin = Details::Plugin{"p", "Pack", "1.2", "market", "r9"};
    // The line break inside the second argument must come out as a backslash and an n. Left raw, a
    // single argument could start a new line in the detail and look like a separate field.
    full.stdio->args = {"-y", "a\nb"};
    // Variables are listed in the given order, not sorted: TOKEN stays ahead of HOME. Only the
    // length is shown, 12 and 3 characters.
    full.stdio->env = {{"TOKEN", 12, true}, {"HOME", 3, false}};
    auto f = McpApprovalDialog::make(full, catalog());
    // The two placeholders are filled in order, first the plugin's name and then its source.
    EXPECT_EQ(f.message, "From Pack (market).");
    EXPECT_EQ(f.detail,
              "Server: \"srv\\\"1\"\n"
              "Type\xEF\xBC\x9Aplugin\n"
              "Plugin: \"Pack\" \"1.2\"\n"
              "Source: \"market\"\n"
              "Revision: \"r9\"\n"
              "Command: \"npx\"\n"
              "Resolved: \"/usr/bin/npx\"\n"
              "Arguments: [\"-y\", \"a\\nb\"]\n"
              "Directory: \"/work\"\n"
              "Environment: only these\n"
              "  \"TOKEN\" (12 characters) \xE2\x80\x94 risky\n"
              "  \"HOME\" (3 characters)");
    // The fingerprint is for matching an approval and does not appear in the text the user reads.
    EXPECT_EQ(f.detail.find("fp"), std::string::npos);
}

TEST(McpApprovalDialog, HttpServer) {
    // The stdio server is turned into an http one by swapping the nested object and the kind
    // together; the remaining identity fields stay as they were.
    Details d = stdioDetails();
    d.stdio.reset();
    d.kind = Details::Kind::httpEnv;
    d.state = Details::State::changed;
    // Each header carries a flag for whether its value reads the environment, and the URL has a
    // flag of its own. Only X-Key and the URL get the suffix in the text below.
    d.http = Details::Http{"https://h/x", "", true, {{"X-Key", true}, {"Accept", false}}, {"REF"}};
    auto t = McpApprovalDialog::make(d, catalog());
    // A changed state adds its sentence as a second paragraph after the usual message.
    EXPECT_EQ(t.message, "Reaches https://h/x.\n\nIt changed.");
    EXPECT_EQ(t.detail,
              "Server: \"srv\\\"1\"\n"
              "Type\xEF\xBC\x9Auser\n"
              "URL: \"https://h/x\" \xE2\x80\x94 reads env\n"
              "Headers:\n"
              "  \"X-Key\" \xE2\x80\x94 reads env\n"
              "  \"Accept\"\n"
              "Sends: \"REF\"");
    // With no headers and no references left, the token variable alone must still show up under
    // Sends as well as on its own line, because sentEnv() includes it.
    d.http->tokenEnv = "TOK";
    d.http->headers.clear();
    d.http->envReferences.clear();
    EXPECT_NE(McpApprovalDialog::make(d, catalog()).detail.find("Headers: none\nToken: \"TOK\"\nSends: \"TOK\""),
              std::string::npos);

    // httpEnv without its object but with a plugin: the plugin message, no URL lines.
    d.http.reset();
    d.plugin = Details::Plugin{"p", "Pack", std::nullopt, "src", "r"};
    auto p = McpApprovalDialog::make(d, catalog());
    EXPECT_EQ(p.message, "From Pack (src).\n\nIt changed.");
    EXPECT_EQ(p.detail.find("URL"), std::string::npos);
}

// --- the gate -------------------------------------------------------------------------------------

class ManualExecutor final : public Executor {
public:
    // Work is only stored here, so nothing the gate posts runs before a test calls runAll(). That
    // makes the order of steps repeatable without threads.
    void post(std::function<void()> work) override { queue_.push_back(std::move(work)); }
    void runAll() {
        while (!queue_.empty()) {
            // The item leaves the queue before it runs. Work that posts more then only appends,
            // and the loop reaches the new item in the same call.
            auto w = std::move(queue_.front());
            queue_.pop_front();
            w();
        }
    }

private:
    std::deque<std::function<void()>> queue_;
};

// The gate's callbacks and the connect function hold a pointer to this object, so a Harness has to
// stay where it was built and must not be copied or moved while they are in use.
struct Harness {
    ManualExecutor main;
    bool busy = false;
    // Stands still unless a test adds to it, which lets the cooldown be checked to the exact
    // second.
    BootInstant clock{};
    int dialogs = 0;
    int connects = 0;
    // Holds the reply of the dialog last shown until answer() uses it; while it waits here, the
    // request stays open.
    std::function<void(McpApprovalGate::Answer)> pendingAnswer;
    std::variant<McpLaunchApprovalDetails, McpApprovalGate::Failure> details = stdioDetails();
    std::variant<McpLaunchApproveOutcome, McpApprovalGate::Failure> outcome = McpLaunchApproveOutcome::approved;
    std::vector<McpLaunchApproveRequest> approvals;
    std::shared_ptr<McpApprovalGate> gate;

    Harness() {
        gate = McpApprovalGate::make(main, {[this] { return busy; },
                                            [this](const Details&, std::function<void(McpApprovalGate::Answer)> a) {
                                                ++dialogs;
                                                pendingAnswer = std::move(a);
                                            },
                                            [this] { return clock; }});
    }

    // Builds the connection step of a request. It counts the attempt before it looks at
    // availability, so failed attempts count too. The replies come at once, with details and
    // outcome as they are at that moment and not as they were when the request began.
    McpApprovalGate::Connect connect(bool available = true) {
        return [this, available](std::function<void(std::optional<McpApprovalGate::Service>)> reply) {
            ++connects;
            if (!available) return reply(std::nullopt);
            reply(McpApprovalGate::Service{
                [this](const std::string&, McpApprovalGate::Reply<Details> r) { r(details); },
                [this](const McpLaunchApproveRequest& req, McpApprovalGate::Reply<McpLaunchApproveOutcome> r) {
                    // Kept so that a test can look at which fingerprint was really sent.
                    approvals.push_back(req);
                    r(outcome);
                }});
        };
    }

    // Starts a request and runs until it ends or waits for the dialog.
    std::optional<std::variant<ApprovalRequestResult, McpApprovalGate::Failure>>* start(bool available = true) {
        results.emplace_back();
        // The address stays valid when later calls add results, since growing a deque at its end
        // does not move its elements. A vector could move them and leave the waiting callback with
        // a dangling pointer.
        auto* slot = &results.back();
        gate->request("srv", connect(available), [slot](auto r) { *slot = std::move(r); });
        main.runAll();
        // The slot is still empty if the request is waiting for the dialog, so callers test it
        // before reading the result.
        return slot;
    }
    void answer(McpApprovalGate::Answer a) {
        // Taken out before the call, so that a dialog shown as a consequence can store its own
        // callback in the member. It needs a dialog that is waiting.
        auto f = std::move(pendingAnswer);
        f(a);
        main.runAll();
    }
    std::deque<std::optional<std::variant<ApprovalRequestResult, McpApprovalGate::Failure>>> results;
};

using Reason = ApprovalRequestResult::NotApproved::Reason;
using GateResult = std::variant<ApprovalRequestResult, McpApprovalGate::Failure>;
GateResult no(Reason r) { return ApprovalRequestResult{ApprovalRequestResult::NotApproved{r}}; }
GateResult yes() { return ApprovalRequestResult{ApprovalRequestResult::Approved{}}; }

TEST(McpApprovalGate, BusyPaths) {
    Harness h;
    h.busy = true;
    // A busy shell ends the request before any connection is made.
    EXPECT_EQ(*h.start(), no(Reason::busy));
    EXPECT_EQ(h.connects, 0);

    h.busy = false;
    auto* first = h.start();
    EXPECT_FALSE(*first);  // waits for the dialog
    EXPECT_EQ(*h.start(), no(Reason::busy));
    EXPECT_TRUE(h.gate->pending());  // the second call did not clear the first flow's mark
    h.answer(McpApprovalGate::Answer::allow);
    EXPECT_EQ(**first, yes());
    EXPECT_FALSE(h.gate->pending());

    // Busy only once the details have arrived: no dialog.
    h.dialogs = 0;
    // This gate reports busy only after a connection was made: connects is 0 at the first check
    // and 1 by the time the details are in. That reaches the second check, just before the dialog.
    h.gate = McpApprovalGate::make(h.main, {[&h] { return h.connects > 0 && h.busy; },
                                            [&h](const Details&, auto a) { ++h.dialogs; h.pendingAnswer = a; },
                                            [&h] { return h.clock; }});
    // Must be back at zero before start(), or the request would already stop at the first check.
    h.connects = 0;
    h.busy = true;
    EXPECT_EQ(*h.start(), no(Reason::busy));
    EXPECT_EQ(h.dialogs, 0);

    Harness n;
    auto* shown = n.start();
    // A dialog that could not be shown counts as busy, not as a cancel by the user.
    n.answer(McpApprovalGate::Answer::notShown);
    EXPECT_EQ(**shown, no(Reason::busy));
    n.start();
    EXPECT_EQ(n.dialogs, 2);  // no cooldown after notShown
}

TEST(McpApprovalGate, UnavailableApprovedAndFailures) {
    Harness h;
    // A connection that yields no service ends as unavailable, and the mark of a running request
    // is cleared again.
    EXPECT_EQ(*h.start(false), no(Reason::unavailable));
    EXPECT_FALSE(h.gate->pending());

    // A failure to load the details reaches the caller unchanged and also clears the mark.
    h.details = McpApprovalGate::Failure{"no details"};
    EXPECT_EQ(*h.start(), GateResult(McpApprovalGate::Failure{"no details"}));
    EXPECT_FALSE(h.gate->pending());

    auto approvedDetails = stdioDetails();
    // Details that are already approved finish the request with no question to the user.
    approvedDetails.state = Details::State::approved;
    h.details = approvedDetails;
    EXPECT_EQ(*h.start(), yes());
    EXPECT_EQ(h.dialogs, 0);

    h.details = stdioDetails();
    // Here the user allows, but sending the approval fails. The caller gets that failure, not an
    // approved result.
    h.outcome = McpApprovalGate::Failure{"refused"};
    auto* r = h.start();
    h.answer(McpApprovalGate::Answer::allow);
    EXPECT_EQ(**r, GateResult(McpApprovalGate::Failure{"refused"}));
    EXPECT_FALSE(h.gate->pending());
}

TEST(McpApprovalGate, CancelCooldown) {
    Harness h;
    auto* r = h.start();
    h.answer(McpApprovalGate::Answer::cancel);
    EXPECT_EQ(**r, no(Reason::cancelled));

    h.clock += std::chrono::seconds(10);
    // Ten seconds after the cancel the same fingerprint is still cooling down, so the earlier
    // answer is repeated and the dialog count stays at 1.
    EXPECT_EQ(*h.start(), no(Reason::cancelled));
    EXPECT_EQ(h.dialogs, 1);

    // An approved state wins over the cooldown.
    auto approvedDetails = stdioDetails();
    approvedDetails.state = Details::State::approved;
    h.details = approvedDetails;
    EXPECT_EQ(*h.start(), yes());

    // Another fingerprint is asked at once.
    auto changed = stdioDetails();
    changed.fingerprint = "fp2";
    h.details = changed;
    h.start();
    EXPECT_EQ(h.dialogs, 2);
    h.answer(McpApprovalGate::Answer::cancel);  // cooldown for fp2 until clock + 30 s

    // Exactly at the end of the cooldown the dialog is shown again.
    h.clock += std::chrono::seconds(30);
    h.start();
    EXPECT_EQ(h.dialogs, 3);

    // Allow removes the server's entry even when the service answers changed: cancel fp2, then allow
    // a third configuration of the same server, then fp2 is asked again at once.
    h.answer(McpApprovalGate::Answer::cancel);
    auto third = stdioDetails();
    third.fingerprint = "fp3";
    h.details = third;
    h.outcome = McpLaunchApproveOutcome::changed;
    // A third fingerprint is not covered by the cooldown of fp2, so this shows dialog number 4.
    auto* allowed = h.start();
    h.answer(McpApprovalGate::Answer::allow);
    EXPECT_EQ(**allowed, no(Reason::changed));
    EXPECT_EQ(h.approvals.back().fingerprint, "fp3");
    EXPECT_EQ(h.approvals.back().via, "shell");
    // The clock still reads 40 s, so fp2 would be refused until 70 s if its entry had survived the
    // allow. The fifth dialog shows that the entry is gone.
    h.details = changed;
    h.start();
    EXPECT_EQ(h.dialogs, 5);
}

}  // namespace
}  // namespace qel
