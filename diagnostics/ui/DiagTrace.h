// The "Trace" window: a white surface, shown full screen, on which every
// contact of the traced board leaves a red square mark and every move a line
// in the board's tool colour and width, marked at both ends. A board point
// (x, y) maps to the window pixel (x scale * (x - left), y scale * (y - top)),
// so the board's coordinate range fills the whole window; a range with no
// width or height counts as 0..4096 on that axis.
//
// Drawing goes into an off-screen image of the window's size, and each
// contact repaints only the window region it touched. The image is rebuilt
// (and the trace emptied) whenever the window's size changes. Tracing with
// the board service starts at the first resize (the first showing) and ends
// when the window closes; the window deletes itself then.
//
// Thread: the GUI thread.
#pragma once

#include <QColor>
#include <QDialog>
#include <QRect>
#include <QRectF>

#include <memory>

class CVXSDK2;
class CVXSDK2DidirSettings;
class CVXTraceRequest;
class QImage;
class QPainter;

namespace vxdiag
{

class CVXDiagWorkbench;
class CVXSDK2AllHandlerImp;

class CVXDiagTrace : public QDialog
{
    Q_OBJECT

public:
    // Follows the workbench's current board for its whole life. The
    // workbench passes no parent.
    explicit CVXDiagTrace(CVXDiagWorkbench* workbench, QWidget* parent = nullptr);
    ~CVXDiagTrace() override;

    // Shows the window full screen, covering the screen that holds its
    // position (the board's screen point; the window's own screen when no
    // screen holds it).
    void ShowFullScreen();

    int GetDidir() const { return m_nDidir; }
    // The off-screen picture; null before the first resize and for an empty
    // window.
    const QImage* GetTraceImage() const { return m_pTraceImage.get(); }
    // The coordinate range in use: left, top, width, height in board units.
    QRect GetCoordinateRange() const { return QRect(m_nLeft, m_nTop, m_nWidth, m_nHeight); }
    int GetMarkHalfWidth() const { return m_nMarkHalfWidth; }
    int GetMarkHalfHeight() const { return m_nMarkHalfHeight; }
    QPoint GetLastPoint() const { return QPoint(m_nLastX, m_nLastY); }

public slots:
    void clear();
    void processXYNonProjectedDown(int x, int y, int value3, int value4);
    void processXYNonProjectedMove(int x, int y, int value3, int value4);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A down event's mark or a move's line into the image, and the repaint
    // of the window region it touched.
    void drawContact(int x, int y, bool down);
    // Rectangles in board units, grown by the mark pen.
    QRectF drawContactMark(QPainter& painter, int x, int y);
    QRectF drawContactLine(QPainter& painter, int x, int y);
    // A board rectangle (origin already removed) in window pixels, cut to
    // the window.
    QRect toWindowRect(const QRectF& rect) const;
    void readCoordinateRange();
    void stopTrace();

    CVXDiagWorkbench* m_pWorkbench;
    CVXSDK2DidirSettings* m_pDidirSettingsSDK = nullptr;
    CVXSDK2* m_pSDK = nullptr;
    std::unique_ptr<CVXTraceRequest> m_pTraceRequest;
    CVXSDK2AllHandlerImp* m_pEventHandler = nullptr;
    int m_nDidir = 0;
    std::unique_ptr<QImage> m_pTraceImage;
    int m_nLastX = 0;
    int m_nLastY = 0;
    QColor m_toolColor{0, 0, 0, 255};
    int m_nToolWidth = 1;
    double m_dXScale = 0.0;
    double m_dYScale = 0.0;
    int m_nMarkHalfWidth = 0;
    int m_nMarkHalfHeight = 0;
    int m_nLeft = 0;
    int m_nWidth = 4096;
    int m_nTop = 0;
    int m_nHeight = 4096;
};

} // namespace vxdiag
