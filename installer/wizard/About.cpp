#include "installer/wizard/About.h"

#include "installer/wizard/SafeTextView.h"
#include "installer/wizard/WizardResources.h"

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>

#include <cstdio>

namespace quorvane
{
namespace
{

// The whole file as UTF-8; false when it does not open.
bool ReadUtf8File(const CVeltraFilePath& path, QString& text)
{
    QFile file(QString(path.GetString()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(file.readAll());
    return true;
}

} // namespace

QPixmap LoadSideImage(const CConfiguration& configuration)
{
    RegisterWizardResources();
    QPixmap image;
    const CAtlString& logo = configuration.Organization->Logo;
    if (!logo.IsEmpty())
        image.load(QString(configuration.GetFilePath(logo).GetString()));
    if (image.isNull())
        image.load(QStringLiteral(":/images/LeftImageDummy.png"));
    return image;
}

About::About(const std::shared_ptr<CConfiguration>& configuration, QWidget* parent)
    : QDialog(parent, Qt::Dialog)
{
    RegisterWizardResources();
    setupUi(this);
    resize(size().expandedTo(minimumSizeHint()));
    m_configuration = configuration;
    connect(buttonBox, &QDialogButtonBox::accepted, this, &About::OnOk);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &About::OnCancel);

    if (!LoadLicense())
        tabWidget->removeTab(tabWidget->indexOf(licenseTab));
    LoadAbout();
    tabWidget->setCurrentWidget(aboutTab);
    // The title in full: no narrowing to 8 bits.
    const QByteArray title = QString(m_configuration->Application->Title).toUtf8();
    setWindowTitle(QCoreApplication::translate("About", title.constData()));
}

About::~About() = default;

bool About::LoadLicense()
{
    const CAtlString& license = m_configuration->Organization->License;
    if (license.IsEmpty())
        return false;
    const CVeltraFilePath path = m_configuration->GetFilePath(license);
    if (!path.Exists())
        return false;
    QString text;
    if (!ReadUtf8File(path, text))
        return false;
    // The collection's text: markup shows, but loads nothing from outside.
    InstallSafeDocument(textEdit);
    textEdit->setText(text);
    m_hasLicense = true;
    return true;
}

bool About::LoadAbout()
{
    aboutWidget->SetImage(LoadSideImage(*m_configuration));
    const CApplicationData& application = *m_configuration->Application;
    if (application.ShowText)
    {
        QString aboutText;
        const CVeltraFilePath aboutPath = m_configuration->GetFilePath(application.About);
        if (!aboutPath.IsEmpty())
            ReadUtf8File(aboutPath, aboutText);
        aboutWidget->SetTextOffsetY(10);
        aboutWidget->SetTextOffsetX(application.TextOffset_X);
        aboutWidget->SetTextSpacing(10);
        aboutWidget->SetLabelText(QString(m_configuration->Gallery->Name));
        if (!aboutText.isEmpty())
        {
            try
            {
                aboutWidget->SetAboutText(TranslateHtml(aboutText));
            }
            catch (...)
            {
                std::fprintf(stderr, "Failed to load: %s\n", aboutPath.GetStringA().GetString());
            }
        }
        m_hasAbout = true;
    }
    aboutTab->adjustSize();
    return true;
}

int About::ShowLicense()
{
    if (!m_hasLicense)
        return 1;
    if (tabWidget->indexOf(licenseTab) < 0)
        return 1;
    tabWidget->removeTab(tabWidget->indexOf(aboutTab));
    tabWidget->setCurrentWidget(licenseTab);
    buttonBox->addButton(QDialogButtonBox::Cancel)->setText(QCoreApplication::translate("About", "Decline"));
    buttonBox->button(QDialogButtonBox::Ok)->setText(QCoreApplication::translate("About", "Accept"));
    resize(400, 400);
    setModal(true);
    return exec();
}

int About::ShowModal()
{
    setModal(true);
    // The natural size is fixed before the window is shown. A window resized
    // once shown learns its size back from the window system, and a late
    // report of the size it was shown with left it smaller than its content.
    adjustSize();
    setMinimumSize(size());
    setMaximumSize(size());
    show();
    const int result = exec();
    hide();
    return result;
}

void About::OnOk()
{
    QDialog::accept();
}

void About::OnCancel()
{
    QDialog::reject();
}

} // namespace quorvane
