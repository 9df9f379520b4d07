/*
 * Checks listTree and treePaths on a tree with a file, an empty file two levels deep, an empty
 * folder and a symlink to another TempDir. Keys are paths relative to the root in sorted order.
 * Values are the file contents, "<dir>" for folders and "-> target" for links, and nothing behind
 * the link is listed. A root that does not exist lists as empty.
 */
#include "testing/TreeListing.h"

#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vxtest;

TEST(TreeListing, NamesEveryEntryAndNeverFollowsLinks)
{
    TempDir outside("outside");
    outside.write("secret.txt", "not listed");
    TempDir dir;
    dir.write("b.txt", "bee");
    dir.write("a/deep/c.txt", "");
    ASSERT_TRUE(makeDirs(dir.file("empty")));
    ASSERT_EQ(symlink(outside.path().c_str(), dir.file("a/link").c_str()), 0);
    const std::map<std::string, std::string> expected = {
        {"a", "<dir>"},   {"a/deep", "<dir>"}, {"a/deep/c.txt", ""}, {"a/link", "-> " + outside.path()},
        {"b.txt", "bee"}, {"empty", "<dir>"},
    };
    EXPECT_EQ(listTree(dir.path()), expected);
    EXPECT_EQ(treePaths(dir.path()),
              (std::vector<std::string>{"a", "a/deep", "a/deep/c.txt", "a/link", "b.txt", "empty"}));
    // Stamps: the size and modification time of every entry.
    const auto before = listTree(dir.path(), TreeDetail::Stamp);
    EXPECT_EQ(before.size(), expected.size());
    // With Stamp each value starts with the size and '@'. "bee" gives "3@"; rewritten as "bees" it
    // gives "4@", so the change shows even if the modification time stays the same.
    EXPECT_EQ(before.at("b.txt").rfind("3@", 0), 0u) << before.at("b.txt");
    dir.write("b.txt", "bees");
    EXPECT_EQ(listTree(dir.path(), TreeDetail::Stamp).at("b.txt").rfind("4@", 0), 0u);
    EXPECT_TRUE(listTree(dir.file("missing")).empty());
}
