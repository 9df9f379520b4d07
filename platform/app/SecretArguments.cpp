#include "platform/app/SecretArguments.h"

#include "platform/files/SystemPlaces.h"

#include <QFile>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const char kSecretOption[] = "password";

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

// Where the secret value of the option at argv[index] lies: the next
// argument (*next true) or the text after the colon (returned); null when the
// argument is no secret option.
const char* SecretValueOf(const char* argument, const char* following, bool* next)
{
    *next = false;
    const char* name = OptionName(argument);
    if (!name)
        return nullptr;
    const size_t length = std::strlen(kSecretOption);
    if (std::strncmp(name, kSecretOption, length) != 0)
        return nullptr;
    if (name[length] == ':')
        return name + length + 1;
    if (name[length] != '\0' || !following || OptionName(following))
        return nullptr;
    *next = true;
    return following;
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
        bool next = false;
        const char* value = SecretValueOf(argv[i], i + 1 < argc ? argv[i + 1] : nullptr, &next);
        if (!value)
            continue;
        char* writable = next ? argv[i + 1] : argv[i] + (value - argv[i]);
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
        const std::string argument = arguments[i].toStdString();
        const std::string following =
            i + 1 < arguments.size() ? arguments[i + 1].toStdString() : std::string();
        bool next = false;
        const char* value =
            SecretValueOf(argument.c_str(), i + 1 < arguments.size() ? following.c_str() : nullptr, &next);
        if (!value)
        {
            kept << arguments[i];
            continue;
        }
        if (secret)
            *secret = QString::fromStdString(value);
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
    std::string folder = base + "/handover-XXXXXX";
    if (!mkdtemp(folder.data()))
        return;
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

bool TakeHandedOverSecret(const QString& path, QString& secret)
{
    secret.clear();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0 || path.mid(slash + 1) != QLatin1String(kHandOverName))
        return false;
    const int folder = open(QFile::encodeName(path.left(slash)).constData(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    struct stat folderInfo
    {
    };
    bool taken = false;
    if (fstat(folder, &folderInfo) == 0 && (folderInfo.st_mode & 077) == 0 && folderInfo.st_uid != 0 &&
        (geteuid() == 0 || folderInfo.st_uid == geteuid()))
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
