// The frameless, splash-like window shown while the wizard gathers what it
// needs (above all while it reads the collection): the organisation's logo
// (or the placeholder picture) with the gallery's name and splash text on
// it, and a status line "Gathering required information..." with the
// current action at its right. The window system cannot close it; the
// caller shows it centred and hides it. GUI thread only.
#pragma once

#include "gallery/install/GalleryInstallationObserver.h"
#include "installer/core/Configuration.h"
#include "installer/core/QtInstallationObserver.h"

#include <QDialog>
#include <QRect>

#include <memory>

class QLabel;

namespace quorvane
{

class AboutWidget;

// The reading dialog's action text for a kind (context "ReadProgressDlg").
QString ReadProgressActionText(eGalleryInstallationProgress kind);
// Where a window of that size is centred on the area (the area's own
// left and top included, so another screen's area works too).
QPoint CenteredTopLeft(const QRect& area, const QSize& size);

class ReadProgressDlg : public QDialog
{
    Q_OBJECT
public:
    ReadProgressDlg(std::shared_ptr<CConfiguration> configuration, QWidget* parent = nullptr);
    ~ReadProgressDlg() override;

    // Centred on the available area of its screen, shown, raised.
    void ShowCentered();

    AboutWidget* m_pAboutWidget = nullptr;
    QLabel* labelAction = nullptr;
    QLabel* labelText = nullptr;
    QtInstallationObserver* m_pObserver = nullptr;

public slots:
    void ProgressSlot(eGalleryInstallationProgress kind, CAtlString category, CAtlString file,
                      int itemPercent, int totalPercent);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape does not hide it either (there is nothing to cancel).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void InitTexts();

    std::shared_ptr<CConfiguration> m_pConfiguration;
};

} // namespace quorvane
