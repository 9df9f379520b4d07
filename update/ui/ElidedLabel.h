// A one-line label that shows what does not fit elided in the middle
// ("Keine Produkte gefunden in /usr/lo…/share"), so a long translated
// sentence neither widens the window nor wraps into the table's height;
// text() stays the whole text, which is also the tooltip. GUI thread only.
#pragma once

#include <QLabel>

namespace update
{

class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The whole text as shown at the current width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace update
