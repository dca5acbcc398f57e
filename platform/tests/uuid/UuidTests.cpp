/*
 * Covers reading, writing, generating and comparing UUIDs. Parsing takes the hyphenated form of 36
 * characters in either case, and text() writes it back in upper case, so differently cased
 * spellings meet in one value. Random values are checked through that same text form and collected
 * in a hash set, which relies on the equality and hash tested last.
 */
#include "platform/uuid/Uuid.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace qel::uuid {
namespace {

TEST(Uuid, ParseAndText) {
    struct Case {
        std::string text;
        const char* canonical;  // nullptr: refused
    };
    // Several refused texts have the right length of 36, so a length check alone would not do: one
    // has a hyphen moved by one place, others a wrong character or a NUL at the end. The texts are
    // std::string so that the NUL counts toward the length.
    const Case cases[] = {
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"e621E1f8-C36c-495a-93FC-0c247a3E6e5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
        {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"},
        {"", nullptr},
        {"E621E1F8C36C495A93FC0C247A3E6E5F", nullptr},
        {"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", nullptr},
        {"urn:uuid:E621E1F8-C36C-495A-93FC-0C247A3E6E5F", nullptr},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", nullptr},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F0", nullptr},
        {"E621E1F8-C36C-495A-93FC_0C247A3E6E5F", nullptr},
        {"E621E1F8C-36C-495A-93FC-0C247A3E6E5F", nullptr},
        {"G621E1F8-C36C-495A-93FC-0C247A3E6E5F", nullptr},
        {" 621E1F8-C36C-495A-93FC-0C247A3E6E5F", nullptr},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5\xC3", nullptr},
        {std::string("E621E1F8-C36C-495A-93FC-0C247A3E6E5") + '\0', nullptr},
    };
    for (const auto& c : cases) {
        const auto parsed = Uuid::parse(c.text);
        if (c.canonical == nullptr) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->text(), c.canonical);
        EXPECT_EQ(Uuid::parse(parsed->text()), parsed);
    }
    const auto id = Uuid::parse("01234567-89AB-CDEF-0011-223344556677");
    ASSERT_TRUE(id.has_value());
    // Bytes follow the order of the text, with no swapping inside the groups: the eighth pair of
    // digits, EF, is bytes[7].
    EXPECT_EQ(id->bytes[0], 0x01);
    EXPECT_EQ(id->bytes[7], 0xEF);
    EXPECT_EQ(id->bytes[15], 0x77);
}

TEST(Uuid, RandomIsVersionFourAndDistinct) {
    std::unordered_set<Uuid> seen;
    for (int i = 0; i < 64; ++i) {
        const Uuid id = Uuid::random();
        const std::string text = id.text();
        // Index 14 follows 8 + 1 + 4 + 1 characters and holds the version digit. Index 19 opens
        // the fourth group; its top two bits are 10, which leaves 8, 9, A or B.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(Uuid::parse(text), id);
        EXPECT_TRUE(seen.insert(id).second) << "repeated " << text;
    }
}

TEST(Uuid, EqualityAndHashFollowTheBytes) {
    const Uuid a = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const Uuid b = *Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    const Uuid c = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5E");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Uuid>{}(a), std::hash<Uuid>{}(b));
    EXPECT_NE(a, c);
    // Unequal values may share a hash in general; this pair differs in the last byte alone, so the
    // check shows that this byte reaches the hash.
    EXPECT_NE(std::hash<Uuid>{}(a), std::hash<Uuid>{}(c));
}

}  // namespace
}  // namespace qel::uuid
