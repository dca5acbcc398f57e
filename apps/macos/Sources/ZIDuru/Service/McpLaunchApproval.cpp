/*
 * Holds the single instantiation of each record's JSON codec and the small conversions around an
 * approval: which variables get sent, what the shell sends back, and how a refusal is read.
 */
#include "Service/McpLaunchApproval.h"

namespace qel {

// Each extern template declaration in the header needs its counterpart here, or code that uses the
// codec fails to link.
template struct json::Codec<McpLaunchApprovalDetails::Plugin>;
template struct json::Codec<McpLaunchApprovalDetails::EnvEntry>;
template struct json::Codec<McpLaunchApprovalDetails::Stdio>;
template struct json::Codec<McpLaunchApprovalDetails::Header>;
template struct json::Codec<McpLaunchApprovalDetails::Http>;
template struct json::Codec<McpLaunchApprovalDetails>;
template struct json::Codec<McpLaunchApproveRequest>;
template struct json::Codec<McpLaunchApproveResponse::Approval>;
template struct json::Codec<McpLaunchApproveResponse>;

std::vector<std::string> McpLaunchApprovalDetails::Http::sentEnv() const {
    std::vector<std::string> out;
    out.reserve(envReferences.size() + 1);
    if (!tokenEnv.empty()) out.push_back(tokenEnv);
    out.insert(out.end(), envReferences.begin(), envReferences.end());
    return out;
}

McpLaunchApproveRequest McpLaunchApproveRequest::approving(const McpLaunchApprovalDetails& details) {
    return {details.serverId, details.fingerprint, "shell"};
}

std::optional<McpLaunchApproveOutcome> McpLaunchApproveOutcomes::refusal(long long status,
                                                                        const std::optional<std::string>& code) {
    // Status and code must both match; a 409 with another code or none yields nothing and is left
    // to the caller.
    if (status == 409 && code && *code == "approval_changed") return McpLaunchApproveOutcome::changed;
    return std::nullopt;
}

}  // namespace qel
