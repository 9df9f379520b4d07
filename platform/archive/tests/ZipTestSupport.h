// Test support for the ZIP tests: fixtures made at test time by
// zipfixtures.py (Python's zipfile), and listings read back the same way.
#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ziptest
{

// One entry of a fixture; see zipfixtures.py for the keys.
struct Entry
{
    std::string name;
    std::string data;
    QJsonObject extra; // stored, dir, symlink, mode, size, csize, badcrc, repeat
};

inline QString FixtureScript()
{
    const char* src = getenv("VX_SOURCE_DIR");
    return QString::fromUtf8(src ? src : ".") + "/platform/archive/tests/zipfixtures.py";
}

inline QByteArray RunScript(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // The system interpreter starts faster than a wrapper found on PATH.
    const QString python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    p.start(python, QStringList{FixtureScript()} + args);
    // Waits for the script's end however loaded the machine is (a fixture of
    // GiBs of zeros takes seconds); a script that never ends is a fault the
    // test's own time-out ends.
    const bool finished = p.waitForFinished(-1);
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_TRUE(finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << p.readAllStandardError().toStdString();
    return out;
}

// Writes a ZIP archive with the given entries, in this order.
inline void MakeZip(const std::string& path, const std::vector<Entry>& entries)
{
    QJsonArray spec;
    for (const Entry& e : entries)
    {
        QJsonObject o = e.extra;
        o["name"] = QString::fromStdString(e.name);
        o["data"] = QString::fromStdString(e.data);
        spec.append(o);
    }
    RunScript({"make", QString::fromStdString(path),
               QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact))});
}

// Writes an archive of count empty entries "e0", "e1", ...
inline void MakeManyEntryZip(const std::string& path, unsigned count)
{
    RunScript({"many", QString::fromStdString(path), QString::number(count)});
}

// An entry of zeros that declares fewer bytes than it holds.
struct LyingZeros
{
    std::string name;
    long long holds;    // whole MiB, below 4 GiB
    long long declares; // stated in both headers
};

// Writes an archive of text entries and entries of zero bytes, each given
// by its size (whole MiB, below 4 GiB) and packed about a thousand to one:
// a few MB that unpack to GiBs; then the lying entries.
inline void MakeZerosZip(const std::string& path,
                         const std::vector<std::pair<std::string, std::string>>& texts,
                         const std::vector<std::pair<std::string, long long>>& zeros,
                         const std::vector<LyingZeros>& lying = {})
{
    QJsonArray spec;
    for (const auto& [name, data] : texts)
        spec.append(
            QJsonObject{{"name", QString::fromStdString(name)}, {"data", QString::fromStdString(data)}});
    for (const auto& [name, bytes] : zeros)
        spec.append(QJsonObject{{"name", QString::fromStdString(name)}, {"zeros", double(bytes)}});
    for (const LyingZeros& e : lying)
        spec.append(QJsonObject{{"name", QString::fromStdString(e.name)},
                                {"zeros", double(e.holds)},
                                {"declare", double(e.declares)}});
    RunScript({"zeros", QString::fromStdString(path),
               QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact))});
}

struct Listed
{
    std::string name;
    long long size;
    int method; // 0 stored, 8 deflated
    bool dir;
};

// Reads an archive back with Python's zipfile; `bad` is the first entry whose
// CRC does not match (empty when all are sound).
inline std::vector<Listed> ListZip(const std::string& path, std::string* bad = nullptr)
{
    const QJsonObject doc =
        QJsonDocument::fromJson(RunScript({"list", QString::fromStdString(path)})).object();
    std::vector<Listed> result;
    for (const QJsonValue& v : doc["entries"].toArray())
    {
        const QJsonObject o = v.toObject();
        result.push_back({o["name"].toString().toStdString(), static_cast<long long>(o["size"].toDouble()),
                          o["method"].toInt(), o["dir"].toBool()});
    }
    if (bad)
        *bad = doc["bad"].isString() ? doc["bad"].toString().toStdString() : std::string();
    return result;
}

inline std::vector<std::string> Names(const std::vector<Listed>& listed)
{
    std::vector<std::string> names;
    for (const Listed& l : listed)
        names.push_back(l.name);
    return names;
}

inline QJsonObject Flags(std::initializer_list<std::pair<QString, QJsonValue>> kv)
{
    QJsonObject o;
    for (const auto& [k, v] : kv)
        o[k] = v;
    return o;
}

inline bool IsSymlink(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

inline bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

} // namespace ziptest
