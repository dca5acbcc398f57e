#pragma once
// Where the user's global git excludes file lives, found the way git finds it: core.excludesFile
// of the user's git configuration ($XDG_CONFIG_HOME/git/config, else ~/.config/git/config, then
// ~/.gitconfig, a later setting winning), else $XDG_CONFIG_HOME/git/ignore (~/.config/git/ignore
// when XDG_CONFIG_HOME is unset or empty).

#include <optional>
#include <string>
#include <string_view>

namespace qel::varnel {

struct GitUserEnv {
    std::string home;           // $HOME
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME, empty when unset

    static GitUserEnv fromProcess();
};

// The last core.excludesFile value of one git config text, unexpanded; nothing when it sets none.
std::optional<std::string> gitConfigExcludesFile(std::string_view text);

// The global excludes file's path, with "~/" expanded and a relative path taken from `workingDir`;
// empty when there is nowhere to look.
std::string globalGitExcludesPath(const GitUserEnv& env, const std::string& workingDir);

}  // namespace qel::varnel
