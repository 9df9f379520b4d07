/*
 * Drives an animated picture. Start arms a Qt timer on this object, each matching timer event asks
 * the target picture to advance a frame, and Stop or destruction kills the timer.
 */
#include "pages/AnnotationTimer.h"

#include "pages/RasterImageAnnotation.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimerEvent>

namespace
{

QObject* ParentOnThisThread()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && application->thread() == QThread::currentThread())
        return application;
    return nullptr;
}

} // namespace

AnnotationTimer::AnnotationTimer(CoAnnotationRasterImage* target)
    : QObject(ParentOnThisThread()), m_timerId(0), m_target(target)
{
}

AnnotationTimer::~AnnotationTimer()
{
    Stop();
}

void AnnotationTimer::Start(int milliseconds)
{
    if (m_timerId != 0)
        Stop();
    // Zero means no timer. Qt's startTimer also returns zero when it cannot start one, and the
    // timer then reads as stopped.
    m_timerId = startTimer(milliseconds);
}

void AnnotationTimer::Stop()
{
    if (m_timerId != 0)
        killTimer(m_timerId);
    m_timerId = 0;
}

void AnnotationTimer::timerEvent(QTimerEvent* event)
{
    // Events from any other timer id are ignored.
    if (event != nullptr && event->timerId() == m_timerId && m_target != nullptr)
        m_target->AdvanceFrame();
}
