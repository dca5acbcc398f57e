/*
 * Tries the ways to keep an identifier readable in turn, and hashes it only when none applies. No
 * state is kept, so the result depends on the identifier alone.
 */
#include "Diagnostics/Scrubber/Rules/ScrubberBundleIdRedactor.h"

#include <array>

#include "platform/crypto/Crypto.h"
#include "platform/text/Text.h"

namespace qel::BundleIdentifierRedactor {
namespace {

constexpr std::array<std::string_view, 26> kAllowedExact = {
    "com.tavimor.ai", "com.tavimor.ai.dev", "com.google.Chrome", "com.google.Chrome.beta", "com.google.Chrome.canary",
    "org.mozilla.firefox", "org.mozilla.firefoxdeveloperedition", "company.thebrowser.Browser", "com.microsoft.edgemac",
    "com.brave.Browser", "com.microsoft.VSCode", "com.microsoft.VSCodeInsiders", "com.todesktop.230313mzl4w4u92",
    "dev.zed.Zed", "dev.zed.Zed-Preview", "com.kingsoft.wpsoffice.mac", "com.netease.uuremote", "com.googlecode.iterm2",
    "com.mitchellh.ghostty", "net.kovidgoyal.kitty", "md.obsidian", "notion.id", "com.tinyspeck.slackmacgap",
    "com.tencent.xinWeChat", "com.electron.lark", "com.bytedance.lark"};

}  // namespace

std::optional<std::string> redact(std::optional<std::string_view> identifier) {
    if (!identifier || identifier->empty()) return std::nullopt;
    const std::string_view id = *identifier;
    // Twelve is the four characters of "app#" plus eight digits. Without this test a second pass
    // would hash the pseudonym into a different one.
    if (id.starts_with("app#") && text::scalarCount(id) == 12) return std::string(id);
    if (id.starts_with("com.apple.")) return std::string(id);
    // The comparison is exact and case-sensitive, so a beta or helper of a listed application is
    // hashed unless it has its own entry.
    for (std::string_view allowed : kAllowedExact) {
        if (id == allowed) return std::string(id);
    }
    return "app#" + crypto::sha256Hex(id).substr(0, 8);
}

}  // namespace qel::BundleIdentifierRedactor
