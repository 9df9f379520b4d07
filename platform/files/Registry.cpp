#include "platform/files/Registry.h"

#include "platform/files/InstallInformation.h"
#include "platform/files/SystemPlaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The default store's names, kept as QString (atomically shared) so that any
// thread may take a copy.
std::mutex g_defaultLock;
QString g_defaultOrganization;
QString g_defaultApplication;

// Settings files are opened one call at a time. Calls are short, and this
// keeps the file reads, the flushes and the C library's time-zone set-up
// that Qt does for file times off other threads' toes.
std::mutex g_storeLock;

// The settings files the running read session of this thread has parsed,
// by file name; null outside a session.
thread_local int t_sessionDepth = 0;
struct ReadSession
{
    std::map<QString, std::unique_ptr<QSettings>> files;
    std::map<QString, QStringList> chains; // by store names and scope
};
thread_local ReadSession* t_session = nullptr;

// The parsed settings file: the session's copy, made on first use, or the
// caller's own object outside a session. Called under g_storeLock.
QSettings& openToRead(const QString& file, std::unique_ptr<QSettings>& own)
{
    if (!t_session)
    {
        own = std::make_unique<QSettings>(file, QSettings::NativeFormat);
        return *own;
    }
    std::unique_ptr<QSettings>& kept = t_session->files[file];
    if (!kept)
        kept = std::make_unique<QSettings>(file, QSettings::NativeFormat);
    return *kept;
}

// A write or deletion: what the session parsed may be out of date.
void forgetSessionFiles()
{
    if (t_session)
    {
        t_session->files.clear();
        t_session->chains.clear();
    }
}

struct StoreNames
{
    QString organization;
    QString application;
};

StoreNames namesOf(const RegistryStore& store)
{
    StoreNames n{QString(store.organization), QString(store.application)};
    if (n.organization.isEmpty())
        n.organization = QString::fromWCharArray(kVeltraSettingsOrganization);
    return n;
}

QString folderText(const std::string& folder)
{
    return QString::fromStdString(folder);
}

QString applicationFile(const QString& folder, const StoreNames& n)
{
    return folder + QLatin1Char('/') + n.organization + QLatin1Char('/') + n.application +
           QLatin1String(".conf");
}

QString organizationFile(const QString& folder, const StoreNames& n)
{
    return folder + QLatin1Char('/') + n.organization + QLatin1String(".conf");
}

// The first file of a scope: the application file, or the organisation-wide
// file when the application name is empty.
QString primaryFile(const QString& folder, const StoreNames& n)
{
    return n.application.isEmpty() ? organizationFile(folder, n) : applicationFile(folder, n);
}

// Files a read looks in, in order.
QStringList readChain(const StoreNames& n, bool machine)
{
    const QString user = folderText(SystemUserConfigFolder());
    const QString system = folderText(SystemMachineConfigFolder());
    QStringList files;
    if (!machine)
    {
        if (!n.application.isEmpty())
            files << applicationFile(user, n);
        files << organizationFile(user, n);
    }
    if (!n.application.isEmpty())
        files << applicationFile(system, n);
    files << organizationFile(system, n);
    return files;
}

// Whether we could write the file: the file itself when it exists, else the
// nearest existing folder above it (where the missing folders would go).
bool canWrite(const QString& file)
{
    std::string path = file.toStdString();
    if (access(path.c_str(), F_OK) == 0)
        return eaccess(path.c_str(), W_OK) == 0;
    for (;;)
    {
        std::string::size_type slash = path.rfind('/');
        if (slash == std::string::npos)
            return eaccess(".", W_OK | X_OK) == 0;
        path.resize(slash);
        const std::string folder = path.empty() ? std::string("/") : path;
        if (access(folder.c_str(), F_OK) == 0)
            return eaccess(folder.c_str(), W_OK | X_OK) == 0;
        if (path.empty())
            return false;
    }
}

// The file writes and deletions of a root go to. Machine scope falls back to
// the user file when the machine file cannot be written; the test is made on
// every call.
QString writeFile(const StoreNames& n, RegistryRoot root)
{
    if (root == RegistryRootMachine)
    {
        QString machine = primaryFile(folderText(SystemMachineConfigFolder()), n);
        if (canWrite(machine))
            return machine;
    }
    return primaryFile(folderText(SystemUserConfigFolder()), n);
}

QString settingKey(const QString& group, const CAtlString& valueName)
{
    return group + QLatin1Char('/') + QString(valueName);
}

int statusOf(const QSettings& settings)
{
    switch (settings.status())
    {
    case QSettings::NoError:
        return RegistryStatusOK;
    case QSettings::AccessError:
        return RegistryStatusAccessDenied;
    case QSettings::FormatError:
        return RegistryStatusBadFormat;
    }
    return RegistryStatusAccessDenied;
}

// Whether a call on this root uses the machine files: root 0 does while its
// machine file can be written, and otherwise reads and writes the user store.
bool usesMachineScope(const StoreNames& n, RegistryRoot root)
{
    return root == RegistryRootMachine && canWrite(primaryFile(folderText(SystemMachineConfigFolder()), n));
}

// The files a read on this root looks in; kept by the read session, which
// takes the machine file's writability as it was at the first read.
QStringList readChainOf(const StoreNames& n, RegistryRoot root)
{
    if (!t_session)
        return readChain(n, usesMachineScope(n, root));
    const QString key = n.organization + QLatin1Char('\n') + n.application + QLatin1Char('\n') +
                        QLatin1Char(root == RegistryRootMachine ? '0' : '1');
    auto found = t_session->chains.find(key);
    if (found == t_session->chains.end())
        found = t_session->chains.emplace(key, readChain(n, usesMachineScope(n, root))).first;
    return found->second;
}

// A settings key as QSettings compares it: no empty components.
QString normalizedKey(const QString& key)
{
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

// A section or key name of the settings file as QSettings reads it: "\" for
// "/", "%XX" and "%UXXXX" for other characters.
QString unescapedIniKey(const QString& text)
{
    QString out;
    for (int i = 0; i < text.size();)
    {
        const QChar c = text[i];
        if (c == QLatin1Char('\\'))
        {
            out += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c == QLatin1Char('%') && i + 1 < text.size())
        {
            const bool wide = text[i + 1] == QLatin1Char('U');
            const int first = i + (wide ? 2 : 1);
            const int digits = wide ? 4 : 2;
            bool ok = false;
            const ushort code = first + digits <= text.size() ? text.mid(first, digits).toUShort(&ok, 16) : 0;
            if (ok)
            {
                out += QChar(code);
                i = first + digits;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// A value's text as QSettings reads it (quotes, escapes, a ";" comment,
// surrounding spaces), except that commas are kept: QSettings would split
// the value into a list there.
QString unescapedIniValue(const QString& text)
{
    static const char kEscapes[] = "a\ab\bf\fn\nr\rt\tv\v\"\"''??\\\\;;,,==";
    QString out;
    bool quoted = false;
    int keep = 0; // length of out that trailing-space trimming must not cut
    for (int i = 0; i < text.size(); ++i)
    {
        const QChar c = text[i];
        if (c == QLatin1Char('"'))
        {
            quoted = !quoted;
            keep = out.size();
            continue;
        }
        if (!quoted && c == QLatin1Char(';'))
            break;
        if (c == QLatin1Char('\\') && i + 1 < text.size())
        {
            const QChar e = text[++i];
            if (e == QLatin1Char('x'))
            {
                int j = i + 1;
                while (j < text.size() && j < i + 5 &&
                       isxdigit(text[j].unicode() < 128 ? text[j].unicode() : 'g'))
                    ++j;
                out += QChar(text.mid(i + 1, j - i - 1).toUShort(nullptr, 16));
                i = j - 1;
            }
            else
            {
                const char* hit =
                    e.unicode() != 0 && e.unicode() < 128 ? strchr(kEscapes, char(e.unicode())) : nullptr;
                out += hit && (hit - kEscapes) % 2 == 0 ? QChar(hit[1]) : e;
            }
            keep = out.size();
            continue;
        }
        out += c;
        if (quoted)
            keep = out.size();
    }
    int end = out.size();
    while (end > keep && (out[end - 1] == QLatin1Char(' ') || out[end - 1] == QLatin1Char('\t')))
        --end;
    out.truncate(end);
    return out;
}

// The value of the key in the settings file read whole (commas included),
// from the last line that sets it; null when no line does.
QString wholeIniValue(const QString& file, const QString& key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString wanted = normalizedKey(key);
    QString section;
    QString found;
    for (const QByteArray& bytes : f.readAll().split('\n'))
    {
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (line.startsWith(QLatin1Char('[')))
        {
            const int close = line.indexOf(QLatin1Char(']'));
            section = unescapedIniKey(line.mid(1, close < 0 ? -1 : close - 1).trimmed());
            if (section == QLatin1String("General"))
                section.clear();
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        const QString name = unescapedIniKey(line.left(equals).trimmed());
        if (normalizedKey(section + QLatin1Char('/') + name) == wanted)
        {
            found = unescapedIniValue(line.mid(equals + 1).trimmed());
            if (found.isNull())
                found = QLatin1String("");
        }
    }
    return found;
}

// The stored value of a key anywhere in the chain; an invalid variant when
// absent. A value written by another tool with a comma in it reads as its
// whole text, not as the list QSettings makes of it.
QVariant readValue(const StoreNames& n, RegistryRoot root, const QString& key)
{
    std::lock_guard<std::mutex> guard(g_storeLock);
    for (const QString& file : readChainOf(n, root))
    {
        std::unique_ptr<QSettings> own;
        QSettings& settings = openToRead(file, own);
        if (!settings.contains(key))
            continue;
        QVariant value = settings.value(key);
        if (value.typeId() == QMetaType::QStringList)
        {
            const QString whole = wholeIniValue(file, key);
            return whole.isNull() ? QVariant(value.toStringList().join(QLatin1Char(','))) : QVariant(whole);
        }
        return value;
    }
    return QVariant();
}

// Whether the store holds the value under the key already, as text (what
// the file keeps of it).
bool sameStoredValue(const QSettings& settings, const QString& key, const QVariant& value)
{
    if (!settings.contains(key))
        return false;
    const QVariant stored = settings.value(key);
    return stored.typeId() == QMetaType::QString && value.typeId() != QMetaType::QStringList &&
           value.canConvert<QString>() && stored.toString() == value.toString();
}

// The file's identity: a rewrite replaces the file (a new one renamed over
// it), which changes it.
std::pair<dev_t, ino_t> fileIdentity(const QString& file)
{
    struct stat info;
    if (stat(QFile::encodeName(file).constData(), &info) != 0)
        return {0, 0};
    return {info.st_dev, info.st_ino};
}

// The status of a write or removal on a file that held a line the reader
// cannot parse. QSettings stays at FormatError even after the rewrite that
// drops the line, and that status would hide a failed write too: the change
// counts when the file was replaced and the values read back as written.
int rewrittenStatus(const QSettings& settings, const QString& file, const std::pair<dev_t, ino_t>& before,
                    const std::vector<std::pair<QString, QVariant>>& wanted,
                    const QString& removed = QString())
{
    if (settings.status() != QSettings::FormatError || fileIdentity(file) == before)
        return statusOf(settings);
    const QSettings check(file, QSettings::NativeFormat);
    for (const auto& [key, value] : wanted)
        if (!check.contains(key) || check.value(key).toString() != value.toString())
            return statusOf(settings);
    if (!removed.isEmpty() && check.contains(removed))
        return statusOf(settings);
    return RegistryStatusOK;
}

int writeValues(const StoreNames& n, RegistryRoot root,
                const std::vector<std::pair<QString, QVariant>>& values)
{
    std::lock_guard<std::mutex> guard(g_storeLock);
    forgetSessionFiles();
    const QString file = writeFile(n, root);
    RegistryWriteLock lock{CAtlString(file)};
    const auto before = fileIdentity(file);
    QSettings settings(file, QSettings::NativeFormat);
    // A value that is there already is not written again (nor the file),
    // unless the file has a line to drop (known once it was read).
    std::vector<bool> same;
    for (const auto& [key, value] : values)
        same.push_back(sameStoredValue(settings, key, value));
    const bool rewrite = settings.status() == QSettings::FormatError;
    for (size_t i = 0; i < values.size(); ++i)
        if (rewrite || !same[i])
            settings.setValue(values[i].first, values[i].second);
    settings.sync();
    return rewrittenStatus(settings, file, before, values);
}

int writeValue(const StoreNames& n, RegistryRoot root, const QString& key, const QVariant& value)
{
    return writeValues(n, root, {{key, value}});
}

int writeValues(const StoreNames& n, RegistryRoot root, const QString& group,
                const std::vector<RegistryValue>& values)
{
    std::vector<std::pair<QString, QVariant>> wanted;
    for (const RegistryValue& value : values)
        wanted.emplace_back(settingKey(group, value.name), value.typed.isValid() ? value.typed
                                                           : value.isInteger     ? QVariant(value.integer)
                                                                             : QVariant(QString(value.text)));
    return writeValues(n, root, wanted);
}

int removeKey(const StoreNames& n, RegistryRoot root, const QString& key)
{
    std::lock_guard<std::mutex> guard(g_storeLock);
    forgetSessionFiles();
    const QString file = writeFile(n, root);
    RegistryWriteLock lock{CAtlString(file)};
    const auto before = fileIdentity(file);
    QSettings settings(file, QSettings::NativeFormat);
    settings.remove(key);
    settings.sync();
    return rewrittenStatus(settings, file, before, {}, key);
}

QString groupOf(const CAtlString& keyPath)
{
    return QString(RegistryKeyToSettingsPath(keyPath));
}

CAtlString readString(const StoreNames& n, RegistryRoot root, const CAtlString& keyPath,
                      const CAtlString& valueName, const CAtlString& defaultText, int& status)
{
    QVariant v = readValue(n, root, settingKey(groupOf(keyPath), valueName));
    status = v.isValid() ? RegistryStatusOK : RegistryStatusNotFound;
    return v.isValid() ? CAtlString(v.toString()) : defaultText;
}

int readInteger(const StoreNames& n, RegistryRoot root, const CAtlString& keyPath,
                const CAtlString& valueName, int defaultValue, int& status)
{
    QVariant v = readValue(n, root, settingKey(groupOf(keyPath), valueName));
    status = v.isValid() ? RegistryStatusOK : RegistryStatusNotFound;
    return v.isValid() ? v.toInt() : defaultValue;
}

void enumerate(const StoreNames& n, RegistryRoot root, const CAtlString& keyPath,
               CAtlArray<CAtlString>& names)
{
    const QString group = groupOf(keyPath);
    QStringList groups;
    QStringList keys;
    std::lock_guard<std::mutex> guard(g_storeLock);
    for (const QString& file : readChainOf(n, root))
    {
        std::unique_ptr<QSettings> own;
        QSettings& settings = openToRead(file, own);
        settings.beginGroup(group);
        groups += settings.childGroups();
        keys += settings.childKeys();
        settings.endGroup();
    }
    for (QStringList* list : {&groups, &keys})
    {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
        for (const QString& name : *list)
            names.Add(CAtlString(name));
    }
}
} // namespace

RegistryWriteLock::RegistryWriteLock(const CAtlString& settingsFile)
{
    const QString file(settingsFile);
    const QString folder = QFileInfo(file).absolutePath();
    // The folder is made here rather than by the save, so that the first
    // save of a store is locked too; when that fails the save reports it.
    if (!QDir().mkpath(folder))
        return;
    m_folder = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        return;
    int locked;
    do
        locked = flock(m_folder, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0)
    {
        close(m_folder);
        m_folder = -1;
        return;
    }
    // Every writer of this layer holds the folder now, and the settings
    // writer holds its lock file with a kernel lock from creating it to
    // removing it: a lock file nobody holds belongs to a writer that died.
    const QByteArray lockFile = QFile::encodeName(file + QLatin1String(".lock"));
    const int held = open(lockFile.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0)
        return;
    struct stat opened = {};
    struct stat named = {};
    if (flock(held, LOCK_EX | LOCK_NB) == 0 && fstat(held, &opened) == 0 &&
        lstat(lockFile.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino)
        unlink(lockFile.constData());
    close(held);
}

RegistryWriteLock::~RegistryWriteLock()
{
    if (m_folder >= 0)
        close(m_folder); // drops the kernel lock
}

RegistryReadSession::RegistryReadSession()
{
    if (t_sessionDepth++ == 0)
        t_session = new ReadSession();
}

RegistryReadSession::~RegistryReadSession()
{
    if (--t_sessionDepth == 0)
    {
        std::lock_guard<std::mutex> guard(g_storeLock);
        delete t_session;
        t_session = nullptr;
    }
}

void RegistrySetDefaultStore(const CAtlString& organization, const CAtlString& application)
{
    QString org(organization);
    QString app(application);
    std::lock_guard<std::mutex> guard(g_defaultLock);
    g_defaultOrganization = org;
    g_defaultApplication = app;
}

RegistryStore RegistryGetDefaultStore()
{
    QString org;
    QString app;
    {
        std::lock_guard<std::mutex> guard(g_defaultLock);
        org = g_defaultOrganization;
        app = g_defaultApplication;
    }
    return RegistryStore{CAtlString(org), CAtlString(app)};
}

CAtlString RegistryKeyToSettingsPath(const CAtlString& keyPath)
{
    QString path(keyPath);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    int start = 0;
    while (start < path.size() && path[start] == QLatin1Char('/'))
        ++start;
    int end = path.size();
    while (end > start && path[end - 1] == QLatin1Char('/'))
        --end;
    return CAtlString(path.mid(start, end - start));
}

CAtlString RegistryStoreFile(const RegistryStore& store, RegistryRoot root)
{
    return CAtlString(writeFile(namesOf(store), root));
}

// Calls on the default store.

CAtlString RegistryReadString(RegistryRoot root, const CAtlString& keyPath, const CAtlString& valueName,
                              const CAtlString& defaultText, int& status, const CAtlString& rootIdentifier)
{
    return RegistryReadString(RegistryGetDefaultStore(), root, keyPath, valueName, defaultText, status,
                              rootIdentifier);
}

int RegistryReadInteger(RegistryRoot root, const CAtlString& keyPath, const CAtlString& valueName,
                        int defaultValue, int& status, const CAtlString& rootIdentifier)
{
    return RegistryReadInteger(RegistryGetDefaultStore(), root, keyPath, valueName, defaultValue, status,
                               rootIdentifier);
}

int RegistryWriteString(RegistryRoot root, const CAtlString& keyPath, const CAtlString& valueName,
                        const CAtlString& text, const CAtlString& rootIdentifier)
{
    return RegistryWriteString(RegistryGetDefaultStore(), root, keyPath, valueName, text, rootIdentifier);
}

int RegistryWriteInteger(RegistryRoot root, const CAtlString& keyPath, const CAtlString& valueName, int value,
                         const CAtlString& rootIdentifier)
{
    return RegistryWriteInteger(RegistryGetDefaultStore(), root, keyPath, valueName, value, rootIdentifier);
}

int RegistryWriteValues(RegistryRoot root, const CAtlString& keyPath,
                        const std::vector<RegistryValue>& values, const CAtlString& rootIdentifier)
{
    return RegistryWriteValues(RegistryGetDefaultStore(), root, keyPath, values, rootIdentifier);
}

int RegistryDeleteKey(RegistryRoot root, const CAtlString& keyPath, const CAtlString& rootIdentifier)
{
    return RegistryDeleteKey(RegistryGetDefaultStore(), root, keyPath, rootIdentifier);
}

int RegistryDeleteValue(RegistryRoot root, const CAtlString& keyPath, const CAtlString& valueName,
                        const CAtlString& rootIdentifier)
{
    return RegistryDeleteValue(RegistryGetDefaultStore(), root, keyPath, valueName, rootIdentifier);
}

void RegistryEnumerate(RegistryRoot root, const CAtlString& keyPath, CAtlArray<CAtlString>& names,
                       const CAtlString& rootIdentifier)
{
    RegistryEnumerate(RegistryGetDefaultStore(), root, keyPath, names, rootIdentifier);
}

// Calls on a named store.

CAtlString RegistryReadString(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                              const CAtlString& valueName, const CAtlString& defaultText, int& status,
                              const CAtlString&)
{
    return readString(namesOf(store), root, keyPath, valueName, defaultText, status);
}

int RegistryReadInteger(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                        const CAtlString& valueName, int defaultValue, int& status, const CAtlString&)
{
    return readInteger(namesOf(store), root, keyPath, valueName, defaultValue, status);
}

int RegistryWriteString(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                        const CAtlString& valueName, const CAtlString& text, const CAtlString&)
{
    return writeValue(namesOf(store), root, settingKey(groupOf(keyPath), valueName), QVariant(QString(text)));
}

int RegistryWriteInteger(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                         const CAtlString& valueName, int value, const CAtlString&)
{
    return writeValue(namesOf(store), root, settingKey(groupOf(keyPath), valueName), QVariant(value));
}

int RegistryWriteValues(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                        const std::vector<RegistryValue>& values, const CAtlString&)
{
    return writeValues(namesOf(store), root, groupOf(keyPath), values);
}

int RegistryDeleteKey(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                      const CAtlString&)
{
    // An empty path would name the whole store.
    const QString group = groupOf(keyPath);
    if (normalizedKey(group).isEmpty())
        return RegistryStatusInvalidParameter;
    return removeKey(namesOf(store), root, group);
}

int RegistryDeleteValue(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                        const CAtlString& valueName, const CAtlString&)
{
    const QString key = settingKey(groupOf(keyPath), valueName);
    if (normalizedKey(key).isEmpty())
        return RegistryStatusInvalidParameter;
    return removeKey(namesOf(store), root, key);
}

void RegistryEnumerate(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                       CAtlArray<CAtlString>& names, const CAtlString&)
{
    enumerate(namesOf(store), root, keyPath, names);
}

QVariant RegistryReadTyped(const RegistryStore& store, RegistryRoot root, const CAtlString& keyPath,
                           const CAtlString& valueName, int& status, const CAtlString&)
{
    const QVariant v = readValue(namesOf(store), root, settingKey(groupOf(keyPath), valueName));
    status = v.isValid() ? RegistryStatusOK : RegistryStatusNotFound;
    return v;
}
