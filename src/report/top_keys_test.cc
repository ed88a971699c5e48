#include "report/top_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace {

void
add(TopKeys &keys, const std::string &key, int64_t count = 1)
{
    auto source = std::make_unique<const std::string>(key);
    std::string_view text = *source;
    HeldText *held = nullptr;
    keys.add(text, std::hash<std::string_view>{}(key), count, 0, held, source);
    // A text the table did not take is no one's: it goes with its source.
}

std::string
shown(const TopKeys &keys, size_t limit)
{
    std::string out;
    for (const TopKeys::Row &r : keys.top(limit))
        out += std::string(r.key) + "=" + std::to_string(r.count) + "+" + std::to_string(r.error) + " ";
    return out;
}

TEST(TopKeys, IsExactAndRanksTiesByFirstAppearanceWhileTheKeysFit)
{
    TextPool pool;
    TopKeys keys(4, pool);
    for (const char *k : {"/c", "/a", "/b", "/a", "/d", "/b", "/d"})
        add(keys, k);
    add(keys, "/c", 0);
    EXPECT_TRUE(keys.exact());
    EXPECT_EQ(shown(keys, 3), "/a=2+0 /b=2+0 /d=2+0 ");
    EXPECT_EQ(shown(keys, 10), "/a=2+0 /b=2+0 /d=2+0 /c=1+0 ");
}

TEST(TopKeys, KeepsTheHeavyKeysOfAStreamOfDistinctOnesWithBoundedCounts)
{
    // Two heavy paths among 20,000 that turn up once each, in 16 slots: each
    // makes up more than a 16th of the stream, so both must be held.
    TextPool pool;
    TopKeys keys(16, pool);
    std::map<std::string, int64_t> truth;
    std::mt19937 random(7);
    for (int i = 0; i < 20000; i++) {
        std::string key = "/once/" + std::to_string(i);
        if (random() % 4 == 0)
            key = "/heavy";
        else if (random() % 8 == 0)
            key = "/second";
        add(keys, key, 1 + i % 2);
        truth[key] += 1 + i % 2;
    }
    EXPECT_FALSE(keys.exact());
    std::vector<TopKeys::Row> top = keys.top(100);
    ASSERT_EQ(top.size(), 16u);
    EXPECT_EQ(top[0].key, "/heavy");
    bool second = false;
    for (const TopKeys::Row &r : top) {
        int64_t real = truth[std::string(r.key)];
        EXPECT_GE(r.count, real) << r.key;
        EXPECT_LE(r.count - r.error, real) << r.key;
        second = second || r.key == "/second";
    }
    EXPECT_TRUE(second);
}

TEST(TopKeys, AKeyThatLeftAndCameBackIsFoundAgain)
{
    TextPool pool;
    TopKeys keys(2, pool);
    add(keys, "/a", 5);
    add(keys, "/b");
    add(keys, "/c");  // takes /b's slot: 2, error 1
    add(keys, "/b");  // takes /c's slot: 3, error 2
    add(keys, "/b");
    add(keys, "/a");
    EXPECT_EQ(shown(keys, 2), "/a=6+0 /b=4+2 ");
}

}  // namespace
