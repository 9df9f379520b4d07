#include "installer/wizard/About.h"

#include "installer/wizard/NaturalSize.h"
#include "installer/wizard/SafeTextView.h"
#include "installer/wizard/TranslateHtml.h"
#include "installer/wizard/WizardResources.h"

#include "platform/core/TerminalText.h"
#include "platform/files/OutsideFile.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <QTextDocument>

#include <string>

namespace quorvane
{
namespace
{

// The file's bytes through the opener, at most bound; false when it is not
// there or cannot be read (named on standard error then).
bool ReadCollectionFile(const CVeltraFilePath& path, size_t bound, std::string& bytes, bool* cut)
{
    std::string why;
    const OutsideFileError error = ReadOutsideFile(path.GetStringA().GetString(), bound, bytes, cut, &why);
    if (error != OutsideFileError::None && error != OutsideFileError::Missing)
        WriteTerminalLine(TerminalStream::Error, CTerminalLine() << why);
    return error == OutsideFileError::None;
}

} // namespace

bool ReadCollectionText(const CVeltraFilePath& path, QString& text)
{
    text.clear();
    if (path.IsEmpty())
        return false;
    std::string bytes;
    bool cut = false;
    if (!ReadCollectionFile(path, kMaxCollectionTextBytes, bytes, &cut))
        return false;
    // Never cut inside a character: a last character left incomplete goes.
    size_t end = bytes.size();
    if (cut)
    {
        size_t lead = end;
        while (lead > 0 && end - lead < 4 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead > 0)
        {
            const unsigned char first = static_cast<unsigned char>(bytes[lead - 1]);
            const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
            if (end - (lead - 1) < length)
                end = lead - 1;
        }
    }
    text = QString::fromUtf8(bytes.data(), qsizetype(end));
    if (cut)
    {
        const QString line =
            QCoreApplication::translate("About", "The text is longer than 1 MiB and was cut here.");
        text += Qt::mightBeRichText(text)
                    ? QStringLiteral("<p>") + line.toHtmlEscaped() + QStringLiteral("</p>")
                    : QStringLiteral("\n\n") + line;
    }
    return true;
}

QString ReadSplashText(const CConfiguration& configuration)
{
    const CApplicationData& application = *configuration.Application;
    QString text;
    if (application.ShowText)
        ReadCollectionText(configuration.GetFilePath(application.SplashScreen), text);
    return text.isEmpty() ? text : TranslateHtml(text);
}

QPixmap LoadSideImage(const CConfiguration& configuration)
{
    RegisterWizardResources();
    QPixmap image;
    const CAtlString& logo = configuration.Organization->Logo;
    std::string bytes;
    bool cut = false;
    if (!logo.IsEmpty() && ReadCollectionFile(configuration.GetFilePath(logo), kMaxLogoBytes, bytes, &cut) &&
        !cut)
        image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), uint(bytes.size()));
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
    UpdateWindowTitle();
}

About::~About() = default;

void About::UpdateWindowTitle()
{
    // The title in full: no narrowing to 8 bits.
    const QByteArray title = QString(m_configuration->Application->Title).toUtf8();
    setWindowTitle(QCoreApplication::translate("About", title.constData()));
}

void About::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
    {
        retranslateUi(this);
        UpdateWindowTitle();
    }
    QDialog::changeEvent(event);
}

bool About::LoadLicense()
{
    const CAtlString& license = m_configuration->Organization->License;
    if (license.IsEmpty())
        return false;
    const CVeltraFilePath path = m_configuration->GetFilePath(license);
    QString text;
    if (!ReadCollectionText(path, text))
        return false;
    // The collection's text: markup shows, but loads nothing from outside.
    InstallSafeDocument(textEdit);
    SetOutsideText(textEdit, text);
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
        ReadCollectionText(aboutPath, aboutText);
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
                WriteTerminalLine(TerminalStream::Error, CTerminalLine("Failed to load: ")
                                                             << aboutPath.GetString());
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
    buttonBox->addButton(QDialogButtonBox::Cancel);
    SetConsentTexts();
    buttonBox->installEventFilter(this);
    // The reader starts in the text: Page Down, Ctrl+End and the like work
    // at once.
    textEdit->setFocus();
    resize(400, 400);
    PlaceWithinScreen(this);
    setModal(true);
    // While the reader is on screen, the markup child lays out the splash
    // text of the reading dialog that follows "Accept", so that no window
    // waits for it with nothing on screen.
    QTimer::singleShot(0, this,
                       [this]
                       {
                           try
                           {
                               const QString splash = ReadSplashText(*m_configuration);
                               if (!splash.isEmpty())
                                   aboutWidget->CheckAboutTextAhead(splash);
                           }
                           catch (...)
                           {
                               // The reading dialog meets it again and says so.
                           }
                       });
    return exec();
}

void About::SetConsentTexts()
{
    buttonBox->button(QDialogButtonBox::Cancel)->setText(QCoreApplication::translate("About", "Decline"));
    buttonBox->button(QDialogButtonBox::Ok)->setText(QCoreApplication::translate("About", "Accept"));
}

bool About::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == buttonBox && event->type() == QEvent::LanguageChange)
    {
        // The box first puts back its standard texts ("OK", "Cancel"), then
        // the consent's own texts replace them.
        static_cast<QObject*>(buttonBox)->event(event);
        SetConsentTexts();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int About::ShowModal()
{
    setModal(true);
    // The natural size is fixed before the window is shown. A window resized
    // once shown learns its size back from the window system, and a late
    // report of the size it was shown with left it smaller than its content.
    // Both tabs count, the one not on view too.
    FixAtNaturalSize(this);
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
