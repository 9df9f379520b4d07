// A QTimer behind the poll sequences' timer interface.
//
// Thread: the GUI thread.
#pragma once

#include "diagnostics/core/PollSequences.h"

#include <QTimer>

namespace vxdiag
{

class CQtPollTimer : public IPollTimer
{
public:
    explicit CQtPollTimer(QObject* parent) : m_timer(new QTimer(parent)) {}
    void Start(int intervalMs) override { m_timer->start(intervalMs); }
    void Stop() override { m_timer->stop(); }
    QTimer* Timer() const { return m_timer; }

private:
    QTimer* m_timer; // owned by the parent
};

} // namespace vxdiag
