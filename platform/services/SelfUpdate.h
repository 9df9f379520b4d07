// Self-update of a tool: read the tool's local update description, fetch the
// remote one it names, compare versions, fetch the offered installer and,
// only once it is verified, start it and leave the event loop.
//
// A downloaded program is never started unverified: the installer must have
// been fetched over https (the downloader verifies certificate and host
// name), its description too, and the remote description must carry the
// installer's SHA-256 digest (UpdateInstallSHA256), which the fetched file
// must match. Otherwise the user is pointed at the update's web page. A
// remote description or installer whose URL is not https is not fetched at
// all: with a plain-http description there is no update to offer.
#pragma once

#include "platform/files/FilePath.h"
#include "platform/services/Version.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ProxyHandlerBase;

// The fetch interface the owner of a self-update hands over. The owner keeps
// one downloader and shares it.
class IDownloader
{
public:
    virtual ~IDownloader();
    // Gives the downloader the proxy handler; the base does nothing.
    virtual void SetProxyHandler(std::shared_ptr<ProxyHandlerBase> handler);
    // Fetches the URL into a new local file that then belongs to the caller;
    // returns its path, or the empty path when the fetch failed. The flag and
    // number are passed as true and 0 by the self-update.
    virtual CVeltraFilePath Download(const CAtlString& url, bool flag = true, int number = 0) = 0;
    // Download for a file that is read whole (a description, a catalogue):
    // the empty path, nothing kept, when its body is or is announced to be
    // larger than maximumBytes. The base downloads and then refuses a file
    // that came back larger; downloaders that can stop the transfer at the
    // bound do so.
    virtual CVeltraFilePath DownloadAtMost(const CAtlString& url, int64_t maximumBytes);
};

class CSelfUpdate : public CUpdateXmlReader
{
public:
    // The local description is <application folder>/../share/<fileName>.
    explicit CSelfUpdate(const CAtlString& fileName);
    ~CSelfUpdate() override;

    CAtlString GetLocalPath() const override;
    // Fetches the remote description; nothing (empty) unless its URL is https.
    CAtlString DownloadRemote() override;

    // Fetches the installer (install folder URL + install file name); true
    // when a file came back. Nothing is fetched unless the URL is https.
    bool DownloadUpdate();

    // Both descriptions' and the installer's URLs use https and the remote
    // description carries a well-formed SHA-256 digest: a fetched installer
    // can be verified.
    bool CanVerifyUpdate() const;
    // The fetched installer matches the digest of the remote description.
    bool VerifyDownloadedUpdate() const;
    // Verifies the fetched installer, makes it executable (0700, owner only)
    // and starts it detached with exactly one argument, m_strArgument. False
    // when it is not verified (the file is then deleted) or did not start.
    // The starter is QProcess::startDetached unless one is given.
    bool StartDownloadedUpdate(
        const std::function<bool(const QString& program, const QStringList& arguments)>& start = nullptr);

    // <applicationDir without its last component>/share/<fileName>; the bare
    // file name when the folder has no "/" to cut at.
    static CAtlString MakeLocalPath(const CAtlString& applicationDir, const CAtlString& fileName);

    bool m_bDownloaded;
    CAtlString m_strDownloadedFile;
    CAtlString m_strLocalPath;
    std::shared_ptr<IDownloader> m_pDownloader;

private:
    CAtlString Fetch(const CAtlString& url);
};

// What the owner shows the user during the self-update (its own wording and
// caption). Empty functions are treated as "Cancel" / nothing to show.
struct SelfUpdateUi
{
    // The question whether to update; only true (OK) goes on.
    std::function<bool()> askToUpdate;
    // The warning after the installer could not be fetched or started.
    std::function<void()> warnDownloadFailed;
    // The update cannot be verified: tell the user and offer the web page
    // (empty when the description names none).
    std::function<void(const CAtlString& webPage)> offerWebPage;
    // Starts the verified installer; the default starts it detached.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
};

enum class SelfUpdateResult
{
    NoUpdate,       // nothing to do (or no description): the tool goes on
    Declined,       // the user did not choose OK
    DownloadFailed, // the installer was not fetched; the user was warned
    NotVerified,    // not started; the web page was offered
    StartFailed,    // verified but it did not start; the user was warned
    Started,        // the installer runs; the event loop is told to end with 0
};

// The protocol both self-updating tools follow. On Started the application
// has been asked to leave its event loop with exit code 0.
SelfUpdateResult RunSelfUpdate(CSelfUpdate& update, const SelfUpdateUi& ui);

// Opens an http or https web page in the desktop's browser; any other scheme
// (a description could name a local file or program) is refused.
bool OpenUpdateWebPage(const CAtlString& url);
