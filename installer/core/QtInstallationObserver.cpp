/*
 * Turns each progress callback from the installation job into a ProgressSignal emission, throttled
 * per kind of notification. Now supplies millisecond timestamps, from the injected clock or else
 * from a timer started on first use. OnProgress compares them with the time of the last emission
 * and the last kind. A notification of the same kind arriving too soon is kept in m_held instead
 * of being sent. The held notification is emitted just before the next notification whose kind
 * differs.
 */
#include "installer/core/QtInstallationObserver.h"

#include "gallery/install/GalleryCategory.h"

#include <mutex>

namespace quorvane
{

QtInstallationObserver::QtInstallationObserver(QObject* parent, Clock clock)
    : QObject(parent), m_clock(std::move(clock))
{
    // Registration runs once per process however many observers are built, so queued connections
    // can copy both argument types.
    static std::once_flag registered;
    std::call_once(registered,
                   []()
                   {
                       qRegisterMetaType<eGalleryInstallationProgress>("eGalleryInstallationProgress");
                       qRegisterMetaType<CAtlString>("CAtlString");
                   });
}

int64_t QtInstallationObserver::Now()
{
    if (m_clock)
        return m_clock();
    // Started lazily, so the first timestamp is about 0 and later ones count from the first
    // notification.
    if (!m_timer.isValid())
        m_timer.start();
    return m_timer.elapsed();
}

void QtInstallationObserver::OnProgress(eGalleryInstallationProgress kind, CGalleryCategory* category,
                                        const wchar_t* text, int itemPercent, int totalPercent)
{
    const int64_t now = Now();
    if (!m_started)
    {
        m_started = true;
        m_lastSent = now;
    }
    CAtlString itemText;
    if (text)
        itemText = text;
    CAtlString title;
    if (category)
    {
        if (const wchar_t* categoryTitle = category->GetTitle(nullptr))
            title = categoryTitle;
    }
    // With a notification of kind A sent at 1000 ms, another A at 1200 is held; an A at 1600
    // passes and discards what was held.
    if (now - m_lastSent < kThrottleMs && kind == m_lastKind)
    {
        if (kind != eGIPNone)
            m_held = Held{true, kind, title, itemText, itemPercent, totalPercent};
        return;
    }
    // Only a held notification of another kind is flushed first; one of the same kind is
    // superseded by the newer one sent below.
    if (m_held.held && m_held.kind != kind)
        emit ProgressSignal(m_held.kind, m_held.title, m_held.text, m_held.itemPercent, m_held.totalPercent);
    m_held = Held();
    m_lastSent = now;
    m_lastKind = kind;
    emit ProgressSignal(kind, title, itemText, itemPercent, totalPercent);
}

} // namespace quorvane
