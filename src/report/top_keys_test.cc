#include "report/top_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace
{

// The texts of every test live in one pool; records no table holds any
// more are not taken back, which only costs memory.
TextPool pool;

void
add(TopKeys &keys, const std::string &key, int64_t count = 1)
{
    HeldText *held = pool.make(std::make_unique<const std::string>(key));
    keys.add(*held->text, std::hash<std::string_view>{}(key), count, 0, held);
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
    TopKeys keys(4, 0);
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
    TopKeys keys(16, 0);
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
    TopKeys keys(2, 0);
    add(keys, "/a", 5);
    add(keys, "/b");
    add(keys, "/c"); // takes /b's slot: 2, error 1
    add(keys, "/b"); // takes /c's slot: 3, error 2
    add(keys, "/b");
    add(keys, "/a");
    EXPECT_EQ(shown(keys, 2), "/a=6+0 /b=4+2 ");
}

} // namespace

TEST(TextPool, TakesBackTheRecordsNoTableHolds)
{
    TextPool texts;
    TopKeys first(1, 0);
    TopKeys second(1, 1);
    HeldText *a = texts.make(std::make_unique<const std::string>("/a"));
    HeldText *b = texts.make(std::make_unique<const std::string>("/b"));
    first.add("/a", 1, 1, 0, a);
    second.add("/a", 1, 1, 0, a);
    first.add("/b", 2, 1, 0, b); // /a leaves the first table, not the second
    std::vector<HeldText *> candidates = {a, b};
    std::vector<HeldText *> released = first.take_released();
    candidates.insert(candidates.end(), released.begin(), released.end());
    EXPECT_TRUE(texts.settle(candidates).empty());
    second.add("/b", 2, 1, 0, b); // and now from the second one too
    std::vector<std::unique_ptr<const std::string>> gone = texts.settle(second.take_released());
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(*gone[0], "/a");
    EXPECT_TRUE(second.take_released().empty());
}
