// The bridge from an installation job's progress (reported on the job's
// thread) to the GUI thread: every notification that passes becomes the
// signal ProgressSignal, which the progress dialogs receive through a queued
// connection. At most one notification of a kind passes per 500 ms (a change
// of kind always passes). The newest one held back is not lost: it is sent
// just before the next notification of another kind, so a step's last state
// shows before the end state. A held-back notification of no kind (0) stays
// dropped. The clock can be injected (milliseconds, monotonic).
#pragma once

#include "gallery/install/GalleryInstallationObserver.h"
#include "platform/core/AtlString.h"

#include <QElapsedTimer>
#include <QMetaType>
#include <QObject>

#include <cstdint>
#include <functional>

namespace quorvane
{

class QtInstallationObserver : public QObject, public IGalleryInstallationObserver
{
    Q_OBJECT

public:
    static constexpr int64_t kThrottleMs = 500;
    using Clock = std::function<int64_t()>;

    explicit QtInstallationObserver(QObject* parent = nullptr, Clock clock = Clock());
    ~QtInstallationObserver() override = default;

    void OnProgress(eGalleryInstallationProgress kind, CGalleryCategory* category, const wchar_t* text,
                    int itemPercent, int totalPercent) override;

signals:
    void ProgressSignal(eGalleryInstallationProgress kind, CAtlString title, CAtlString text, int itemPercent,
                        int totalPercent);

private:
    struct Held
    {
        bool held = false;
        eGalleryInstallationProgress kind = eGIPNone;
        CAtlString title;
        CAtlString text;
        int itemPercent = 0;
        int totalPercent = 0;
    };

    int64_t Now();

    Clock m_clock;
    QElapsedTimer m_timer;
    bool m_started = false;
    int64_t m_lastSent = 0;
    eGalleryInstallationProgress m_lastKind = eGIPNone;
    Held m_held;
};

} // namespace quorvane

Q_DECLARE_METATYPE(eGalleryInstallationProgress)
Q_DECLARE_METATYPE(CAtlString)
