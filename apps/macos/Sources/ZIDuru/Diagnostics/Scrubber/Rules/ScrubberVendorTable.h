#pragma once
// The vendor data the scrubber rules leave open, in one place: the published lead bytes of issued keys
// and tokens (the fast scan, the clean proof and the issued-key pattern all read them from here) and
// the host names the URL sanitizer keeps or rewrites. Changing a vendor's format means changing this
// file only; the tests check that the scan, the clean proof and the pattern agree on every entry.

#include <array>
#include <cstddef>
#include <string_view>

namespace qel::ScrubberVendorTable {

// AI providers' secret keys: lead, then optional sub-prefixes (pattern fragments ending in "-").
inline constexpr std::string_view kSecretKeyLead = "sk-";
inline constexpr std::array<std::string_view, 4> kSecretKeySubPrefixes = {"proj-", "svcacct-", "admin-", "ant-api[0-9]+-"};
// Cloud access-key identifiers (long-term, temporary) and the cloud API-key prefix.
inline constexpr std::string_view kCloudAccessKeyLongTerm = "AKIA";
inline constexpr std::string_view kCloudAccessKeyTemporary = "ASIA";
inline constexpr std::string_view kCloudApiKey = "AIza";
// Source-hosting service: token lead (then one type letter and "_"), its type letters, fine-grained prefix
// and the first four letters of its name (the scan's lead for the fine-grained form).
inline constexpr std::string_view kHostingTokenLead = "gh";
inline constexpr std::string_view kHostingTypeLetters = "pousr";
inline constexpr std::string_view kHostingFineGrained = "github_pat_";
inline constexpr std::string_view kHostingNameLead = "gith";
// Chat workspace: token lead (then one type letter and "-"), its type letters, app-token prefix.
inline constexpr std::string_view kChatTokenLead = "xox";
inline constexpr std::string_view kChatTypeLetters = "baprs";
inline constexpr std::string_view kChatAppToken = "xapp-";
// Payment service secret and restricted keys: lead, then "live_" or "test_".
inline constexpr std::array<std::string_view, 2> kPaymentKeyLeads = {"sk_", "rk_"};
// Package registry access token.
inline constexpr std::string_view kRegistryToken = "npm_";
// Notes service integration token and model hub access token.
inline constexpr std::string_view kNotesToken = "ntn_";
inline constexpr std::string_view kModelHubToken = "hf_";
// Hosting platforms' personal and cloud tokens: full prefix, then the body's pattern fragment.
struct PrefixedToken {
    std::string_view prefix;
    std::string_view body;
};
inline constexpr std::array<PrefixedToken, 6> kPlatformTokens = {{
    {"glpat-", "[A-Za-z0-9_-]{20,}"},
    {"dckr_pat_", "[A-Za-z0-9_-]{27,}"},
    {"dop_v1_", "[a-f0-9]{64}"},
    {"doo_v1_", "[a-f0-9]{64}"},
    {"dor_v1_", "[a-f0-9]{64}"},
    {"HRKU-", "[A-Za-z0-9_-]{20,}"},
}};

// Keys whose body has a fixed length (the issued-key pattern takes no longer body): lead, body length and
// alphabet. A word glued after one hides it from that pattern.
enum class KeyBody { upperAndDigits, lettersAndDigits, tokenAlphabet, hex };
struct FixedLengthKey {
    std::string_view lead;
    std::size_t length;
    KeyBody body;
};
inline constexpr std::array<FixedLengthKey, 7> kFixedLengthKeys = {{
    {kCloudAccessKeyLongTerm, 16, KeyBody::upperAndDigits},
    {kCloudAccessKeyTemporary, 16, KeyBody::upperAndDigits},
    {kCloudApiKey, 35, KeyBody::tokenAlphabet},
    {kRegistryToken, 36, KeyBody::lettersAndDigits},
    {kPlatformTokens[2].prefix, 64, KeyBody::hex},
    {kPlatformTokens[3].prefix, 64, KeyBody::hex},
    {kPlatformTokens[4].prefix, 64, KeyBody::hex},
}};

// The fast scan's leads: the first three or four bytes of every form above, "?" standing for any byte
// (where forms differ only there). The byte pass and the vector pass both compare exactly these.
inline constexpr std::array<std::string_view, 16> kScanLeads = {
    kSecretKeyLead, kPaymentKeyLeads[0], kPaymentKeyLeads[1], kModelHubToken, kNotesToken, kRegistryToken,
    "gh?_",  // the hosting token lead, its type letter, "_"
    kHostingNameLead, kChatTokenLead, kChatAppToken.substr(0, 4),
    "A?IA",  // the long-term and temporary cloud access-key leads
    kCloudApiKey,
    // The hosting platforms' prefixes.
    kPlatformTokens[0].prefix.substr(0, 4), kPlatformTokens[1].prefix.substr(0, 4),
    "do?_",  // the cloud platform's three kinds
    kPlatformTokens[5].prefix.substr(0, 4)};

// The clean proof's exact-byte tables.
inline constexpr std::array<std::string_view, 4> kHyphenPrefixes = {kSecretKeyLead, kChatTokenLead, kChatAppToken,
                                                                     "-----BEGIN "};
inline constexpr std::array<std::string_view, 13> kUnderscorePrefixes = {
    "ghp_",     "gho_",     "ghu_",     "ghs_",     "ghr_",         kHostingFineGrained, kNotesToken, kModelHubToken,
    "sk_live_", "sk_test_", "rk_live_", "rk_test_", kRegistryToken};
inline constexpr std::array<std::string_view, 3> kUpperAPrefixes = {kCloudAccessKeyLongTerm, kCloudAccessKeyTemporary,
                                                                    kCloudApiKey};

// Hosts of the URL sanitizer.
inline constexpr std::string_view kProductDomain = "tavimor.ai";
inline constexpr std::string_view kDesignToolHost = "figma.com";
inline constexpr std::string_view kCloudDashboardHost = "dash.cloudflare.com";
inline constexpr std::array<std::string_view, 8> kPublicServiceHosts = {
    "api.openai.com", "auth.openai.com", "chatgpt.com", "api.anthropic.com",
    "openrouter.ai", "generativelanguage.googleapis.com", "github.com", "api.github.com"};

}  // namespace qel::ScrubberVendorTable
