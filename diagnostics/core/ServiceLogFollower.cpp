#include "diagnostics/core/ServiceLogFollower.h"

#include <QFile>

namespace vxdiag
{

CServiceLogFollower::CServiceLogFollower(std::function<QString()> askPath, std::function<bool()> connected)
    : m_askPath(std::move(askPath)), m_connected(std::move(connected))
{
}

void CServiceLogFollower::askForPath()
{
    if (m_connected && !m_connected())
        return;
    if (m_sinceUnanswered.isValid() && m_sinceUnanswered.elapsed() < m_retryDelayMs)
        return;
    m_path = m_askPath ? m_askPath() : QString();
    if (m_path.isEmpty())
        m_sinceUnanswered.start();
    else
        m_sinceUnanswered.invalidate();
}

CServiceLogFollower::Chunk CServiceLogFollower::Start()
{
    askForPath();
    return IsLogFileKnown() ? readFrom(true) : Chunk();
}

CServiceLogFollower::Chunk CServiceLogFollower::Poll()
{
    if (!IsLogFileKnown())
    {
        askForPath(); // read from its beginning on the next tick
        return Chunk();
    }
    return readFrom(false);
}

CServiceLogFollower::Chunk CServiceLogFollower::readFrom(bool first)
{
    Chunk chunk;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return chunk;
    const qint64 size = file.size();
    qint64 start = m_readPos;
    if (first || size < m_readPos)
    {
        chunk.clear = !first && size < m_readPos;
        start = size > kLogTailBytes ? size - kLogTailBytes : 0;
    }
    else if (size == m_readPos)
    {
        return chunk;
    }
    file.seek(start);
    chunk.text = QString::fromUtf8(file.read(size - start)).trimmed();
    m_readPos = size;
    return chunk;
}

} // namespace vxdiag
