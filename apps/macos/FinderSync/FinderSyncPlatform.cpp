/*
 * Implements the pasteboard as a file, the workspace as a child process and the log as lines on
 * standard error. A hand-off uses them in that order: the URL list is checked and written whole,
 * then the opener is started with the link and waited for. Failures come back as a false result or
 * through the completion callback, and nothing here writes to the log by itself.
 */
#include "FinderSyncPlatform.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files/Files.h"
#include "platform/text/Text.h"
#include "platform/url/Url.h"

extern char** environ;

namespace qel::finder {

bool isExistingFileURL(std::string_view text) {
    // The reader splits the file at line feeds: a URL may hold no byte that could end a line.
    for (const char c : text) {
        // The cast matters where char is signed: a byte of 0x80 or above would otherwise be
        // negative and be refused as a control character.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    }
    const auto link = url::Url::parse(text);
    if (!link || !link->scheme || text::lowercased(*link->scheme) != "file") return false;
    if (link->host && !(link->host->empty() || text::lowercased(*link->host) == "localhost")) return false;
    if (link->user || link->password || link->port || link->query || link->fragment) return false;
    if (!link->path.starts_with("/")) return false;
    const auto path = url::percentDecodeBytes(link->path);
    // An escaped "%00" decodes to a zero byte, which would end the C string early and make lstat
    // test a shorter path than the URL names.
    if (!path || path->find('\0') != std::string::npos) return false;
    struct stat info {};
    // lstat does not follow a final symbolic link, so a selected link counts as existing even when
    // its target is gone.
    return ::lstat(path->c_str(), &info) == 0;
}

std::optional<std::string> FilePasteboard::pathFor(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return std::nullopt;
    return std::string(runtime) + "/qel-pasteboards/" + name;
}

void FilePasteboard::clearContents() {
    if (auto path = pathFor(name_)) (void)files::removeFile(*path);
}

bool FilePasteboard::writeFileURLs(const std::vector<std::string>& urls) {
    auto path = pathFor(name_);
    if (!path) return false;
    // The whole list is checked before any folder or file is made, so one refused URL cannot leave
    // a partial list behind.
    for (const std::string& url : urls) {
        if (!isExistingFileURL(url)) return false;
    }
    // The folder is private to the user, as the runtime folder is.
    if (files::createDirectories(files::parentDirectory(*path), 0700)) return false;
    std::string contents;
    for (const std::string& url : urls) contents += url + "\n";
    // The file helpers' results convert to true on failure, hence the negation here and the early
    // return above.
    return !files::atomicWrite(*path, contents, 0600);
}

SpawnWorkspace SpawnWorkspace::configured() {
    const char* opener = std::getenv("QEL_WORKSPACE_OPENER");
    return SpawnWorkspace(opener != nullptr && *opener != '\0' ? opener : "xdg-open");
}

// Blocks until the opener ends, and calls the completion exactly once, on the calling thread,
// before returning.
void SpawnWorkspace::open(const std::vector<std::string>& urls, const std::string& applicationPath,
                          std::function<void(std::optional<std::string> error)> completion) {
    std::vector<std::string> args{opener_};
    args.insert(args.end(), urls.begin(), urls.end());
    std::vector<char*> argv;
    // These pointers refer to the strings' own storage, so args must not change from here until
    // the spawn; envStrings is likewise filled completely before its pointers are taken.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        // An inherited entry is dropped (14 is the length of "QEL_OPEN_WITH=") so the opener finds
        // only the value added below.
        if (std::strncmp(*e, "QEL_OPEN_WITH=", 14) != 0) envStrings.emplace_back(*e);
    }
    envStrings.push_back("QEL_OPEN_WITH=" + applicationPath);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, opener_.c_str(), nullptr, nullptr, argv.data(), envp.data());
    // posix_spawnp returns the error number instead of setting errno, so strerror gets the result
    // itself.
    if (spawned != 0) {
        completion(opener_ + " could not be started: " + std::strerror(spawned));
        return;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal arriving during the wait is no failure; the wait is simply repeated.
        if (errno != EINTR) {
            completion(opener_ + " could not be waited for: " + std::strerror(errno));
            return;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        completion(std::nullopt);
    } else if (WIFEXITED(status)) {
        completion(opener_ + " exited with status " + std::to_string(WEXITSTATUS(status)));
    } else {
        completion(opener_ + " ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0));
    }
}

void StandardErrorLog::error(const std::string& message) {
    const std::string line = "[com.tavimor.ai:finder-sync] error: " + message + "\n";
    (void)files::writeAll(STDERR_FILENO, line.data(), line.size());
}

}  // namespace qel::finder
