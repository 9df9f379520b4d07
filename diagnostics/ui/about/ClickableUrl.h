// A label drawn as a link (underlined, blue) that emits clicked() when a
// mouse button is released over it. It can also be reached with Tab and
// opened with Return, Enter or Space, so a keyboard user gets to the
// addresses too; it then shows a focus frame. Its text is plain text.
//
// Thread: the GUI thread.
#pragma once

#include <QLabel>

namespace vxdiag
{

class QClickableUrl : public QLabel
{
    Q_OBJECT

public:
    explicit QClickableUrl(QWidget* parent);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vxdiag
