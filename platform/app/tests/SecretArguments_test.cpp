// Secrets on the command line: which argument forms have their value
// overwritten in the argument memory (and left out of what is handed on),
// and the private file that hands a secret to an elevated copy, against
// files and folders another user may have set up in its place.
#include "platform/app/SecretArguments.h"

#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

TEST(SecretArguments, TheValueIsOverwrittenAndTheCopyKeepsIt)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::vector<std::string> masked; // argv afterwards
        std::vector<std::string> handedOn;
        std::string secret;
    };
    const Case cases[] = {
        {{"-password", "s3cret", "-verbose"}, {"-password", "xxxxxx", "-verbose"}, {"-verbose"}, "s3cret"},
        {{"--password", "s3cret"}, {"--password", "xxxxxx"}, {}, "s3cret"},
        {{"\\password", "s3cret"}, {"\\password", "xxxxxx"}, {}, "s3cret"},
        {{"-password:s3:cret", "a"}, {"-password:xxxxxxx", "a"}, {"a"}, "s3:cret"},
        {{"-password", "-"}, {"-password", "x"}, {}, "-"},
        // No value: the parser reports it; nothing is secret.
        {{"-password", "-verbose"}, {"-password", "-verbose"}, {"-password", "-verbose"}, ""},
        {{"-password"}, {"-password"}, {"-password"}, ""},
        // Other options and free words are left alone.
        {{"-passwordfile", "/p", "password", "s"},
         {"-passwordfile", "/p", "password", "s"},
         {"-passwordfile", "/p", "password", "s"},
         ""},
        {{"-PASSWORD", "s"}, {"-PASSWORD", "s"}, {"-PASSWORD", "s"}, ""},
        {{"-username", "u", "-password", "a", "-password:b"},
         {"-username", "u", "-password", "x", "-password:x"},
         {"-username", "u"},
         "b"},
        // The parsers read an argument up to its first byte that is not
        // UTF-8: whatever follows the name there, it is the secret option,
        // and the value is masked to the end of its argument.
        {{"-password\xff", "s3cret"}, {"-password\xff", "xxxxxx"}, {}, "s3cret"},
        {{"--password\xc3(:x", "s3cret"}, {"--password\xc3(:x", "xxxxxx"}, {}, "s3cret"},
        {{"-password:s3\xff-cret"}, {"-password:xxxxxxxx"}, {}, "s3"},
        {{"-password", "\xffs3cret"}, {"-password", "xxxxxxx"}, {}, ""},
        // "-" and a stray byte: a lone "-" to the parser, so a value.
        {{"-password", "-\xffs3cret"}, {"-password", "xxxxxxxx"}, {}, "-"},
        // Before the name, a stray byte ends the option at its prefix.
        {{"-\xffpassword", "s"}, {"-\xffpassword", "s"}, {"-\xffpassword", "s"}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments.front() + " (" + std::to_string(c.arguments.size()) + " arguments)");
        std::vector<std::string> storage{"program"};
        storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& text : storage)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        const int argc = static_cast<int>(storage.size());

        CPrivateArguments copy(argc, argv.data());
        std::vector<std::string> masked, copied;
        QStringList list;
        for (int i = 1; i < argc; ++i)
        {
            masked.emplace_back(argv[static_cast<size_t>(i)]);
            copied.emplace_back(copy.Vector()[i]);
            // As the installer captures its arguments for handing on.
            list << QString::fromUtf8(c.arguments[static_cast<size_t>(i - 1)].c_str());
        }
        EXPECT_EQ(copy.Count(), argc);
        EXPECT_EQ(copy.Vector()[argc], nullptr);
        EXPECT_EQ(masked, c.masked);
        EXPECT_EQ(copied, c.arguments);

        QString secret;
        QStringList expected;
        for (const std::string& word : c.handedOn)
            expected << QString::fromUtf8(word.c_str());
        EXPECT_EQ(WithoutSecretOptions(list, &secret), expected);
        EXPECT_EQ(secret.toStdString(), c.secret);
    }
}

// The user whose run hands the secret over: this one, or, for a test that
// runs as root (the elevated side), an unprivileged one.
uid_t HandingUser()
{
    return geteuid() == 0 ? 64123 : geteuid();
}

// Gives the hand-over's folder and file to the handing user (or `owner`).
void GiveToHandingUser(const std::string& file, uid_t owner = HandingUser())
{
    if (geteuid() != 0)
        return;
    const std::string folder = file.substr(0, file.rfind('/'));
    EXPECT_EQ(lchown(file.c_str(), owner, owner), 0);
    EXPECT_EQ(chown(folder.c_str(), owner, owner), 0);
}

class SecretHandOverTest : public vxtest::SandboxTest
{
protected:
    // The sandbox's folder by a path without links, as the handing run
    // hands on.
    std::string Root() const
    {
        char* real = realpath(sandbox.root().c_str(), nullptr);
        const std::string root = real ? real : "";
        free(real);
        return root;
    }
    // A folder and a file as the handing user might leave them.
    std::string Make(const std::string& name, mode_t folderMode, const std::string& text)
    {
        const std::string folder = Root() + "/" + name;
        EXPECT_EQ(mkdir(folder.c_str(), folderMode), 0);
        EXPECT_EQ(chmod(folder.c_str(), folderMode), 0);
        std::ofstream(folder + "/secret") << text;
        EXPECT_EQ(chmod((folder + "/secret").c_str(), 0600), 0);
        GiveToHandingUser(folder + "/secret");
        return folder + "/secret";
    }
};

TEST_F(SecretHandOverTest, HandedOverOnceThenGone)
{
    std::string path;
    {
        CSecretHandOver handOver(QStringLiteral("p\u00e4ss word"));
        path = handOver.Path().toStdString();
        ASSERT_FALSE(path.empty());
        struct stat info
        {
        };
        ASSERT_EQ(stat(path.substr(0, path.rfind('/')).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        GiveToHandingUser(path);

        QString secret;
        EXPECT_TRUE(TakeHandedOverSecret(handOver.Path(), secret));
        EXPECT_EQ(secret, QStringLiteral("p\u00e4ss word"));
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "the file is removed once read";
        EXPECT_FALSE(TakeHandedOverSecret(handOver.Path(), secret));
        EXPECT_TRUE(secret.isEmpty());
    }
    EXPECT_NE(access(path.substr(0, path.rfind('/')).c_str(), F_OK), 0) << "the folder goes with the object";

    // Never taken (the elevated run did not start): both go.
    {
        CSecretHandOver handOver(QStringLiteral("unused"));
        path = handOver.Path().toStdString();
        ASSERT_FALSE(path.empty());
    }
    EXPECT_NE(access(path.substr(0, path.rfind('/')).c_str(), F_OK), 0);
}

TEST_F(SecretHandOverTest, OnlyAPrivateFileOfItsFolderOwnerIsTaken)
{
    const std::string other = Root() + "/root-only";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    std::ofstream(other + "/key") << "root-only text";

    // Replaces the hand-over file of a fresh folder by what `place` puts there.
    const auto replaced = [&](const char* name, const std::function<void(const std::string&)>& place)
    {
        const std::string path = Make(name, 0700, "");
        unlink(path.c_str());
        place(path);
        GiveToHandingUser(path);
        return path;
    };
    struct Case
    {
        const char* what;
        std::function<std::string()> make;
        bool taken;
    };
    const Case cases[] = {
        {"a private file in a private folder", [&] { return Make("good", 0700, "s"); }, true},
        {"a folder others may enter", [&] { return Make("open", 0755, "s"); }, false},
        {"a link to another file",
         [&]
         {
             return replaced("link", [&](const std::string& path)
                             { EXPECT_EQ(symlink((other + "/key").c_str(), path.c_str()), 0); });
         },
         false},
        {"a second name of another file",
         [&]
         {
             return replaced("hard", [&](const std::string& path)
                             { EXPECT_EQ(link((other + "/key").c_str(), path.c_str()), 0); });
         },
         false},
        {"a FIFO",
         [&] {
             return replaced("fifo",
                             [&](const std::string& path) { EXPECT_EQ(mkfifo(path.c_str(), 0600), 0); });
         },
         false},
        {"more than 4 KiB", [&] { return Make("big", 0700, std::string(5000, 's')); }, false},
        {"a file of another name",
         [&]
         {
             const std::string path = Make("name", 0700, "s");
             EXPECT_EQ(rename(path.c_str(), (path + "2").c_str()), 0);
             return path + "2";
         },
         false},
        {"a linked folder",
         [&]
         {
             Make("real", 0700, "s");
             EXPECT_EQ(symlink((Root() + "/real").c_str(), (Root() + "/linked").c_str()), 0);
             return Root() + "/linked/secret";
         },
         false},
        // However the path is written, no link on it is followed, and no
        // spelling but the names themselves reaches the folder.
        {"a linked folder, with \"/./\" after it", [&] { return Root() + "/linked/./secret"; }, false},
        {"a linked folder, with \"//\" after it", [&] { return Root() + "/linked//secret"; }, false},
        {"a link on the way to the folder",
         [&]
         {
             EXPECT_EQ(symlink(Root().c_str(), (Root() + "/up").c_str()), 0);
             return Root() + "/up/real/secret";
         },
         false},
        {"a link on the way, with \"/..\" after it", [&] { return Root() + "/up/../real/secret"; }, false},
        {"\"/./\" without a link", [&] { return Root() + "/real/./secret"; }, false},
        {"\"//\" without a link", [&] { return Root() + "//real/secret"; }, false},
        {"\"..\" without a link", [&] { return Root() + "/real/../real/secret"; }, false},
        {"a final \"/\"", [&] { return Root() + "/real/secret/"; }, false},
        {"a relative path",
         [&]
         {
             const std::string path = Root() + "/real/secret";
             return path.substr(1);
         },
         false},
        {"the real folder, by its names", [&] { return Root() + "/real/secret"; }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = c.make();
        QString secret;
        EXPECT_EQ(TakeHandedOverSecret(QString::fromStdString(path), secret), c.taken);
        EXPECT_EQ(secret.isEmpty(), !c.taken);
    }
    // Root's own files are never a hand-over: the handing run has no root rights.
    if (geteuid() == 0)
    {
        const std::string path = Make("root", 0700, "s");
        GiveToHandingUser(path, 0);
        QString secret;
        EXPECT_FALSE(TakeHandedOverSecret(QString::fromStdString(path), secret));
    }
    EXPECT_EQ(vxtest::readFile(other + "/key").value_or(""), "root-only text");
}

} // namespace
