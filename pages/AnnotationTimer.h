// The Qt timer that steps an animated picture's frames. It belongs to the
// thread that created it; the picture owns and deletes it.
#pragma once

#include <QObject>

class CoAnnotationRasterImage;

class AnnotationTimer : public QObject
{
public:
    // The application object becomes the parent when it lives on this
    // thread (Qt refuses a parent of another thread).
    explicit AnnotationTimer(CoAnnotationRasterImage* target);
    ~AnnotationTimer() override;
    AnnotationTimer(const AnnotationTimer&) = delete;
    AnnotationTimer& operator=(const AnnotationTimer&) = delete;

    // Restarts: one image never has two timers running.
    void Start(int milliseconds);
    void Stop();
    bool IsRunning() const { return m_timerId != 0; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int m_timerId;
    CoAnnotationRasterImage* m_target;
};
