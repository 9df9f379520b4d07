// Listing a folder: the names of its entries, "." and ".." left out, read
// whole before the caller acts on any of them (removing or adding entries
// while the folder is being read may skip some or show some twice).
#pragma once

#include <string>
#include <vector>

// The names in the folder at path (a link to a folder is followed); empty
// when it cannot be opened (*opened, when given, tells the two apart).
std::vector<std::string> ListFolder(const std::string& path, bool* opened = nullptr);

// The names in the folder open at folderFd (the descriptor stays the
// caller's and open; it is meant for the *at calls on the names); empty when
// it cannot be read.
std::vector<std::string> ListFolderAt(int folderFd);
