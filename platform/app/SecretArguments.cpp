#include "platform/app/SecretArguments.h"

#include "platform/core/UniChar.h"
#include "platform/files/HeldFolder.h"
#include "platform/files/SystemPlaces.h"

#include <QFile>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

const char kSecretOption[] = "password";

// The argument as the programs' parsers read it: their UTF-8 decoding
// ends the text at the first byte that is not part of a well-formed
// sequence, so "-password" followed by such a byte and anything else is
// the option "password" to them, and must be to the mask too. The result
// is a prefix of the argument, so offsets into it hold for the argument.
std::string AsParsed(const char* argument)
{
    const size_t length = std::strlen(argument);
    const UTF8* const start = reinterpret_cast<const UTF8*>(argument);
    const UTF8* source = start;
    std::vector<UTF32> units(length + 1);
    UTF32* target = units.data();
    Utf8ToUtf32(&source, start + length, &target, units.data() + units.size(), StrictConversion);
    return std::string(argument, static_cast<size_t>(source - start));
}

// The option name after its prefix ("-", "--" or "\"), as the programs'
// parsers take it; null for an argument that is no option (a lone "-" is a
// value).
const char* OptionName(const char* argument)
{
    if (!argument || argument[0] == '\0')
        return nullptr;
    if (argument[0] == '\\')
        return argument + 1;
    if (argument[0] != '-' || argument[1] == '\0')
        return nullptr;
    return argument[1] == '-' ? argument + 2 : argument + 1;
}

// Where the secret value of an option lies, argument and following taken
// as parsed: the following argument (*next true, returns 0), or the text
// after the colon (its offset in argument); -1 when the argument is no
// secret option.
long SecretValueOf(const std::string& argument, const std::string* following, bool* next)
{
    *next = false;
    const char* name = OptionName(argument.c_str());
    if (!name)
        return -1;
    const size_t length = std::strlen(kSecretOption);
    if (std::strncmp(name, kSecretOption, length) != 0)
        return -1;
    if (name[length] == ':')
        return static_cast<long>(name + length + 1 - argument.c_str());
    if (name[length] != '\0' || !following || OptionName(following->c_str()))
        return -1;
    *next = true;
    return 0;
}

// The text of a captured argument as the parser read its bytes: the
// capture decoded each byte outside well-formed UTF-8 as U+FFFD, where the
// parser's text ended.
std::string AsParsed(const QString& argument)
{
    const qsizetype replaced = argument.indexOf(QChar(QChar::ReplacementCharacter));
    return (replaced < 0 ? argument : argument.left(replaced)).toStdString();
}

} // namespace

CPrivateArguments::CPrivateArguments(int argc, char** argv) : m_count(argc > 0 ? argc : 0)
{
    m_texts.reserve(static_cast<size_t>(m_count));
    for (int i = 0; i < m_count; ++i)
    {
        const char* text = argv[i] ? argv[i] : "";
        const size_t size = std::strlen(text) + 1;
        m_texts.emplace_back(new char[size]);
        std::memcpy(m_texts.back().get(), text, size);
        m_vector.push_back(m_texts.back().get());
    }
    m_vector.push_back(nullptr);
    MaskSecretArguments(argc, argv);
}

void MaskSecretArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (!argv[i])
            continue;
        const std::string argument = AsParsed(argv[i]);
        const bool hasNext = i + 1 < argc && argv[i + 1];
        const std::string following = hasNext ? AsParsed(argv[i + 1]) : std::string();
        bool next = false;
        const long value = SecretValueOf(argument, hasNext ? &following : nullptr, &next);
        if (value < 0)
            continue;
        // Every byte from the value's start to the end of the argument,
        // what the parser did not read included.
        char* writable = next ? argv[i + 1] : argv[i] + value;
        std::memset(writable, 'x', std::strlen(writable));
        if (next)
            ++i;
    }
}

QStringList WithoutSecretOptions(const QStringList& arguments, QString* secret)
{
    if (secret)
        secret->clear();
    QStringList kept;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const std::string argument = AsParsed(arguments[i]);
        const bool hasNext = i + 1 < arguments.size();
        const std::string following = hasNext ? AsParsed(arguments[i + 1]) : std::string();
        bool next = false;
        const long value = SecretValueOf(argument, hasNext ? &following : nullptr, &next);
        if (value < 0)
        {
            kept << arguments[i];
            continue;
        }
        if (secret)
            *secret = QString::fromStdString(next ? following : argument.substr(static_cast<size_t>(value)));
        if (next)
            ++i;
    }
    return kept;
}

namespace
{
const char kHandOverName[] = "secret";
constexpr off_t kMaxHandOverBytes = 4096;
} // namespace

CSecretHandOver::CSecretHandOver(const QString& secret)
{
    const std::string base = SystemUserTempFolder();
    if (base.empty())
        return;
    std::string made = base + "/handover-XXXXXX";
    if (!mkdtemp(made.data()))
        return;
    m_folder = QFile::decodeName(made.c_str());
    // The path handed on goes through no link, as the reader follows none.
    char* real = realpath(made.c_str(), nullptr);
    if (!real)
        return;
    const std::string folder = real;
    std::free(real);
    m_folder = QFile::decodeName(folder.c_str());
    const std::string file = folder + "/" + kHandOverName;
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray bytes = secret.toUtf8();
    const bool written = bytes.size() <= kMaxHandOverBytes &&
                         write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    if (close(fd) == 0 && written)
        m_path = QFile::decodeName(file.c_str());
    else
        unlink(file.c_str());
}

CSecretHandOver::~CSecretHandOver()
{
    if (m_folder.isEmpty())
        return;
    const QByteArray folder = QFile::encodeName(m_folder);
    unlink((folder + "/" + kHandOverName).constData());
    rmdir(folder.constData());
}

namespace
{
// The folder that holds the hand-over file at path, walked from the top
// folder one name at a time, each opened relative to the one before and
// never through a link; -1 for a path that is not absolute, whose last name
// is not the hand-over's, or that holds an empty, "." or ".." part (no
// spelling reaches a folder by any other way than its names).
int OpenHandOverFolder(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (!bytes.startsWith('/'))
        return -1;
    const QList<QByteArray> parts = bytes.mid(1).split('/');
    if (parts.size() < 2 || parts.last() != kHandOverName)
        return -1;
    for (const QByteArray& part : parts)
        if (part.isEmpty() || part == "." || part == "..")
            return -1;
    int folder = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (qsizetype i = 0; folder >= 0 && i + 1 < parts.size(); ++i)
    {
        // Passed through with search rights alone; the last one is read.
        const int access = i + 2 == parts.size() ? O_RDONLY : O_PATH;
        const int next = openat(folder, parts[i].constData(), access | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(folder);
        folder = next;
    }
    return folder;
}
} // namespace

bool TakeHandedOverSecret(const QString& path, QString& secret)
{
    secret.clear();
    const int folder = OpenHandOverFolder(path);
    if (folder < 0)
        return false;
    struct stat folderInfo
    {
    };
    bool taken = false;
    if (fstat(folder, &folderInfo) == 0 && S_ISDIR(folderInfo.st_mode) && (folderInfo.st_mode & 077) == 0 &&
        folderInfo.st_uid != 0 && (RunsWithRootRights() || folderInfo.st_uid == geteuid()))
    {
        const int fd =
            openat(folder, kHandOverName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat info
        {
        };
        if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
            info.st_uid == folderInfo.st_uid && info.st_size <= kMaxHandOverBytes)
        {
            QByteArray bytes(static_cast<int>(info.st_size), '\0');
            taken = read(fd, bytes.data(), static_cast<size_t>(bytes.size())) == bytes.size();
            if (taken)
                secret = QString::fromUtf8(bytes);
            bytes.fill('\0');
            unlinkat(folder, kHandOverName, 0);
        }
        if (fd >= 0)
            close(fd);
    }
    close(folder);
    return taken;
}
