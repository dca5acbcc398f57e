#pragma once
// Golden dumps: a description's text compared with a file under Goldens/. With QEL_UPDATE_GOLDENS=1 in
// the environment the file is rewritten instead (then read the diff before committing it).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace qel::test {

inline void expectGolden(const std::string& name, const std::string& actual) {
    const std::string path = std::string(QEL_RENDER_GOLDENS) + "/" + name + ".txt";
    if (const char* update = std::getenv("QEL_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden " << path << "; run with QEL_UPDATE_GOLDENS=1 to write it";
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(expected.str(), actual) << "golden " << path;
}

}  // namespace qel::test
