/*
 * Checks how the path of the user's global git excludes file is found. One function reads the
 * value out of a config text; the other reads the user's config files, picks the value that counts
 * and turns it into a full path, or falls back to a default place. An empty value means no file,
 * while a missing one leaves the default in force.
 */
#include <gtest/gtest.h>

#include "GitExcludes.h"
#include "TestTree.h"

namespace qel::varnel {
namespace {

using testing::TempTree;

// Quotes and comments are stripped, but ~ stays as written, and of two settings the last wins. A
// key set to nothing gives an empty string, not nullopt.
TEST(GitExcludesTest, ConfigTextsAsGitReadsThem) {
    struct Case {
        const char* text;
        std::optional<std::string> value;
    } cases[] = {
        {"[core]\n\texcludesFile = ~/.gitignore_global\n", "~/.gitignore_global"},
        {"[Core]\nEXCLUDESFILE=/x/ignore # a comment\n", "/x/ignore"},
        {"[core]\nexcludesfile = \"/a b/ig;nore\" ; a comment\n", "/a b/ig;nore"},
        {"[core]\nexcludesfile = /a  b\n", "/a  b"},
        {"[core]\nexcludesfile = /first\n[user]\nname = x\n[core]\nexcludesfile = /second\n", "/second"},
        {"[core]\nexcludesfile = /a\\\n/b\n", "/a/b"},
        {"[core] excludesfile = /same-line\n", "/same-line"},
        {"[core]\r\nexcludesfile = /crlf\r\n", "/crlf"},
        {"[core]\nexcludesfile = /no-newline", "/no-newline"},
        {"[core]\nexcludesfile =\n", ""},
        // Other sections, subsections and a value-less key set no path.
        {"[core \"sub\"]\nexcludesfile = /no\n", std::nullopt},
        {"[core.sub]\nexcludesfile = /no\n", std::nullopt},
        {"[user]\nexcludesfile = /no\n", std::nullopt},
        {"[core]\nexcludesfile\n", std::nullopt},
        {"# only\n; comments\n[core]\n  autocrlf = input\n", std::nullopt},
        {"", std::nullopt},
        // A file git refuses applies nothing.
        {"[core]\nexcludesfile = /x\n[broken\n", std::nullopt},
        {"[core]\nexcludesfile = \"/unterminated\n", std::nullopt},
        {"[core]\nexcludesfile = /bad\\qescape\n", std::nullopt},
        {"[core]\n=novalue\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(gitConfigExcludesFile(c.text), c.value);
    }
}

TEST(GitExcludesTest, PathFromTheUsersConfigFiles) {
    // The steps build on each other: a config file written here stays in force for the later
    // checks until it is overwritten.
    TempTree home;
    TempTree xdg;
    GitUserEnv env{home.path(), ""};
    GitUserEnv withXdg{home.path(), xdg.path()};
    // Nothing configured: git's default place.
    EXPECT_EQ(globalGitExcludesPath(env, "/root"), home / ".config/git/ignore");
    EXPECT_EQ(globalGitExcludesPath(withXdg, "/root"), xdg / "git/ignore");
    EXPECT_EQ(globalGitExcludesPath(GitUserEnv{}, "/root"), "");

    // Blanks inside the path survive, and ~ becomes the home folder.
    home.file(".gitconfig", "[core]\n\texcludesFile = ~/my ignore\n");
    EXPECT_EQ(globalGitExcludesPath(env, "/root"), home / "my ignore");
    // ~/.gitconfig is read after the XDG config and wins.
    xdg.file("git/config", "[core]\n\texcludesFile = /from-xdg\n");
    EXPECT_EQ(globalGitExcludesPath(withXdg, "/root"), home / "my ignore");
    home.file(".gitconfig", "[user]\n\tname = Ann\n");
    EXPECT_EQ(globalGitExcludesPath(withXdg, "/root"), "/from-xdg");
    // Without XDG_CONFIG_HOME the XDG config is ~/.config/git/config.
    home.file(".config/git/config", "[core]\n\texcludesFile = relative/ignore\n");
    // A relative path is joined to the folder passed as the second argument.
    EXPECT_EQ(globalGitExcludesPath(env, "/root"), "/root/relative/ignore");
    // Set to nothing: no file at all, not the default.
    home.file(".gitconfig", "[core]\n\texcludesFile =\n");
    // The XDG config still names relative/ignore, yet the empty value wins over it.
    EXPECT_EQ(globalGitExcludesPath(env, "/root"), "");
}

}  // namespace
}  // namespace qel::varnel
