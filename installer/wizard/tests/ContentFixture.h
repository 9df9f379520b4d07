// Categories for the content-chooser tests and benchmarks, read from a
// collection description written here: each with a title, a size, a number
// of packages, and installed (current or older than offered) or not.
#pragma once

#include "gallery/install/GalleryCategory.h"
#include "platform/xml/XmlHelpers.h"

#include <string>
#include <vector>

namespace contenttest
{

// Describes one category of the generated collection; the Categories constructor reads each field
// once, in the order of the vector.
struct CategorySpec
{
    std::string title;
    bool installed = false;
    bool update = false; // installed in an older version
    // Written as the category's disksize attribute in decimal, for example 4096 becomes
    // disksize="4096".
    int diskSize = 0;
    // Number of file entries in the category; with 0 or less the loop adds none and the category
    // gets an empty files element.
    int files = 1;
};

class Categories
{
public:
    // Builds the whole collection as one XML text, then parses it. Category i gets the id "c<i>"
    // and version 2.0, and file f gets the id "c<i>/p<f>"; spec 1 with files = 2 yields c1/p0 and
    // c1/p1.
    explicit Categories(const std::vector<CategorySpec>& specs)
    {
        std::string body = "<gallery><categories>";
        CGalleryInstalledRecords records;
        for (size_t i = 0; i < specs.size(); ++i)
        {
            const CategorySpec& s = specs[i];
            const std::string id = "c" + std::to_string(i);
            body += "<category id=\"" + id + "\" version=\"2.0\" disksize=\"" + std::to_string(s.diskSize) +
                    "\"><title><t language=\"en\">" + s.title + "</t></title><files>";
            for (int f = 0; f < s.files; ++f)
            {
                const std::string fileId = id + "/p" + std::to_string(f);
                body += "<file id=\"" + fileId + "\" version=\"2.0\">" + fileId + ".zip</file>";
                if (s.installed)
                {
                    // The installed records are keyed by file id, and operator[] creates the
                    // entry, so only installed specs produce records.
                    CGalleryInstalledRecordInfo& info = records[CAtlString(fileId.c_str())];
                    // All files of one category share the same record path, /g/Uninstall/<id>.xml.
                    info.recordPath = CVeltraFilePath(CAtlString(("/g/Uninstall/" + id + ".xml").c_str()));
                    // A version below the offered 2.0 is what marks the category as having an
                    // update.
                    info.version = CAtlString(s.update ? L"1.0" : L"2.0");
                }
            }
            body += "</files></category>";
        }
        body += "</categories></gallery>";
        TiXmlDocument document;
        // m_ok is true only when parsing and reading both succeed. The categories and removals the
        // reader fills are kept even when it fails.
        m_ok = SUCCEEDED(ParseXmlText(document, body.c_str())) &&
               SUCCEEDED(ReadCollectionDescription(document, records, m_categories, m_removals));
    }
    // Releases every category that was read; Release takes the address of the pointer.
    ~Categories()
    {
        for (CGalleryCategory*& c : m_categories)
            CGalleryCategory::Release(&c);
    }
    // Copying is deleted so the categories are released exactly once.
    Categories(const Categories&) = delete;
    Categories& operator=(const Categories&) = delete;

    bool ok() const { return m_ok; }
    // The index given to operator[] must be below this count.
    size_t size() const { return m_categories.GetCount(); }
    CGalleryCategory* operator[](size_t i) const { return m_categories[i]; }

private:
    CAtlArray<CGalleryCategory*> m_categories;
    CAtlArray<CAtlString> m_removals;
    bool m_ok = false;
};

} // namespace contenttest
