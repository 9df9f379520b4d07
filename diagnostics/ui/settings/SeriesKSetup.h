// The K-Series controller setup page ("Didir Model", "Default Orient",
// "Flash") and its board model dialog, which reads the controller's screen
// size (answered as board test message 11) and writes the chosen model.
//
// Thread: the GUI thread.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

namespace Ui
{
class CSeriesKScreenSizeDlg;
class CVXSeriesKWidget;
} // namespace Ui

class CVXSDK2Test;
class QPushButton;
class QTimer;

namespace vxdiag
{

class CVXDiagUtils;
class CVXDiagWorkbench;

class CVXSeriesKWidget : public QFrame
{
    Q_OBJECT

public:
    CVXSeriesKWidget(CVXDiagWorkbench* workbench, QWidget* parent);
    ~CVXSeriesKWidget() override;

    QPushButton* GetFlashButton() const;
    QTimer* NormalModeTimer() const { return m_pNormalModeTimer; }

    // The file picker of "Flash" (a test replaces it); returns "" when the
    // user cancels.
    using FilePicker = std::function<QString(QWidget* parent, const QString& folder)>;
    void SetFilePicker(FilePicker picker) { m_picker = std::move(picker); }

public slots:
    void launchScreenSizeDlg();
    void runDefaultOrient();
    void runFlashWizard();
    void setNormalMode();

private:
    CVXDiagWorkbench* m_pWorkbench;
    CVXSDK2Test* m_pTestSDK;
    CVXDiagUtils* m_pDiagUtils;
    QTimer* m_pNormalModeTimer;
    std::unique_ptr<Ui::CVXSeriesKWidget> m_ui;
    FilePicker m_picker;
};

class CSeriesKScreenSizeDlg : public QDialog
{
    Q_OBJECT

public:
    CSeriesKScreenSizeDlg(CVXDiagWorkbench* workbench, QWidget* parent);
    ~CSeriesKScreenSizeDlg() override;

    int CurrentIndex() const { return m_nCurrentIndex; }

public slots:
    void getCurrentIndex(int index);
    void setScreenSize();
    void getScreenSize(int code, int value);

private:
    void sendBlock(const std::vector<unsigned char>& bytes);

    CVXDiagWorkbench* m_pWorkbench;
    CVXSDK2Test* m_pTestSDK;
    int m_nDidir;
    QList<int> m_sizes;
    int m_nCurrentIndex = 0;
    int m_nChosenSize = 0;
    std::unique_ptr<Ui::CSeriesKScreenSizeDlg> m_ui;
};

} // namespace vxdiag
