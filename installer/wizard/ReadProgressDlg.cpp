/*
 * Builds the reading window by hand: a side picture panel above a status row, with the gathering
 * text at the left and the current action at the right, and no window frame. The constructor fills
 * the panel from the configuration and takes the natural size. ShowCentered sizes the window again
 * for its parent's screen and centres it there. Progress reaches ProgressSlot as queued signals
 * from its own observer and changes only the action text. The window system's close and Escape are
 * both refused, so only the caller hides it.
 */
#include "installer/wizard/ReadProgressDlg.h"

#include "installer/wizard/About.h"
#include "installer/wizard/AboutWidget.h"
#include "installer/wizard/NaturalSize.h"
#include "installer/wizard/TranslateHtml.h"

#include <QCoreApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace quorvane
{

// Uninstalling has no text here, unlike in the progress dialog, so that kind and any other
// unlisted one clear the action label.
QString ReadProgressActionText(eGalleryInstallationProgress kind)
{
    switch (kind)
    {
    case eGIPDownloading:
        return QCoreApplication::translate("ReadProgressDlg", "Downloading...");
    case eGIPInstalling:
        return QCoreApplication::translate("ReadProgressDlg", "Installing...");
    case eGIPReading:
        return QCoreApplication::translate("ReadProgressDlg", "Reading...");
    case eGIPCanceled:
        return QCoreApplication::translate("ReadProgressDlg", "Canceled...");
    case eGIPComplete:
        return QCoreApplication::translate("ReadProgressDlg", "Complete.");
    case eGIPFailed:
        return QCoreApplication::translate("ReadProgressDlg", "Failed.");
    default:
        return QString();
    }
}

// For an area with left 1920 and right 3839 and a width of 300, x is 1920 + (1919 - 300) / 2 =
// 2729, so the area's own offset is kept.
QPoint CenteredTopLeft(const QRect& area, const QSize& size)
{
    // right - left and bottom - top of the inclusive edges, as the
    // centring has always measured them.
    return QPoint(area.left() + (area.right() - area.left() - size.width()) / 2,
                  area.top() + (area.bottom() - area.top() - size.height()) / 2);
}

ReadProgressDlg::ReadProgressDlg(std::shared_ptr<CConfiguration> configuration, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_pConfiguration(std::move(configuration))
{
    m_pObserver = new QtInstallationObserver(this);
    connect(m_pObserver, &QtInstallationObserver::ProgressSignal, this, &ReadProgressDlg::ProgressSlot,
            Qt::QueuedConnection);
    // The window never goes below 300 by 100 pixels, even when the picture and the texts need
    // less.
    setMinimumSize(300, 100);
    setObjectName(QStringLiteral("ReadProgress"));

    m_pAboutWidget = new AboutWidget(this);
    labelAction = new QLabel(QString(), this);
    labelAction->setObjectName(QStringLiteral("labelAction"));
    labelAction->adjustSize();
    labelText = new QLabel(QString(), this);
    labelText->setObjectName(QStringLiteral("labelText"));
    labelText->adjustSize();

    // The outer row and the column have no margins or spacing, so the picture lies flush with the
    // window's edges. Only the status row has 3-pixel margins, and a spacer there pushes the
    // action text to the right.
    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout();
    outer->addLayout(column);
    column->addWidget(m_pAboutWidget);
    auto* status = new QHBoxLayout();
    status->setSpacing(0);
    status->setContentsMargins(3, 3, 3, 3);
    status->addWidget(labelText);
    status->addItem(new QSpacerItem(40, 20, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    status->addWidget(labelAction);
    column->addLayout(status);

    const CApplicationData& application = *m_pConfiguration->Application;
    // Without ShowText the panel gets only the picture, with no offsets, name or splash text. An
    // empty splash text leaves the about text unset while the gallery name is still shown.
    if (application.ShowText)
    {
        const QString text = ReadSplashText(*m_pConfiguration);
        m_pAboutWidget->SetTextOffsetY(application.TextOffset_Y);
        m_pAboutWidget->SetTextOffsetX(application.TextOffset_X);
        m_pAboutWidget->SetTextSpacing(10);
        m_pAboutWidget->SetLabelText(QString(m_pConfiguration->Gallery->Name));
        if (!text.isEmpty())
            m_pAboutWidget->SetAboutText(text);
    }
    // The picture is set before the natural size is taken, because that size follows the panel's
    // content. The status texts come from InitTexts only afterwards, so they are first measured
    // when ShowCentered sizes the window again.
    m_pAboutWidget->SetImage(LoadSideImage(*m_pConfiguration));
    m_pAboutWidget->adjustSize();
    AdjustToNaturalSize(this);
    InitTexts();
}

ReadProgressDlg::~ReadProgressDlg() = default;

void ReadProgressDlg::InitTexts()
{
    labelAction->setText(QString());
    labelText->setText(QCoreApplication::translate("ReadProgressDlg", "Gathering required information..."));
}

void ReadProgressDlg::ShowCentered()
{
    // Sized again for the screen it now appears on (its parent's), then
    // centred there.
    AdjustToNaturalSize(this);
    // The parent's window's screen, else its own; without a screen the window stays where
    // AdjustToNaturalSize put it.
    QScreen* screen = parentWidget() != nullptr ? parentWidget()->window()->screen() : this->screen();
    if (screen != nullptr)
        move(CenteredTopLeft(screen->availableGeometry(), size()));
    show();
    activateWindow();
    raise();
}

// The category, the file and both percentages are ignored.
void ReadProgressDlg::ProgressSlot(eGalleryInstallationProgress kind, CAtlString, CAtlString, int, int)
{
    labelAction->setText(ReadProgressActionText(kind));
}

void ReadProgressDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void ReadProgressDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape is swallowed with any modifiers, whereas the progress dialog acts only on plain
    // Escape.
    if (event->key() == Qt::Key_Escape)
    {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace quorvane
