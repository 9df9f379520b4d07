// Test helper: a downloader that serves URLs from a table of texts into new
// temp files and records what was asked.
#pragma once

#include "platform/services/SelfUpdate.h"

#include <QString>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace updatetest
{

class TableDownloader : public IDownloader
{
public:
    CVeltraFilePath Download(const CAtlString& url, bool, int) override
    {
        const std::string key = QString(url).toStdString();
        requests.push_back(key);
        const auto found = files.find(key);
        if (found == files.end())
            return CVeltraFilePath();
        const CVeltraFilePath path = CVeltraFilePath::MakeTempFilePath(L".xml", L"PGRTemp");
        FILE* f = path.Open("wb");
        if (!f)
            return CVeltraFilePath();
        fwrite(found->second.data(), 1, found->second.size(), f);
        fclose(f);
        return path;
    }
    std::map<std::string, std::string> files;
    std::vector<std::string> requests;
};

} // namespace updatetest
