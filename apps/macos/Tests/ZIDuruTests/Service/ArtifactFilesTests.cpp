/*
 * Exercises the handling of downloaded files: taking a name from a Content-Disposition value,
 * cleaning it for the file system, deciding whether to open a file without asking, and writing
 * content together with a quarantine mark. fromDisposition does not clean its result, so that has
 * to pass through safe or downloadName before it becomes part of a path. The quarantine test
 * writes real files and reads their extended attributes back, then swaps in a mark that refuses.
 */
#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Service/ArtifactFiles.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

TEST(ArtifactFileName, FromDisposition) {
    // filename* wins over filename even when it comes second. A broken percent escape or an empty
    // value is passed over and the next candidate is tried; with none left the answer is
    // download.bin.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "download.bin"},
        {"", "download.bin"},
        {"attachment", "download.bin"},
        {R"(attachment; filename="plain.txt"; filename*=UTF-8''ext%20name.txt)", "ext name.txt"},
        {"attachment; FILENAME*=utf-8''A%C3%A9.pdf", "A\xC3\xA9.pdf"},
        {R"(attachment; FILENAME="x.txt")", "download.bin"},
        {R"(attachment; filename*=UTF-8''bad%.txt; filename="plain.txt")", "plain.txt"},
        {"attachment; filename*=UTF-8''bad%zz", "download.bin"},
        {"attachment; filename*=UTF-8''; filename*=UTF-8''second", "second"},
        {R"(attachment; filename=""; filename="b.txt")", "b.txt"},
        {"filename*=UTF-8''..%2F..%2Fetc%2Fpasswd", "../../etc/passwd"},  // not cleaned here: callers use safe
    };
    for (const auto& [header, name] : cases) EXPECT_EQ(ArtifactFileName::fromDisposition(header), name) << header.value_or("none");
}

TEST(ArtifactFileName, Safe) {
    // Replacement goes by whole character, not by byte or scalar: CR LF gives one underscore, and
    // a slash goes together with its combining mark. Names made only of dots fall back to the
    // default, while .a stays. The NUL row passes its length because the string would otherwise
    // end at the NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"", "download.bin"},
        {"..", "download.bin"},
        {".....", "download.bin"},
        {".a", ".a"},
        {"a/b:c", "a_b_c"},
        {"\\?%*|\"<>", "________"},
        {"line\r\nbreak\x0B" "x\xE2\x80\xA8y", "line_break_x_y"},
        {std::string("nul\0x", 5), "nul_x"},
        {"/\xCC\x81x", "_x"},  // a slash carrying a combining mark is still a separator
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(ArtifactFileName::safe(name), safe) << name;
    EXPECT_EQ(ArtifactFileName::safe(std::string(300, 'n')), std::string(200, 'n'));
    EXPECT_EQ(ArtifactFileName::downloadName("art-1", ""), "art-1-download.bin");
    EXPECT_EQ(ArtifactFileName::downloadName("a/b", "../x"), "a_b-.._x");
    // 190 + 1 + 50 = 241, so the limit of 200 holds for the joined name and not just for each
    // part.
    EXPECT_EQ(ArtifactFileName::downloadName(std::string(190, 'i'), std::string(50, 'n')).size(), 200u);
}

TEST(ArtifactOpenPolicy, Decision) {
    using D = ArtifactOpenPolicy::Decision;
    using V = std::vector<std::string>;
    EXPECT_EQ(ArtifactOpenPolicy::decision(std::nullopt, V{"public.image"}), D::askFirst);
    EXPECT_EQ(ArtifactOpenPolicy::decision("public.plain-text", V{}), D::openDirectly);
    EXPECT_EQ(ArtifactOpenPolicy::decision("PUBLIC.JSON", V{}), D::openDirectly);
    EXPECT_EQ(ArtifactOpenPolicy::decision("org.gnu.gnu-zip-archive", V{"public.archive", "public.data"}), D::askFirst);
    EXPECT_EQ(ArtifactOpenPolicy::decision("public.data", V{"public.item"}), D::askFirst);
    // Having public.image as a parent does not make an SVG open directly.
    EXPECT_EQ(ArtifactOpenPolicy::decision("public.svg-image", V{"public.image"}), D::askFirst);
    EXPECT_EQ(ArtifactOpenPolicy::displayName("doc\xE2\x80\xAEtxt.exe\xE2\x80\x8B\xC3\xA9"), "doctxt.exe\xC3\xA9");
}

class Refusing final : public DownloadMark {
public:
    files::Status mark(const std::string&, const std::map<std::string, std::string>&) override {
        return files::OsError::custom(ENOTSUP, "marks are not supported here");
    }
};

std::string attribute(const std::string& path, const std::string& name) {
    char buffer[256];
    const auto n = ::getxattr(path.c_str(), name.c_str(), buffer, sizeof buffer);
    // The value is not NUL-terminated, so the returned length bounds the string. A failed read
    // gives a marker that differs from the values expected below.
    return n < 0 ? std::string("<none>") : std::string(buffer, static_cast<std::size_t>(n));
}

std::string contents(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DownloadQuarantine, WritesMarkedFilesOnly) {
    // The process id keeps test processes running at the same time apart, and remove_all clears
    // what an earlier process with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("qel-download-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string target = (dir / "report.pdf").string();

    ExtendedAttributeMark xattrs;
    const auto q = DownloadQuarantine::app();
    EXPECT_EQ(q.properties(), (std::map<std::string, std::string>{{"agentName", "Qel"}, {"type", "otherDownload"}}));
    // A Status holds an error when there is one, so false means success.
    ASSERT_FALSE(q.write("first", target, xattrs)) << q.write("first", target, xattrs)->text();
    EXPECT_EQ(contents(target), "first");
    EXPECT_EQ(attribute(target, "user.qel.quarantine.agentName"), "Qel");
    EXPECT_EQ(attribute(target, "user.qel.quarantine.type"), "otherDownload");

    // A refused mark leaves the older file in place and no temporary file behind.
    Refusing refusing;
    auto failed = q.write("second", target, refusing);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, ENOTSUP);
    EXPECT_EQ(contents(target), "first");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // With nothing there before, nothing is left.
    const std::string fresh = (dir / "new.bin").string();
    EXPECT_TRUE(q.write("x", fresh, refusing));
    EXPECT_FALSE(fs::exists(fresh));

    DownloadQuarantine withBundle{"Qel", "com.example.qel"};
    // apply marks a file that already exists, and a refusal must not remove it.
    EXPECT_FALSE(withBundle.apply(target, xattrs));
    EXPECT_EQ(attribute(target, "user.qel.quarantine.agentBundleIdentifier"), "com.example.qel");
    EXPECT_TRUE(withBundle.apply(target, refusing));
    EXPECT_TRUE(fs::exists(target));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qel
