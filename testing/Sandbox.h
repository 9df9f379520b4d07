// Sandboxed folders and environment for tests.
//
// No test may read or write the real home folder, /etc or /usr/local: the
// suite's tests run as root in CI. A Sandbox points HOME, XDG_CONFIG_HOME,
// XDG_CONFIG_DIRS, TMPDIR and VELTRA_PREFIX (the stand-in for /usr/local) at
// fresh folders below one private temp folder, sets QT_QPA_PLATFORM=offscreen,
// and puts everything back when it goes out of scope.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace vxtest
{

// A private (0700) temp folder made with mkdtemp, removed with everything in
// it (links are removed, never followed) when the object is destroyed.
class TempDir
{
public:
    explicit TempDir(const std::string& prefix = "vxtest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + rel
    std::string file(const std::string& rel) const;
    // Writes a file below the folder, creating parent folders; returns its path.
    std::string write(const std::string& rel, const std::string& content) const;

private:
    std::string m_path;
};

// Reads a whole file; empty optional when it cannot be opened.
std::optional<std::string> readFile(const std::string& path);
// Creates a folder and its parents (0755); true on success or when it exists.
bool makeDirs(const std::string& path);
// Removes a tree without following links; true when nothing is left.
bool removeTree(const std::string& path);

class Sandbox
{
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& root() const { return m_dir.path(); }
    std::string home() const { return root() + "/home"; }
    std::string configHome() const { return root() + "/home/.config"; }
    std::string configDirs() const { return root() + "/etc/xdg"; }
    std::string tmp() const { return root() + "/tmp"; }
    std::string prefix() const { return root() + "/usr/local"; }

    // Sets one more variable for the sandbox's lifetime.
    void setEnv(const std::string& name, const std::string& value);
    void unsetEnv(const std::string& name);

private:
    void remember(const std::string& name);

    TempDir m_dir;
    std::map<std::string, std::optional<std::string>> m_saved;
};

// A test fixture that runs each test in a sandbox of its own.
class SandboxTest : public ::testing::Test
{
protected:
    Sandbox sandbox;
};

} // namespace vxtest
