// The fan-out between an installation job and its observer: forwards every
// notification, remembers the last download notification so byte progress
// can be re-sent with a percentage, and carries the installer's proxy
// observer to every download. Used by one job on one thread at a time.
#pragma once

#include "gallery/install/GalleryInstallationObserver.h"
#include "gallery/install/ProxyObserver.h"
#include "platform/core/AtlString.h"

class CGalleryInstallationMetaObserver
{
public:
    CGalleryInstallationMetaObserver() = default;
    explicit CGalleryInstallationMetaObserver(IGalleryInstallationObserver* target) : m_target(target) {}
    virtual ~CGalleryInstallationMetaObserver() = default;
    CGalleryInstallationMetaObserver(const CGalleryInstallationMetaObserver&) = delete;
    CGalleryInstallationMetaObserver& operator=(const CGalleryInstallationMetaObserver&) = delete;

    // Re-sends the last download notification (with the kind of the last
    // notification of any kind) with done/total as percent, truncated and
    // not clamped; 0 when total is 0. Nothing without a target. Returns 0.
    virtual long OnDataProgress(unsigned done, unsigned total);

    void SetTarget(IGalleryInstallationObserver* target) { m_target = target; }
    IGalleryInstallationObserver* GetTarget() const { return m_target; }
    void SetProxyObserver(IProxyObserver* observer) { m_proxyObserver = observer; }
    IProxyObserver* GetProxyObserver() const { return m_proxyObserver; }

    // Records (download notifications in full, the kind of every one) and
    // forwards; nothing without a target.
    void OnProgress(eGalleryInstallationProgress kind, CGalleryCategory* category, const wchar_t* text,
                    int percent, int overall);

private:
    IProxyObserver* m_proxyObserver = nullptr;
    IGalleryInstallationObserver* m_target = nullptr;
    eGalleryInstallationProgress m_lastKind = eGIPNone;
    CGalleryCategory* m_lastCategory = nullptr;
    CAtlString m_lastText;
    int m_lastPercent = 0;
    int m_lastOverall = 0;
};
