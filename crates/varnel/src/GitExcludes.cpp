/*
 * Finds which file holds the user's global git ignore patterns. globalGitExcludesPath reads up to
 * two config files in order, passes each text to ConfigReader through gitConfigExcludesFile and
 * keeps the last value set; expandHome then resolves a leading tilde. ConfigReader parses in one
 * pass, its methods sharing the cursor pos_, which each leaves where the next goes on. No setting
 * and an empty setting differ: the first leads to the default ignore file, the second to no path
 * at all.
 */
#include "GitExcludes.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/files/Files.h"

namespace qel::varnel {

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool isKeyChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-'; }

// Reads git's config syntax far enough to find one key. A file git would refuse gives nothing, as
// git itself would apply none of it.
class ConfigReader {
public:
    explicit ConfigReader(std::string_view text) : text_(text) {}

    // The outer optional is empty when the syntax is refused, the inner one when the text is well
    // formed but does not set the key. A refusal also drops a value found earlier in the same
    // text.
    std::optional<std::optional<std::string>> excludesFile() {
        std::optional<std::string> found;
        std::string section;
        while (true) {
            while (pos_ < text_.size() && (isBlank(text_[pos_]) || text_[pos_] == '\n')) ++pos_;
            if (pos_ >= text_.size()) return found;
            char c = text_[pos_];
            if (c == '#' || c == ';') {
                skipLine();
            } else if (c == '[') {
                auto name = sectionHeader();
                if (!name) return std::nullopt;
                // The section holds until the next header, and keys may follow on the header's own
                // line: "[core] excludesFile = x" takes two turns of this loop.
                section = std::move(*name);
            } else if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
                std::size_t start = pos_;
                while (pos_ < text_.size() && isKeyChar(text_[pos_])) ++pos_;
                std::string key = lowered(text_.substr(start, pos_ - start));
                while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
                if (pos_ < text_.size() && text_[pos_] == '=') {
                    ++pos_;
                    auto value = this->value();
                    if (!value) return std::nullopt;
                    // Overwriting lets the last setting win. Section and key were lowered, so
                    // "[Core] ExcludesFile" counts too.
                    if (section == "core" && key == "excludesfile") found = std::move(*value);
                } else if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '#' || text_[pos_] == ';') {
                    skipLine();  // a boolean without a value: no path
                } else {
                    return std::nullopt;
                }
            } else {
                return std::nullopt;
            }
        }
    }

private:
    void skipLine() {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    }

    // "[core]" gives "core"; a section with a subsection ("[a \"b\"]", "[a.b]") never names core.
    std::optional<std::string> sectionHeader() {
        ++pos_;
        std::size_t start = pos_;
        while (pos_ < text_.size() && (isKeyChar(text_[pos_]) || text_[pos_] == '.')) ++pos_;
        std::string name = lowered(text_.substr(start, pos_ - start));
        if (pos_ < text_.size() && isBlank(text_[pos_])) {
            while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
            if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
            ++pos_;
            while (pos_ < text_.size() && text_[pos_] != '"') {
                if (text_[pos_] == '\n') return std::nullopt;
                // Steps over the escaped character, so \" does not end the subsection. A backslash
                // as the last byte moves pos_ past the end, which the >= test after the loop still
                // catches.
                if (text_[pos_] == '\\') ++pos_;
                ++pos_;
            }
            if (pos_ >= text_.size()) return std::nullopt;
            ++pos_;
            name = "\n";  // a subsection: not a plain section name
        }
        if (pos_ >= text_.size() || text_[pos_] != ']') return std::nullopt;
        ++pos_;
        return name;
    }

    // A value up to its line's end: quotes, escapes, comments and line continuations as git reads them.
    std::optional<std::string> value() {
        std::string out;
        // Unquoted blanks are counted, not copied, and written only once another character
        // follows. "  a  b  # c" gives "a  b": leading blanks find out empty, trailing ones are
        // never written.
        std::size_t spaces = 0;
        bool quoted = false;
        bool comment = false;
        while (true) {
            if (pos_ >= text_.size()) return quoted ? std::nullopt : std::optional<std::string>(out);
            char c = text_[pos_++];
            // CRLF counts as one newline; a lone \r is a blank outside quotes.
            if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') c = text_[pos_++];
            if (c == '\n') {
                if (quoted) return std::nullopt;
                return out;
            }
            if (comment) continue;
            if (isBlank(c) && !quoted) {
                if (!out.empty()) ++spaces;
                continue;
            }
            if (!quoted && (c == ';' || c == '#')) {
                comment = true;
                continue;
            }
            out.append(spaces, ' ');
            spaces = 0;
            if (c == '\\') {
                if (pos_ >= text_.size()) return std::nullopt;
                char e = text_[pos_++];
                if (e == '\r' && pos_ < text_.size() && text_[pos_] == '\n') e = text_[pos_++];
                switch (e) {
                // This continue goes on with the outer loop: the backslash and the newline both
                // vanish, and quoted keeps its state across the lines.
                case '\n': continue;
                case 't': out += '\t'; break;
                case 'b': out += '\b'; break;
                case 'n': out += '\n'; break;
                case '\\':
                case '"': out += e; break;
                default: return std::nullopt;
                }
                continue;
            }
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            out += c;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// "~/x" and "~user/x" as git expands them in path settings; nothing when the user is unknown.
std::optional<std::string> expandHome(const std::string& path, const GitUserEnv& env) {
    // Only a leading tilde is expanded. For "~bob/x" the slash is at 4, so user is the 3
    // characters "bob" and rest is "/x"; "~" alone leaves both empty, which gives the home
    // directory itself.
    if (path.empty() || path.front() != '~') return path;
    std::size_t slash = path.find('/');
    std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string rest = slash == std::string::npos ? "" : path.substr(slash);
    if (user.empty()) {
        if (env.home.empty()) return std::nullopt;
        return env.home + rest;
    }
    // The strings of entry, pw_dir among them, point into this buffer, so it must live until the
    // result is built.
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // A return of 0 does not mean the user exists: found is null when there is no such entry, so
    // both are tested.
    if (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return std::string(found->pw_dir) + rest;
}

}  // namespace

// getenv gives null for an unset variable, which must not be assigned to a std::string; the field
// then stays empty, so unset and empty look alike to callers.
GitUserEnv GitUserEnv::fromProcess() {
    GitUserEnv env;
    if (const char* home = std::getenv("HOME")) env.home = home;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) env.xdgConfigHome = xdg;
    return env;
}

std::optional<std::string> gitConfigExcludesFile(std::string_view text) {
    auto found = ConfigReader(text).excludesFile();
    // Refused text and text without the key both end as nothing here, so either one leaves the
    // value of an earlier config in place.
    return found ? *found : std::nullopt;
}

std::string globalGitExcludesPath(const GitUserEnv& env, const std::string& workingDir) {
    std::string xdgGit;
    if (!env.xdgConfigHome.empty()) {
        xdgGit = env.xdgConfigHome + "/git/";
    } else if (!env.home.empty()) {
        xdgGit = env.home + "/.config/git/";
    }
    std::vector<std::string> configs;
    if (!xdgGit.empty()) configs.push_back(xdgGit + "config");
    if (!env.home.empty()) configs.push_back(env.home + "/.gitconfig");
    std::optional<std::string> configured;
    for (const std::string& config : configs) {
        if (auto text = files::readRegularFile(config)) {
            if (auto value = gitConfigExcludesFile(*text)) configured = std::move(value);
        }
    }
    if (!configured) return xdgGit.empty() ? std::string() : xdgGit + "ignore";
    if (configured->empty()) return {};
    auto expanded = expandHome(*configured, env);
    if (!expanded || expanded->empty()) return {};
    if (expanded->front() != '/' && !workingDir.empty()) {
        std::string base = workingDir;
        if (base.back() != '/') base += '/';
        return base + *expanded;
    }
    return *expanded;
}

}  // namespace qel::varnel
