// qel-diagnostics-zip <source-folder> <archive.zip>
// Packs a diagnostics staging folder: one top folder named like the source folder, a directory entry
// for it and for each folder inside, every regular file deflated. Links and other special files are
// left out. No Zip64 (a bundle is a few megabytes). Exit status 0 on success, 1 on any failure, 2 on
// wrong arguments; a half-written archive is removed.

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool addFolder(zip_t* archive, const fs::path& folder, const std::string& prefix) {
    if (zip_dir_add(archive, prefix.c_str(), ZIP_FL_ENC_UTF_8) < 0) return false;
    std::vector<fs::path> children;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        children.push_back(it->path());
    }
    if (ec) return false;
    std::sort(children.begin(), children.end());
    for (const auto& child : children) {
        struct stat st {};
        if (::lstat(child.c_str(), &st) != 0) return false;
        const std::string name = prefix + child.filename().string();
        if (S_ISDIR(st.st_mode)) {
            if (!addFolder(archive, child, name + "/")) return false;
        } else if (S_ISREG(st.st_mode)) {
            zip_source_t* source = zip_source_file(archive, child.c_str(), 0, -1);
            if (source == nullptr) return false;
            const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(source);
                return false;
            }
            if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) < 0) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qel-diagnostics-zip <source-folder> <archive.zip>\n");
        return 2;
    }
    const fs::path source = fs::path(argv[1]).lexically_normal();
    const fs::path output = argv[2];
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 1;
    std::string top = source.filename().string();
    if (top.empty()) top = source.parent_path().filename().string();
    int error = 0;
    zip_t* archive = zip_open(output.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) return 1;
    if (!addFolder(archive, source, top + "/")) {
        zip_discard(archive);
        std::error_code ignored;
        fs::remove(output, ignored);
        return 1;
    }
    if (zip_close(archive) < 0) {
        zip_discard(archive);
        std::error_code ignored;
        fs::remove(output, ignored);
        return 1;
    }
    return 0;
}
