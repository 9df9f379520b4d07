// The one listing of a folder tree for tests: what a test compares before
// and after an operation, or the paths it expects to find.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vxtest
{

// What listTree tells about each entry.
enum class TreeDetail
{
    Content, // a file's bytes ("<unreadable>" when it cannot be read)
    Stamp,   // "size@seconds.nanoseconds" of the entry itself (folders too)
};

// Every entry below root, links never followed, keyed by its path relative
// to root ("a", "a/b.txt"). With TreeDetail::Content a folder is "<dir>", a
// link "-> target" and a file its bytes; with TreeDetail::Stamp every entry
// is its stamp. Empty when root is no folder.
std::map<std::string, std::string> listTree(const std::string& root, TreeDetail detail = TreeDetail::Content);
// The keys of listTree, sorted.
std::vector<std::string> treePaths(const std::string& root);

} // namespace vxtest
