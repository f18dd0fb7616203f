/*
 * Checks that Uuid converts between 16 bytes and hyphenated text, accepts no other layout, and
 * generates distinct random values that can be ordered and hashed.
 */
#include "platform/core/uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

namespace tarnix::platform {
namespace {

TEST(Uuid, PrintsInBothCasesAndParsesEither) {
    const auto uuid = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(uuid);
    // Bytes follow the text order: the first two digits are byte 0 and the last two are byte 15.
    EXPECT_EQ(uuid->bytes[0], 0xE6);
    EXPECT_EQ(uuid->bytes[15], 0x5F);
    EXPECT_EQ(uuid->uppercaseString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(uuid->lowercaseString(), "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    EXPECT_EQ(Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), uuid);
}

TEST(Uuid, RejectsMalformedText) {
    // Parsing is strict: bare digits and braces are refused, though other tools accept them.
    const char* bad[] = {
        "",
        "E621E1F8C36C495A93FC0C247A3E6E5F",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5",    // short
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0",  // long
        "E621E1F8-C36C-495A-93FC_0C247A3E6E5F",   // wrong separator
        "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",   // not hex
        "{621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
    };
    for (const char* text : bad) EXPECT_FALSE(Uuid::parse(text)) << text;
}

TEST(Uuid, RandomIsVersionFourAndUnique) {
    std::set<Uuid> seen;
    std::unordered_set<Uuid> hashed;
    for (int i = 0; i < 1000; ++i) {
        const Uuid uuid = Uuid::random();
        const std::string text = uuid.uppercaseString();
        // Hyphens sit at 8, 13, 18 and 23, so index 14 is the version digit. Index 19 holds the
        // variant, whose top bits 10 allow 8, 9, A or B.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(Uuid::parse(text), uuid);
        seen.insert(uuid);
        hashed.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(hashed.size(), 1000u);
}

}  // namespace
}  // namespace tarnix::platform
