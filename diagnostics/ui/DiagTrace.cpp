#include "diagnostics/ui/DiagTrace.h"

#include "diagnostics/core/VXSDK2AllHandlerImp.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "didir/client/VXDidirSettings.h"
#include "didir/client/VXSDK2.h"
#include "didir/client/VXTraceRequest.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <climits>
#include <cmath>

namespace vxdiag
{

namespace
{

// The extent a range without width or height falls back to.
constexpr int kDefaultExtent = 4096;
// Side of a contact mark in window pixels.
constexpr double kMarkPixels = 6.0;
// Bound of values derived from the scales (a one-pixel window over a range
// of 2^31 units would otherwise overflow an int).
constexpr double kMaxBoardUnits = INT_MAX / 4;

int BoundedCeil(double value)
{
    return int(std::min(std::ceil(value), kMaxBoardUnits));
}

} // namespace

CVXDiagTrace::CVXDiagTrace(CVXDiagWorkbench* workbench, QWidget* parent)
    : QDialog(parent), m_pWorkbench(workbench)
{
    if (m_pWorkbench)
    {
        m_pSDK = m_pWorkbench->GetSDK();
        m_pDidirSettingsSDK = m_pWorkbench->GetDidirSettingsSDK();
        m_pEventHandler = m_pWorkbench->GetEventHandler();
        m_nDidir = m_pWorkbench->GetCurrentDidir();
        // The facades go with the workbench: nothing may reach them after.
        connect(m_pWorkbench, &QObject::destroyed, this,
                [this]
                {
                    m_pWorkbench = nullptr;
                    m_pSDK = nullptr;
                    m_pDidirSettingsSDK = nullptr;
                    m_pEventHandler = nullptr;
                    m_pTraceRequest.reset();
                    close();
                });
    }
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Trace - Veltra Didir Diagnostics"));

    const struct
    {
        int key;
        const char* slot;
        const char* name;
    } shortcuts[] = {
        {Qt::Key_Delete, SLOT(clear()), "clearShortcut"},
        {Qt::Key_C, SLOT(clear()), "clearCShortcut"},
        {Qt::Key_Escape, SLOT(close()), "closeShortcut"},
        {Qt::Key_Return, SLOT(close()), "closeReturnShortcut"},
        {Qt::Key_Enter, SLOT(close()), "closeEnterShortcut"}, // the keypad's Enter
    };
    for (const auto& row : shortcuts)
    {
        QShortcut* shortcut =
            new QShortcut(QKeySequence(row.key), this, row.slot, nullptr, Qt::WindowShortcut);
        shortcut->setObjectName(QLatin1String(row.name));
    }

    if (m_pEventHandler)
    {
        connect(m_pEventHandler, &CVXSDK2AllHandlerImp::XYNonProjectedDownReceived, this,
                &CVXDiagTrace::processXYNonProjectedDown);
        connect(m_pEventHandler, &CVXSDK2AllHandlerImp::XYNonProjectedMoveReceived, this,
                &CVXDiagTrace::processXYNonProjectedMove);
    }

    int extent[4] = {0, 0, 0, 0};
    if (m_pDidirSettingsSDK)
        m_pDidirSettingsSDK->GetDidirExtent(m_nDidir, &extent[0], &extent[1], &extent[2], &extent[3]);
    move(extent[1], extent[0]);
}

CVXDiagTrace::~CVXDiagTrace()
{
    // Normally done at close; a window destroyed without closing ends its
    // trace here.
    stopTrace();
}

void CVXDiagTrace::ShowFullScreen()
{
    QScreen* target = QGuiApplication::screenAt(pos());
    if (!target)
        target = screen();
    if (target)
    {
        setScreen(target);
        // Covers the screen even where no window manager applies the
        // full-screen state: the mapping assumes the window is the screen.
        setGeometry(target->geometry());
    }
    showFullScreen();
}

void CVXDiagTrace::stopTrace()
{
    if (m_pTraceRequest && m_pDidirSettingsSDK)
        m_pDidirSettingsSDK->StopTrace(*m_pTraceRequest);
    m_pTraceRequest.reset();
}

void CVXDiagTrace::readCoordinateRange()
{
    int top = 0, left = 0, height = 0, width = 0;
    if (m_pDidirSettingsSDK)
        m_pDidirSettingsSDK->GetNonProjectedExtent(m_nDidir, &top, &left, &height, &width);
    // A board the client does not know reads as zeros; an axis without
    // extent (or a nonsensical negative one) is taken as 0..4096.
    if (width > 0)
    {
        m_nLeft = left;
        m_nWidth = width;
    }
    else
    {
        m_nLeft = 0;
        m_nWidth = kDefaultExtent;
    }
    if (height > 0)
    {
        m_nTop = top;
        m_nHeight = height;
    }
    else
    {
        m_nTop = 0;
        m_nHeight = kDefaultExtent;
    }
}

void CVXDiagTrace::resizeEvent(QResizeEvent* event)
{
    if (!m_pTraceRequest)
    {
        m_pTraceRequest.reset(new CVXTraceRequest(uint64_t(winId())));
        if (m_pDidirSettingsSDK)
            m_pDidirSettingsSDK->StartTrace(*m_pTraceRequest);
    }
    if (m_pTraceImage && m_pTraceImage->size() == size())
    {
        QDialog::resizeEvent(event);
        return;
    }
    m_pTraceImage.reset();
    readCoordinateRange();
    m_dXScale = double(width()) / m_nWidth;
    m_dYScale = double(height()) / m_nHeight;
    if (width() > 0 && height() > 0)
    {
        m_pTraceImage.reset(new QImage(size(), QImage::Format_RGB32));
        m_pTraceImage->fill(0xFFFFFFFFu);
        m_nMarkHalfWidth = BoundedCeil(kMarkPixels / m_dXScale * 0.5);
        m_nMarkHalfHeight = BoundedCeil(kMarkPixels / m_dYScale * 0.5);
    }
    update();
    QDialog::resizeEvent(event);
}

void CVXDiagTrace::drawContact(int x, int y, bool down)
{
    if (!m_pTraceImage)
    {
        // Nothing to draw on yet (an empty window): the point still counts.
        m_nLastX = x;
        m_nLastY = y;
        return;
    }
    // The painter draws in board units.
    QPainter painter(m_pTraceImage.get());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(m_dXScale, m_dYScale);
    painter.translate(-double(m_nLeft), -double(m_nTop));
    const QRectF touched = down ? drawContactMark(painter, x, y) : drawContactLine(painter, x, y);
    painter.end();
    update(toWindowRect(touched.translated(-double(m_nLeft), -double(m_nTop))));
}

void CVXDiagTrace::processXYNonProjectedDown(int x, int y, int, int)
{
    if (m_pSDK)
    {
        const int colour = m_pSDK->GetToolColor(static_cast<unsigned char>(m_nDidir));
        m_toolColor = QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, 255);
        m_nToolWidth = m_pSDK->GetToolWidth(static_cast<unsigned char>(m_nDidir));
    }
    drawContact(x, y, true);
}

void CVXDiagTrace::processXYNonProjectedMove(int x, int y, int, int)
{
    drawContact(x, y, false);
}

// The painter is made for one contact and set up in full by each draw, so
// no state needs saving and restoring around them.
QRectF CVXDiagTrace::drawContactMark(QPainter& painter, int x, int y)
{
    const double smaller = std::min(m_dXScale, m_dYScale);
    const int penWidth = BoundedCeil(1.0 / smaller);
    painter.setPen(QPen(QBrush(Qt::red), penWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    // Board values come from the wire: computed in double, never in int.
    const QRectF mark(double(x) - m_nMarkHalfWidth, double(y) - m_nMarkHalfHeight, 2.0 * m_nMarkHalfWidth,
                      2.0 * m_nMarkHalfHeight);
    painter.drawRect(mark);
    m_nLastX = x;
    m_nLastY = y;
    const double grow = 2.0 * penWidth;
    return mark.adjusted(-grow, -grow, grow, grow);
}

QRectF CVXDiagTrace::drawContactLine(QPainter& painter, int x, int y)
{
    // A negative width from the service draws as the thinnest line.
    painter.setPen(
        QPen(QBrush(m_toolColor), std::max(0, m_nToolWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF start(m_nLastX, m_nLastY);
    const QPointF end(x, y);
    painter.drawLine(start, end);
    const QRectF from = drawContactMark(painter, m_nLastX, m_nLastY);
    const QRectF to = drawContactMark(painter, x, y);
    // A line wider than the marks reaches past them: half its width on
    // every side of the two ends.
    const double reach = std::max(0, m_nToolWidth) / 2.0 + 1.0;
    const QRectF line = QRectF(start, end).normalized().adjusted(-reach, -reach, reach, reach);
    return from.united(to).united(line);
}

QRect CVXDiagTrace::toWindowRect(const QRectF& rect) const
{
    const QRectF window(m_dXScale * rect.left(), m_dYScale * rect.top(), m_dXScale * rect.width(),
                        m_dYScale * rect.height());
    // Cut to the window before converting, so far-off points never turn
    // into out-of-range integers.
    return window.intersected(QRectF(QPointF(0, 0), QSizeF(size()))).toAlignedRect();
}

void CVXDiagTrace::paintEvent(QPaintEvent* event)
{
    if (!m_pTraceImage)
        return;
    QPainter painter(this);
    const QRect exposed = event->rect();
    painter.drawImage(exposed.topLeft(), *m_pTraceImage, exposed);
}

void CVXDiagTrace::clear()
{
    if (m_pTraceImage)
        m_pTraceImage->fill(0xFFFFFFFFu);
    repaint();
}

void CVXDiagTrace::closeEvent(QCloseEvent* event)
{
    stopTrace();
    m_pTraceImage.reset();
    QDialog::closeEvent(event);
}

} // namespace vxdiag
