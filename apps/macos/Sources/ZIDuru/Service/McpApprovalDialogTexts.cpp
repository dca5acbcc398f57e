/*
 * Builds the whole text of an approval alert from one details record. The title and message are
 * sentences whose names go through inline_, while the detail is a list of lines whose values go
 * through quoted, so nothing from the configuration reaches the dialog unrendered. The small
 * helpers shape a single line, lines() picks and orders them, and make() chooses the message and
 * joins the result. No state is kept between calls.
 */
#include <string>
#include <vector>

#include "Localization/ShellText.h"
#include "Service/McpApprovalDialog.h"
#include "Service/McpLaunchApproval.h"

namespace qel {

namespace {

using localization::ShellText;
using K = localization::ShellStringKey;
using Details = McpLaunchApprovalDetails;

constexpr std::string_view kFullwidthColon = "\xEF\xBC\x9A";  // ：

// A label that ends in the fullwidth colon gets no blank after it, and an empty value leaves no
// trailing blank. So "Command:" with "npx" reads "Command: npx", while a label ending in "：" is
// followed directly by its value.
std::string labelled(const ShellText& text, K label, const std::string& value) {
    std::string line = text(label);
    if (!value.empty() && !line.ends_with(kFullwidthColon)) line += ' ';
    return line + value;
}

// The note goes after the closing quote of the value, so a value that contains the same words
// still reads as part of the quoted text.
std::string flagged(const ShellText& text, std::string value, bool flag, K key) {
    if (!flag) return value;
    return value + " \xE2\x80\x94 " + text(key);  // " — "
}

// Each item is quoted on its own, so a comma inside an argument can't pass for a separator: the
// items -y and a,b give ["-y", "a,b"]. An empty item still shows, as "".
std::string list(const std::vector<std::string>& items, const std::string& empty) {
    if (items.empty()) return empty;
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += McpApprovalDialog::quoted(items[i]);
    }
    return out + "]";
}

// The plugin, stdio and http parts are shown by presence, not by layer or kind, so a record that
// carries several of them shows them all.
std::vector<std::string> lines(const Details& d, const ShellText& text) {
    std::vector<std::string> out;
    out.push_back(labelled(text, K::mcpApprovalServer, McpApprovalDialog::quoted(d.serverId)));
    out.push_back(labelled(text, K::mcpApprovalType,
                           text(d.layer == Details::Layer::plugin ? K::mcpApprovalPluginServer : K::mcpApprovalUserServer)));
    if (d.plugin) {
        std::string name = McpApprovalDialog::quoted(d.plugin->name);
        // Name and version are quoted separately, which keeps the border between them visible.
        if (d.plugin->version) name += " " + McpApprovalDialog::quoted(*d.plugin->version);
        out.push_back(labelled(text, K::mcpApprovalPlugin, name));
        out.push_back(labelled(text, K::mcpApprovalSource, McpApprovalDialog::quoted(d.plugin->source)));
        out.push_back(labelled(text, K::mcpApprovalRevision, McpApprovalDialog::quoted(d.plugin->revision)));
    }
    if (d.stdio) {
        const auto& s = *d.stdio;
        out.push_back(labelled(text, K::mcpApprovalCommand, McpApprovalDialog::quoted(s.command)));
        out.push_back(labelled(text, K::mcpApprovalResolvedCommand, McpApprovalDialog::quoted(s.resolvedCommand)));
        out.push_back(labelled(text, K::mcpApprovalArguments, list(s.args, text(K::mcpApprovalNone))));
        out.push_back(labelled(text, K::mcpApprovalWorkingDirectory, McpApprovalDialog::quoted(s.cwd)));
        // Inheritance is tested first, so it is stated even when no entries are listed. Without
        // it, two entries select the "only" text and no entries the "none" text.
        const K environment = s.inheritEnv    ? K::mcpApprovalEnvironmentInherited
                              : s.env.empty() ? K::mcpApprovalNone
                                              : K::mcpApprovalEnvironmentOnly;
        out.push_back(labelled(text, K::mcpApprovalEnvironment, text(environment)));
        for (const auto& e : s.env) {
            // The record has no value to show; its length is passed to the localized text instead.
            std::string value = McpApprovalDialog::quoted(e.key) + " " + text(K::mcpApprovalHiddenValue, e.length);
            out.push_back("  " + flagged(text, std::move(value), e.risky, K::mcpApprovalRisky));
        }
    }
    if (d.http) {
        const auto& h = *d.http;
        out.push_back(labelled(text, K::mcpApprovalUrl,
                               flagged(text, McpApprovalDialog::quoted(h.url), h.urlReadsEnv, K::mcpApprovalReadsEnv)));
        // With headers present the label stands alone and their names follow, indented.
        out.push_back(labelled(text, K::mcpApprovalHeaders, h.headers.empty() ? text(K::mcpApprovalNone) : ""));
        for (const auto& header : h.headers) {
            out.push_back("  " + flagged(text, McpApprovalDialog::quoted(header.key), header.readsEnv,
                                         K::mcpApprovalReadsEnv));
        }
        if (!h.tokenEnv.empty()) {
            out.push_back(labelled(text, K::mcpApprovalTokenEnv, McpApprovalDialog::quoted(h.tokenEnv)));
        }
        // This list starts with the token variable, so that name appears both here and on the line
        // above.
        const auto sent = h.sentEnv();
        std::string names;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            if (i > 0) names += ", ";
            names += McpApprovalDialog::quoted(sent[i]);
        }
        out.push_back(labelled(text, K::mcpApprovalSentEnv, sent.empty() ? text(K::mcpApprovalNone) : names));
    }
    return out;
}

}  // namespace

McpApprovalDialog McpApprovalDialog::make(const Details& d, const ShellText& text) {
    McpApprovalDialog out;
    out.title = text(K::mcpApprovalTitle, inline_(d.name));
    // The http message wins over the plugin one, so a plugin's http server is introduced by its
    // URL. A record of kind httpEnv without an http part falls through to the other two.
    if (d.kind == Details::Kind::httpEnv && d.http) {
        out.message = text(K::mcpApprovalMessageHttp, inline_(d.http->url));
    } else if (d.plugin) {
        out.message = text(K::mcpApprovalMessagePlugin, inline_(d.plugin->name), inline_(d.plugin->source));
    } else {
        out.message = text(K::mcpApprovalMessageUser);
    }
    if (d.state == Details::State::changed) out.message += "\n\n" + text(K::mcpApprovalMessageChanged);
    const auto all = lines(d, text);
    // quoted escapes line feeds, so a configuration value can't start a line of its own in the
    // detail.
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i > 0) out.detail += '\n';
        out.detail += all[i];
    }
    return out;
}

}  // namespace qel
