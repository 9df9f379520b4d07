// Test helper: answers the modal dialogs and boxes that code under test
// opens with exec() (QMessageBox boxes too), one scripted step per dialog, in order.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QPointer>

#include <deque>
#include <functional>

namespace vxtest
{

class ModalScript
{
public:
    using Step = std::function<void(QWidget* dialog)>;

    ModalScript()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { Poll(); });
        m_timer.start();
    }

    // Adds the answer to the next modal dialog.
    void then(Step step) { m_steps.push_back(std::move(step)); }

    int answered() const { return m_answered; }
    // Modal dialogs that appeared when no step was left (each was rejected).
    int unexpected() const { return m_unexpected; }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last)
            return;
        m_last = modal;
        if (m_steps.empty())
        {
            ++m_unexpected;
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            return;
        }
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        ++m_answered;
        QPointer<QWidget> guard(modal);
        step(modal);
        // A step that failed half-way must not leave the test hanging in exec().
        if (guard && guard->isVisible())
            QMetaObject::invokeMethod(guard, "reject", Qt::QueuedConnection);
    }

    QTimer m_timer;
    std::deque<Step> m_steps;
    QPointer<QWidget> m_last;
    int m_answered = 0;
    int m_unexpected = 0;
};

} // namespace vxtest
