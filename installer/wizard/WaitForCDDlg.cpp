#include "installer/wizard/WaitForCDDlg.h"

#include "installer/core/InstallationController.h"
#include "installer/core/Output.h"
#include "installer/core/WorkFlow.h"
#include "installer/wizard/About.h"
#include "installer/wizard/NaturalSize.h"
#include "platform/services/QtBridges.h"
#include "platform/xml/MarkupEscape.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QTimer>

namespace quorvane
{
namespace
{

QString Tr(const char* text)
{
    return QCoreApplication::translate("WaitForCDDlg", text);
}

} // namespace

WaitForCDDlg::WaitForCDDlg(const std::shared_ptr<CConfiguration>& configuration,
                           const CVeltraDirectoryPath& sourcePath, QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
{
    setupUi(this);
    resize(size().expandedTo(minimumSizeHint()));
    m_sourcePath = sourcePath;
    m_configuration = configuration;
    m_locator = &CInstallationController::LocateSource;
    m_filePicker = [](QWidget* parent, const QString& startFolder, const QString& filter)
    { return QFileDialog::getOpenFileName(parent, QString(), startFolder, filter); };

    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(2000);
    connect(m_pTimer, &QTimer::timeout, this, &WaitForCDDlg::OnTimer);

    setMinimumSize(300, 100);
    connect(buttonBrowse, &QToolButton::clicked, this, &WaitForCDDlg::OnBrowse);
    setWindowTitle(Tr(QT_TRANSLATE_NOOP("WaitForCDDlg", "Veltra Quorvane")));

    aboutWidget->SetImage(LoadSideImage(*m_configuration));
    aboutWidget->SetTextOffsetY(m_configuration->Application->TextOffset_Y);
    aboutWidget->SetTextOffsetX(m_configuration->Application->TextOffset_X);
    aboutWidget->SetTextSpacing(10);
    aboutWidget->SetLabelText(QString(m_configuration->Gallery->Name));
    aboutWidget->setStyleSheet(QStringLiteral("#editAbout { font: 10pt }"));
    // The folder is text, not markup: a name holding "<" or "&" shows as it is.
    const QString folder = QString(MarkupEscaped(m_sourcePath.GetString(), kEscapeHtml));
    aboutWidget->SetAboutText(QStringLiteral("<center><br/><br/>") +
                              Tr(QT_TRANSLATE_NOOP("WaitForCDDlg", "Please insert Gallery CD: ")) + folder +
                              QStringLiteral("</center>"));
}

WaitForCDDlg::~WaitForCDDlg()
{
    // A search still running on a hung medium is left to finish on its own:
    // it holds only its copies of the folder and name and its result holder.
    if (m_search)
    {
        disconnect(m_search, nullptr, this, nullptr);
        QThreadWithLoop* search = m_search;
        connect(search, &QThread::finished, search, &QObject::deleteLater);
        if (search->isFinished())
            search->deleteLater();
    }
}

void WaitForCDDlg::SetPollInterval(int milliseconds)
{
    m_pTimer->setInterval(milliseconds);
}

int WaitForCDDlg::Run()
{
    // Sized and placed before it is shown: a window shown first keeps the
    // place chosen for its first size.
    FixAtNaturalSize(this);
    show();
    m_pTimer->start();
    const int result = exec();
    m_pTimer->stop();
    return result;
}

void WaitForCDDlg::OnTimer()
{
    m_pTimer->stop();
    if (m_search)
        return;
    auto result = std::make_shared<CVeltraDirectoryPath>();
    m_searchResult = result;
    Locator locator = m_locator;
    const CVeltraDirectoryPath folder = m_sourcePath;
    const CAtlString name = m_configuration->Gallery->Name;
    m_search = new QThreadWithLoop(
        [locator, folder, name, result]()
        {
            *result = locator(folder, name);
            return 0;
        });
    // finished() comes from the worker: queued into this (GUI) thread.
    connect(m_search, &QThread::finished, this, &WaitForCDDlg::OnSearchFinished, Qt::QueuedConnection);
    m_search->start();
}

void WaitForCDDlg::OnSearchFinished()
{
    QThreadWithLoop* search = m_search;
    m_search = nullptr;
    if (search)
    {
        search->wait();
        delete search;
    }
    const CVeltraDirectoryPath found = m_searchResult ? *m_searchResult : CVeltraDirectoryPath();
    m_searchResult.reset();
    // A search that ends while the file dialog is open, or after the dialog
    // closed, is dropped: the file dialog restarts the polls, and a dialog
    // accepted through it keeps its empty found path.
    if (m_browsing || !isVisible())
        return;
    m_foundPath = found;
    if (!m_foundPath.IsEmpty())
        accept();
    else
        m_pTimer->start();
}

void WaitForCDDlg::OnBrowse()
{
    m_pTimer->stop();
    m_browsing = true;
    const QString filter = Tr(QT_TRANSLATE_NOOP("WaitForCDDlg", "Gallery Collections")) +
                           QStringLiteral(" (*") + QStringLiteral(".gallerycollection") + QStringLiteral(")");
    const QString name = m_filePicker(this, QString(m_sourcePath.GetString()), filter);
    m_browsing = false;
    if (name.isEmpty())
    {
        m_pTimer->start();
        return;
    }
    // Tried on a fresh configuration first: opening resets the one it is
    // given, so a failed pick must not touch the shared one (the searches
    // keep their gallery name, the wizard its configuration).
    const CVeltraFilePath file{CAtlString(name)};
    CConfiguration trial;
    if (OpenConfigurationCollection(trial, file) && OpenConfigurationCollection(*m_configuration, file))
    {
        m_foundPath = CVeltraDirectoryPath();
        accept();
        return;
    }
    Output::ShowMessageWithReason(kMsgCouldNotLoadConfiguration, trial.Problem, true);
    ReportProblem(trial.Problem);
    m_pTimer->start();
}

} // namespace quorvane
