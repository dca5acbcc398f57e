/*
 * Describes each record twice: as plain fields, and as a members() table that ties each field to
 * its JSON key for the codec. Nested records bring their own tables, and enums are mapped to text
 * by RawValues. A details record is what the dialog displays and what the gate decides on; its
 * server id and fingerprint then go back in the approval request. Adding a field means extending
 * both the struct and its table.
 */
#pragma once
// The records of an MCP server launch approval between the shell and the agent service: the details of
// one server awaiting approval, the shell's approval request and the service's answer. Read leniently
// (members not listed are skipped) with no bounds or patterns; a nested failure fails the whole record.
// A variable's value never travels: an environment entry carries its length only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

namespace qel {

// The table doesn't tie layer, kind and the three optional parts to each other, so kind httpEnv
// doesn't prove that http is set. Readers must test each optional before use.
struct McpLaunchApprovalDetails {
    enum class Layer { user, plugin };
    enum class Kind { stdio, httpEnv };
    // The gate grants approved without asking, and changed adds a paragraph to the alert's
    // message.
    enum class State { notRequired, required, changed, approved };

    // Where a plugin's server comes from. The dialog shows each member except id.
    struct Plugin {
        std::string id;
        std::string name;
        // Absent and null both read as no version, and the dialog then shows the name alone.
        std::optional<std::string> version;
        std::string source;
        std::string revision;

        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Plugin::id>("id"), field<&Plugin::name>("name"),
                         optionalOrNull<&Plugin::version>("version"), field<&Plugin::source>("source"),
                         field<&Plugin::revision>("revision"));
        }
    };

    struct EnvEntry {
        std::string key;
        // Shown to the user in place of the value.
        std::int64_t length = 0;
        // Decided by the service; the shell only adds a note to the entry's line.
        bool risky = false;

        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&EnvEntry::key>("key"), field<&EnvEntry::length>("length"),
                         field<&EnvEntry::risky>("risky"));
        }
    };

    struct Stdio {
        std::string command;
        // Shown beside command, so the user sees both what was configured and what it resolved to.
        std::string resolvedCommand;
        // One element per argument, in order, never joined into a command line; the border between
        // arguments stays exact.
        std::vector<std::string> args;
        std::string cwd;
        // Doesn't make env meaningless: the dialog lists the entries whether or not this is set.
        bool inheritEnv = false;
        std::vector<EnvEntry> env;

        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Stdio::command>("command"), field<&Stdio::resolvedCommand>("resolvedCommand"),
                         field<&Stdio::args>("args"), field<&Stdio::cwd>("cwd"),
                         field<&Stdio::inheritEnv>("inheritEnv"), field<&Stdio::env>("env"));
        }
    };

    // Carries the header's name and whether its value reads the environment. The value itself is
    // not part of the record.
    struct Header {
        std::string key;
        bool readsEnv = false;

        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Header::key>("key"), field<&Header::readsEnv>("readsEnv"));
        }
    };

    struct Http {
        std::string url;
        std::string tokenEnv;  // empty: no token variable
        bool urlReadsEnv = false;
        std::vector<Header> headers;
        // Variable names, not values. A name that equals tokenEnv is not removed, so sentEnv can
        // return it twice.
        std::vector<std::string> envReferences;

        // tokenEnv (when not empty) then every reference, repeats kept.
        std::vector<std::string> sentEnv() const;

        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Http::url>("url"), field<&Http::tokenEnv>("tokenEnv"),
                         field<&Http::urlReadsEnv>("urlReadsEnv"), field<&Http::headers>("headers"),
                         field<&Http::envReferences>("envReferences"));
        }
    };

    // Identifies the server in the approval request and keys the gate's memory of cancelled
    // questions; name serves only for the alert's title.
    std::string serverId;
    std::string name;
    Layer layer = Layer::user;
    Kind kind = Kind::stdio;
    // A record built without a state counts as awaiting approval, so it leads to a question and
    // not to a grant.
    State state = State::required;
    std::optional<Plugin> plugin;
    std::optional<Stdio> stdio;
    std::optional<Http> http;
    std::string fingerprint;  // the service's; compared and echoed, never parsed

    static constexpr bool lenient = true;
    // Only declared here, because its table reads the three enums, whose RawValues specializations
    // can't be written until the struct is complete. Its return type is deduced, so nothing may
    // call it before the definition below.
    static constexpr auto members();
};

// These specializations must come before anything that instantiates a codec for the enums, since
// C++ doesn't allow specializing a template after its first implicit use.
template <>
struct RawValues<McpLaunchApprovalDetails::Layer> {
    static constexpr std::string_view name = "Layer";
    using E = McpLaunchApprovalDetails::Layer;
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::user, "user"}, {E::plugin, "plugin"}});
};
template <>
struct RawValues<McpLaunchApprovalDetails::Kind> {
    static constexpr std::string_view name = "Kind";
    using E = McpLaunchApprovalDetails::Kind;
    // The wire text differs from the enumerator names here: stdio travels as "mcp-stdio" and
    // httpEnv as "mcp-http-env".
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::stdio, "mcp-stdio"}, {E::httpEnv, "mcp-http-env"}});
};
template <>
struct RawValues<McpLaunchApprovalDetails::State> {
    static constexpr std::string_view name = "State";
    using E = McpLaunchApprovalDetails::State;
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::notRequired, "notRequired"},
        {E::required, "required"},
        {E::changed, "changed"},
        {E::approved, "approved"},
    });
};

// The three parts are optional or null, so a stdio server's record can leave out http and plugin.
constexpr auto McpLaunchApprovalDetails::members() {
    using namespace json::decl;
    using R = McpLaunchApprovalDetails;
    return table(field<&R::serverId>("serverId"), field<&R::name>("name"), field<&R::layer>("layer"),
                 field<&R::kind>("kind"), field<&R::state>("state"), optionalOrNull<&R::plugin>("plugin"),
                 optionalOrNull<&R::stdio>("stdio"), optionalOrNull<&R::http>("http"),
                 field<&R::fingerprint>("fingerprint"));
}

// Keeps including files from instantiating these codecs themselves; they link to the one copy in
// the source file.
extern template struct json::Codec<McpLaunchApprovalDetails::Plugin>;
extern template struct json::Codec<McpLaunchApprovalDetails::EnvEntry>;
extern template struct json::Codec<McpLaunchApprovalDetails::Stdio>;
extern template struct json::Codec<McpLaunchApprovalDetails::Header>;
extern template struct json::Codec<McpLaunchApprovalDetails::Http>;
extern template struct json::Codec<McpLaunchApprovalDetails>;

// What the shell sends to record an approval; written only.
struct McpLaunchApproveRequest {
    std::string serverId;
    // Ties the approval to one exact configuration, which is how an approval of outdated details
    // can be answered with changed.
    std::string fingerprint;
    std::string via;

    // The details' server id and fingerprint, via "shell".
    static McpLaunchApproveRequest approving(const McpLaunchApprovalDetails& details);

    // Has no lenient flag, unlike the records that are read.
    static constexpr auto members() {
        using namespace json::decl;
        using R = McpLaunchApproveRequest;
        return table(field<&R::serverId>("serverId"), field<&R::fingerprint>("fingerprint"), field<&R::via>("via"));
    }
};

struct McpLaunchApproveResponse {
    // Holds the same three members as the request, but as the service reports them.
    struct Approval {
        std::string serverId;
        std::string fingerprint;
        std::string via;

        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Approval::serverId>("serverId"), field<&Approval::fingerprint>("fingerprint"),
                         field<&Approval::via>("via"));
        }
    };
    Approval approval;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&McpLaunchApproveResponse::approval>("approval"));
    }
};
extern template struct json::Codec<McpLaunchApproveResponse::Approval>;
extern template struct json::Codec<McpLaunchApproveResponse>;

// The gate reports changed to its caller as not approved, with the reason changed; a failed call
// is a Failure and not an outcome.
enum class McpLaunchApproveOutcome { approved, changed };

namespace McpLaunchApproveOutcomes {

// A refused approval: `changed` for 409 with the code "approval_changed", nothing otherwise.
std::optional<McpLaunchApproveOutcome> refusal(long long status, const std::optional<std::string>& code);

}  // namespace McpLaunchApproveOutcomes

}  // namespace qel
