/*
 * Parses version texts into four numbers and compares them, and reads the local and remote update
 * descriptions into a reader's fields. SetString sends text through Read, which picks dotted or
 * packed reading by the presence of a dot and by length; every field passes through ReadField,
 * which may mark the version invalid. Comparisons use the numbers only when both sides are valid;
 * otherwise a valid version ranks above an invalid one, and two invalid ones compare by their
 * given text. ParseRemote falls back on the remote-file URL that ParseLocal stored, so the local
 * description is parsed first; the test-marker choice is a process-wide flag that each reader's
 * constructor sets.
 */
#include "platform/services/Version.h"

#include "platform/files/FilePath.h"
#include "platform/services/HttpTransfer.h"
#include "platform/xml/XmlHelpers.h"

#include <tinyxml.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// CVersionString

CVersionString::CVersionString(const CAtlString& text)
{
    SetString(text);
}

CVersionString::~CVersionString() = default;

void CVersionString::SetString(const CAtlString& text)
{
    // An exception from Read marks the version invalid but keeps whatever numbers it had already
    // stored.
    try
    {
        Read(text);
    }
    catch (const std::exception&)
    {
        m_bValid = false;
    }
    m_strGiven = text;
    // Formatted for invalid versions as well, from whatever the parts hold, which may still be
    // numbers from an earlier SetString, since Read does not reset them.
    m_strNormalized.Format(L"%i.%i.%i.%i", m_nPart1, m_nPart2, m_nPart3, m_nPart4);
}

void CVersionString::Read(const CAtlString& text)
{
    // A dot anywhere selects dotted reading, whatever the length.
    if (text.Find(L'.') >= 0)
    {
        ReadDotted(text);
        return;
    }
    const int length = text.GetLength();
    if (length == 7)
        ReadPacked(text, 2, 2, 2, 1);
    else if (length >= 8 && length <= 11)
        ReadPacked(text, 2, 3, 2, 2);
    else if (length >= 12)
        ReadPacked(text, 3, 4, 4, 3);
    else
        m_bValid = false; // too short to be a version; the numbers stay
}

void CVersionString::ReadDotted(const CAtlString& text)
{
    m_bValid = true;
    const int firstDot = text.Find(L'.');
    // A leading dot makes the first field empty, so the version is invalid.
    ReadField(text.Left(firstDot), m_nPart1);
    CAtlString rest = text.Mid(firstDot + 1);
    // A missing dot leaves the field empty and the rest whole for the next.
    auto nextField = [&rest]()
    {
        const int dot = rest.Find(L'.');
        if (dot < 0)
            return CAtlString();
        CAtlString field = rest.Left(dot);
        rest = rest.Mid(dot + 1);
        return field;
    };
    // "1.2" reads as 1.-1.-1.2 and is invalid: both middle fields are empty and the "2" is kept
    // for the last part.
    ReadField(nextField(), m_nPart2);
    ReadField(nextField(), m_nPart3);
    ReadField(rest, m_nPart4); // extra dots end up here; the scan stops at them
}

// Fields are read right to left because only the first part's width depends on the length:
// "00100200030004" splits as 001|002|0003|0004, giving 1.2.3.4.
void CVersionString::ReadPacked(const CAtlString& text, int width2, int width3, int width4, int maxWidth1)
{
    m_bValid = true;
    const int length = text.GetLength();
    const int width1 = length - width2 - width3 - width4;
    ReadField(text.Right(width4), m_nPart4);
    ReadField(text.Mid(length - width4 - width3, width3), m_nPart3);
    ReadField(text.Mid(width1, width2), m_nPart2);
    ReadField(text.Left(width1), m_nPart1);
    // An over-wide first part still stores its number; only validity changes.
    if (width1 > maxWidth1)
        m_bValid = false;
}

void CVersionString::ReadField(const CAtlString& field, int& number)
{
    if (field.IsEmpty())
    {
        // -1 marks the empty field, and it sorts below every part that was read.
        number = -1;
        m_bValid = false;
        return;
    }
    // Without its leading zeros "08" and "010" read as decimal, never octal.
    CAtlString digits = field;
    digits.TrimLeft(L'0');
    if (digits.IsEmpty())
        digits = L"0";
    // A field that does not begin with a number (after white space and a
    // sign) leaves the number as it was. Magnitudes beyond an int are clamped
    // to INT_MAX (INT_MIN below zero), so they still compare above (below)
    // every other number instead of wrapping around.
    const CAtlStringA utf8 = CAtlStringToUTF8(digits);
    const char* p = utf8.GetString();
    // The same characters isspace accepts in the C locale: space and \t to \r.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (*p < '0' || *p > '9')
        return;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min(value * 10 + (*p - '0'), (long long)INT_MAX + 1);
    number = negative ? int(-value) : int(std::min(value, (long long)INT_MAX));
}

bool CVersionString::operator<(const CVersionString& other) const
{
    if (m_bValid && other.m_bValid)
    {
        const int mine[4] = {m_nPart1, m_nPart2, m_nPart3, m_nPart4};
        const int theirs[4] = {other.m_nPart1, other.m_nPart2, other.m_nPart3, other.m_nPart4};
        for (int i = 0; i < 4; ++i)
        {
            if (mine[i] != theirs[i])
                return mine[i] < theirs[i];
        }
        return false;
    }
    if (m_bValid != other.m_bValid)
        return !m_bValid;
    return m_strGiven.Compare(other.m_strGiven) < 0;
}

bool CVersionString::operator==(const CVersionString& other) const
{
    if (m_bValid && other.m_bValid)
        return !(*this < other) && !(other < *this);
    if (m_bValid != other.m_bValid)
        return false;
    return m_strGiven.Compare(other.m_strGiven) == 0;
}

bool CVersionString::operator>(const CVersionString& other) const
{
    if (m_bValid && other.m_bValid)
        return other < *this;
    // A valid version is greater than an invalid one, matching operator<.
    if (m_bValid != other.m_bValid)
        return m_bValid;
    return m_strGiven.Compare(other.m_strGiven) > 0;
}

CAtlString CVersionString::GetString() const
{
    return m_bValid ? m_strNormalized : m_strGiven;
}

CVersionString& CVersionString::operator=(const CAtlString& text)
{
    SetString(text);
    return *this;
}

CVersionString& CVersionString::operator=(const CAtlStringA& text)
{
    SetString(UTF8ToCAtlString(text));
    return *this;
}

// ---------------------------------------------------------------------------
// CUpdateXmlReader

namespace
{

// One choice for the whole process: the reader constructed last decides.
std::atomic<bool> g_readTestProduct{false};

// The product element of an update description: the first direct child of
// the document's first element with the wanted name (or, failing that, with
// the fall-back name). All data sits in its attributes.
class UpdateXmlProduct
{
public:
    // Returns false when there is no root or neither name is a direct child of it; the document is
    // kept so the element stays usable.
    bool Parse(const CAtlStringA& text, const char* name, const char* fallback)
    {
        // Parse errors are ignored: a text without an element has no root.
        ParseXmlTextCondensed(m_document, text.GetString(), true);
        const TiXmlElement* root = m_document.FirstChildElement();
        if (!root)
            return false;
        m_element = root->FirstChildElement(name);
        if (!m_element && fallback)
            m_element = root->FirstChildElement(fallback);
        return m_element != nullptr;
    }

    // The attribute's UTF-8 text; empty when it is missing.
    CAtlStringA Attribute(const char* name) const
    {
        const char* value = m_element ? m_element->Attribute(name) : nullptr;
        return CAtlStringA(value ? value : "");
    }

private:
    TiXmlDocument m_document;
    // Points into m_document, so it is only usable while this object lives; callers copy the
    // attributes out before it goes away.
    const TiXmlElement* m_element = nullptr;
};

CAtlString WithTrailingSlash(CAtlString url)
{
    // An empty URL stays empty, so ParseLocal's emptiness check still catches a missing attribute.
    if (!url.IsEmpty() && url[url.GetLength() - 1] != L'/')
        url += L'/';
    return url;
}

} // namespace

CUpdateXmlReader::CUpdateXmlReader() : m_bLocalLoaded(false), m_bRemoteLoaded(false), m_bNoUpdates(false)
{
    // Every construction reads the marker again and overwrites the flag for all readers.
    g_readTestProduct = IsTestMarkerPresent();
}

CUpdateXmlReader::~CUpdateXmlReader() = default;

CAtlString CUpdateXmlReader::GetRemoteProductName()
{
    return g_readTestProduct ? CAtlString(L"TestProduct") : CAtlString(L"Product");
}

CAtlString CUpdateXmlReader::GetTestMarkerPath()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = (tmp && *tmp) ? tmp : "/tmp";
    // Trailing slashes are dropped but a lone "/" is kept: "/var/tmp/" gives
    // "/var/tmp/testmark.dat".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return UTF8ToCAtlString(CAtlStringA((folder + "/testmark.dat").c_str()));
}

bool CUpdateXmlReader::IsTestMarkerPresent()
{
    const CAtlStringA path = CAtlStringToUTF8(GetTestMarkerPath());
    struct stat info;
    // lstat does not follow links, so a link at the marker path fails S_ISREG and does not count.
    if (lstat(path.GetString(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return info.st_uid == 0 || info.st_uid == geteuid();
}

bool CUpdateXmlReader::Load()
{
    CAtlStringA text;
    // The read's result is not checked; ParseLocal decides whether the text holds a description.
    ReadFileToStringA(CVeltraFilePath(GetLocalPath()), text);
    return ParseLocal(text);
}

bool CUpdateXmlReader::LoadDownloaded()
{
    const CAtlString fetched = DownloadRemote();
    if (fetched.IsEmpty())
        return false;
    CVeltraFilePath file(fetched);
    // A fetched description beyond the bound is never read into memory.
    struct stat info;
    // Size and type are checked before reading, so an oversized file or a link is never loaded.
    const bool readable = lstat(file.GetStringA().GetString(), &info) == 0 && S_ISREG(info.st_mode) &&
                          info.st_size <= kMaximumFetchedXmlBytes;
    CAtlStringA text;
    if (readable)
        ReadFileToStringA(file, text);
    // Deleted in every case, whether or not it was read or parsed.
    file.Delete();
    return readable && ParseRemote(text);
}

bool CUpdateXmlReader::IsNewerVersionAvailable() const
{
    // An invalid installed version with a valid offered one counts as older, as operator< ranks
    // invalid below valid.
    return m_installedVersion < m_offeredVersion;
}

bool CUpdateXmlReader::ParseLocal(const CAtlStringA& text)
{
    try
    {
        UpdateXmlProduct product;
        if (!product.Parse(text, "Product", nullptr))
            return false;
        // A missing attribute gives an empty text, whose GetString is empty, so the check below
        // rejects it.
        m_installedVersion = product.Attribute("CurrentVersion");
        m_strRemoteFile = UTF8ToCAtlString(product.Attribute("RemoteVersionFile"));
        m_strRemoteFileUrl = WithTrailingSlash(UTF8ToCAtlString(product.Attribute("RemoteVersionFileURL")));
        // Only the exact lower-case "true" switches updates off.
        m_bNoUpdates = product.Attribute("NoUpdates") == CAtlStringA("true");
        // The fields are already overwritten when this fails; only m_bLocalLoaded is left
        // unchanged.
        if (m_installedVersion.GetString().IsEmpty() || m_strRemoteFileUrl.IsEmpty() ||
            m_strRemoteFile.IsEmpty())
            return false;
        m_bLocalLoaded = true;
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool CUpdateXmlReader::ParseRemote(const CAtlStringA& text)
{
    try
    {
        UpdateXmlProduct product;
        // Read once so the wanted and fall-back names agree even if another reader is constructed
        // meanwhile.
        const bool test = g_readTestProduct;
        if (!product.Parse(text, test ? "TestProduct" : "Product", test ? "Product" : nullptr))
            return false;
        m_offeredVersion = product.Attribute("UpdateVersion");
        m_strInstallFile = UTF8ToCAtlString(product.Attribute("UpdateInstallFile"));
        m_strInstallSize = UTF8ToCAtlString(product.Attribute("UpdateInstallSize"));
        m_strWebPage = UTF8ToCAtlString(product.Attribute("UpdateWebPage"));
        m_strArgument = UTF8ToCAtlString(product.Attribute("UpdateArgument"));
        m_strInstallSHA256 = UTF8ToCAtlString(product.Attribute("UpdateInstallSHA256"));
        m_strInstallUrl = UTF8ToCAtlString(product.Attribute("UpdateInstallURL"));
        // The fall-back is the URL ParseLocal stored, already ending in '/'; it is empty when no
        // local description was parsed.
        if (m_strInstallUrl.IsEmpty())
            m_strInstallUrl = m_strRemoteFileUrl;
        else
            m_strInstallUrl = WithTrailingSlash(m_strInstallUrl);
        // No attribute is required here; a product element without UpdateVersion still counts as
        // loaded.
        m_bRemoteLoaded = true;
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
