// Version numbers of four parts read from dotted or packed texts, and the
// reader of the two update descriptions of a self-updating tool.
#pragma once

#include "platform/core/AtlString.h"

// A version of four numbers, compared number by number. It keeps the text it
// was given; GetString gives the normalised "%i.%i.%i.%i" text of a valid
// version and the given text of an invalid one. A number too large for an
// int reads as INT_MAX (a negative one as INT_MIN): it never wraps around.
class CVersionString
{
public:
    explicit CVersionString(const CAtlString& text = CAtlString());
    virtual ~CVersionString();
    CVersionString(const CVersionString&) = default;
    CVersionString& operator=(const CVersionString&) = default;

    virtual bool operator<(const CVersionString& other) const;
    virtual bool operator==(const CVersionString& other) const;
    virtual bool operator>(const CVersionString& other) const;
    virtual CAtlString GetString() const;
    virtual CVersionString& operator=(const CAtlString& text);
    // The narrow text is decoded as UTF-8.
    virtual CVersionString& operator=(const CAtlStringA& text);

    // Reads the text as a version (dotted "1.2.3.4", or packed digits of
    // 7, 8 to 9, or 12 to 14 characters).
    void SetString(const CAtlString& text);
    bool IsValid() const { return m_bValid; }

    int m_nPart1 = 0;
    int m_nPart2 = 0;
    int m_nPart3 = 0;
    int m_nPart4 = 0;
    CAtlString m_strNormalized;
    CAtlString m_strGiven;
    bool m_bValid = false;

private:
    void Read(const CAtlString& text);
    void ReadDotted(const CAtlString& text);
    void ReadPacked(const CAtlString& text, int width2, int width3, int width4, int maxWidth1);
    void ReadField(const CAtlString& field, int& number);
};

// Reads the local update description (installed beside the program) and the
// remote one (fetched from where the local one says). Derived classes say
// where the local description is and how the remote one is fetched.
//
// Local description, first "Product" child of the root element:
//   CurrentVersion, RemoteVersionFile, RemoteVersionFileURL (all required),
//   NoUpdates ("true" switches updates off).
// Remote description, first "Product" child (or "TestProduct" while the test
// marker is present): UpdateVersion, UpdateInstallFile, UpdateInstallURL,
//   UpdateInstallSize, UpdateWebPage, UpdateArgument and UpdateInstallSHA256
//   (hex SHA-256 digest of the installer; an installer is only started when
//   it matches).
class CUpdateXmlReader
{
public:
    CUpdateXmlReader();
    virtual ~CUpdateXmlReader();

    virtual bool ParseLocal(const CAtlStringA& text);
    virtual bool ParseRemote(const CAtlStringA& text);
    virtual CAtlString GetLocalPath() const = 0;
    // The local path of the fetched remote description; empty when nothing
    // was fetched.
    virtual CAtlString DownloadRemote() = 0;

    // Reads and parses the local description.
    bool Load();
    // Fetches, reads, deletes and parses the remote description.
    bool LoadDownloaded();
    // The installed version is older than the one offered.
    bool IsNewerVersionAvailable() const;

    // The product element name remote descriptions are read from:
    // "TestProduct" while the test marker was present at the last
    // construction of a reader, else "Product".
    static CAtlString GetRemoteProductName();
    // The test marker file: "testmark.dat" in $TMPDIR, else in "/tmp".
    static CAtlString GetTestMarkerPath();
    // The marker counts only as a regular file (not a link) owned by root or
    // by the effective user: anybody can create files in a shared temp folder.
    static bool IsTestMarkerPresent();

    bool m_bLocalLoaded;
    bool m_bRemoteLoaded;
    CVersionString m_installedVersion;
    CAtlString m_strRemoteFileUrl;
    CAtlString m_strRemoteFile;
    bool m_bNoUpdates;
    CVersionString m_offeredVersion;
    CAtlString m_strInstallFile;
    CAtlString m_strInstallUrl;
    CAtlString m_strInstallSize;
    CAtlString m_strWebPage;
    CAtlString m_strArgument;
    CAtlString m_strInstallSHA256;
};
