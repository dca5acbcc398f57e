#pragma once
// What the file-manager extension needs of its platform, behind narrow interfaces: the controller that
// knows the selection, the named pasteboard, the workspace that opens links, and the log. The Linux
// forms: the selection handed to the program, a pasteboard file under $XDG_RUNTIME_DIR, a configured
// opener started with posix_spawn (xdg-open unless QEL_WORKSPACE_OPENER names another), and standard
// error. Tests pass fakes.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::finder {

class FinderSyncController {
public:
    virtual ~FinderSyncController() = default;
    // The selected items' file URLs in the file manager's order; nothing when there is no selection.
    virtual std::optional<std::vector<std::string>> selectedItemURLs() const = 0;
    virtual void setDirectoryURLs(std::vector<std::string> urls) = 0;
};

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    virtual void clearContents() = 0;
    // One item per URL, in order; false when they could not be written.
    virtual bool writeFileURLs(const std::vector<std::string>& urls) = 0;
};

class Workspace {
public:
    virtual ~Workspace() = default;
    // Opens the links with the application at `applicationPath`; `completion` gets an error's
    // description, or nothing on success, possibly on another thread.
    virtual void open(const std::vector<std::string>& urls, const std::string& applicationPath,
                      std::function<void(std::optional<std::string> error)> completion) = 0;
};

class Log {
public:
    virtual ~Log() = default;
    virtual void error(const std::string& message) = 0;
};

// --- Linux forms ---

// The selection given on the command line.
class ListedSelection final : public FinderSyncController {
public:
    explicit ListedSelection(std::optional<std::vector<std::string>> urls) : urls_(std::move(urls)) {}
    std::optional<std::vector<std::string>> selectedItemURLs() const override { return urls_; }
    void setDirectoryURLs(std::vector<std::string> urls) override { directories_ = std::move(urls); }
    const std::vector<std::string>& directoryURLs() const { return directories_; }

private:
    std::optional<std::vector<std::string>> urls_;
    std::vector<std::string> directories_;
};

// True for a file URL the pasteboard file can carry as one item: scheme "file", no host or an empty or
// "localhost" one, an absolute path whose escapes decode to an existing path, nothing else (no query, fragment,
// user or port) and no blank or control character anywhere, so a line is always one whole URL.
bool isExistingFileURL(std::string_view url);

// $XDG_RUNTIME_DIR/qel-pasteboards/<name>: one file URL a line, replaced whole through a temporary file.
// A list holding any URL that isExistingFileURL refuses is not written at all.
class FilePasteboard final : public Pasteboard {
public:
    explicit FilePasteboard(std::string name) : name_(std::move(name)) {}
    // Nothing when $XDG_RUNTIME_DIR is unset or empty.
    static std::optional<std::string> pathFor(const std::string& name);
    void clearContents() override;
    bool writeFileURLs(const std::vector<std::string>& urls) override;

private:
    std::string name_;
};

// Runs the opener with the link as its argument and QEL_OPEN_WITH set to the application's path;
// a failure to start it or an exit status other than 0 is the error.
class SpawnWorkspace final : public Workspace {
public:
    explicit SpawnWorkspace(std::string opener) : opener_(std::move(opener)) {}
    static SpawnWorkspace configured();  // QEL_WORKSPACE_OPENER, else xdg-open
    void open(const std::vector<std::string>& urls, const std::string& applicationPath,
              std::function<void(std::optional<std::string> error)> completion) override;

private:
    std::string opener_;
};

// Lines on standard error under the log's subsystem and category.
class StandardErrorLog final : public Log {
public:
    void error(const std::string& message) override;
};

}  // namespace qel::finder
