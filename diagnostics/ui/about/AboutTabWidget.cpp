#include "diagnostics/ui/about/AboutTabWidget.h"

#include "diagnostics/core/DiagSettings.h"
#include "diagnostics/core/OutsideText.h"
#include "diagnostics/ui/about/ClickableUrl.h"
#include "platform/app/BuildInfo.h"
#include "platform/files/InstallInformation.h"
#include "platform/files/Language.h"
#include "platform/services/UrlOpener.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace vxdiag
{

namespace
{

// Copies the widget's font so its other attributes stay, and changes only the size.
void setPointSize(QWidget* widget, int points)
{
    QFont font = widget->font();
    font.setPointSize(points);
    widget->setFont(font);
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text, so markup characters in names or addresses are shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// Only web pages and mail go to the URL opener.
void openLink(const QUrl& url)
{
    // The scheme is compared in lower case, so HTTPS and https both pass; any other scheme or an
    // invalid URL does nothing.
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                          scheme == QLatin1String("mailto")))
        OpenUrlInBrowser(url);
}

} // namespace

AboutTabWidget::AboutTabWidget(const QString& programName, QWidget* iconSource) : m_iconSource(iconSource)
{
    m_pageLayout = new QVBoxLayout(this);
    // Without a name the page gets no header, and m_description, m_headerGrid and the other header
    // pointers stay null; the setup methods test m_description for this.
    if (!programName.isEmpty())
    {
        m_headerGrid = new QGridLayout;
        m_headerGrid->setContentsMargins(5, 5, 5, 5);
        m_icon = new QLabel(this);
        m_icon->setObjectName(QStringLiteral("iconLabel"));
        if (iconSource)
            m_icon->setPixmap(iconSource->windowIcon().pixmap(QSize(40, 95), QIcon::Normal, QIcon::Off));
        m_headerGrid->addWidget(m_icon, 0, 0, Qt::AlignHCenter);

        m_name = plainLabel(programName, this);
        m_name->setObjectName(QStringLiteral("nameLabel"));
        QFont times(QStringLiteral("Times"), 16, QFont::Bold, false);
        m_name->setFont(times);
        m_name->setFixedWidth(400);
        m_description = plainLabel(QString(), this);
        m_description->setObjectName(QStringLiteral("descriptionLabel"));
        m_description->setWordWrap(true);
        m_description->setFixedWidth(400);
        setPointSize(m_description, 8);
        m_nameLayout = new QVBoxLayout;
        m_nameLayout->addWidget(m_name);
        m_nameLayout->addWidget(m_description);
        m_headerGrid->addLayout(m_nameLayout, 0, 1);

        m_warning = plainLabel(
            tr("Warning: This computer program is protected by copyright law and international treaties. "
               "Unauthorized reproduction or distribution of this program, or any portion of it, may result "
               "in severe civil and criminal penalties, and will be prosecuted to the maximum extent "
               "possible "
               "under the law."),
            this);
        m_warning->setObjectName(QStringLiteral("warningLabel"));
        m_warning->setWordWrap(true);
        m_warning->setFrameShape(QFrame::StyledPanel);
        m_warning->setFixedSize(480, 80);
        m_warning->setAlignment(Qt::AlignTop);
        setPointSize(m_warning, 8);

        m_pageLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Fixed, QSizePolicy::Fixed));
        m_pageLayout->addLayout(m_headerGrid);
        m_pageLayout->addWidget(m_warning);
    }
    // The documentation folder is read once for every page, with or without a header; textFilePath
    // builds on it.
    m_documentation = diag::ReadInstallInformation(kInstallInfoDocumentation);
}

void AboutTabWidget::setDescription(const QString& description)
{
    // A page without a header has no label to fill.
    if (!m_description)
        return;
    m_description->setText(description);
    // The spacer in row 1 spans both columns and keeps the name and text at the top of the page.
    m_headerGrid->addItem(new QSpacerItem(10, 180, QSizePolicy::Minimum, QSizePolicy::Minimum), 1, 0, 1, 2);
}

void AboutTabWidget::setupLicense(const QString& title)
{
    auto* view = new QTextEdit(this);
    view->setObjectName(QStringLiteral("licenseView"));
    m_pageLayout->addWidget(view);
    // The licence page has no header, so its view goes straight into the page layout.
    loadTextFile(QStringLiteral("License"), QStringLiteral("txt"), view, title);
}

void AboutTabWidget::setupIntellectualProperty(const QString& title)
{
    m_copyright = QString::fromUtf8(diag::kCopyrightText) + QLatin1Char('\n') + tr("All rights reserved.");
    auto* view = new QTextEdit(this);
    view->setObjectName(QStringLiteral("intellectualPropertyView"));
    view->setFixedSize(460, 180);
    if (m_description)
    {
        m_description->setText(m_copyright);
        // With a header, the view sits in the grid's second row under the name; without one, it
        // goes into the page layout.
        m_headerGrid->addWidget(view, 1, 0, 1, 2, Qt::AlignTop | Qt::AlignHCenter);
    }
    else
    {
        m_pageLayout->addWidget(view);
    }
    loadTextFile(QStringLiteral("IntellectualProperty"), QStringLiteral("txt"), view, title);
}

void AboutTabWidget::setupTechnicalSupport()
{
    // Set even on a page without a header, although no links are built there.
    m_web = QString::fromUtf8(diag::kSupportWeb);
    m_email = QString::fromUtf8(diag::kSupportMailbox);
    if (!m_description)
        return;
    // The label reads "Build", then the build number, three spaces and the build date text.
    m_description->setText(tr("Build ") + QString::fromLatin1(BuildNumberText()) + QStringLiteral("   ") +
                           QString::fromLatin1(BuildDateText()));

    m_supportLayout = new QVBoxLayout;
    m_supportLayout->addItem(new QSpacerItem(10, 15, QSizePolicy::Fixed, QSizePolicy::Fixed));
    QLabel* address = plainLabel(QString::fromUtf8(diag::kPostalAddress), this);
    address->setObjectName(QStringLiteral("addressLabel"));
    QLabel* phones =
        plainLabel(tr("Technical Support: %1\nSwitchboard: %2\nFax: %3")
                       .arg(QString::fromUtf8(diag::kSupportPhone),
                            QString::fromUtf8(diag::kSwitchboardPhone), QString::fromUtf8(diag::kFaxNumber)),
                   this);
    phones->setObjectName(QStringLiteral("phoneLabel"));
    auto* links = new QGridLayout;
    QLabel* emailCaption = plainLabel(tr("E-mail:"), this);
    auto* email = new QClickableUrl(this);
    email->setObjectName(QStringLiteral("emailLink"));
    email->setText(m_email);
    QLabel* webCaption = plainLabel(tr("Web:"), this);
    auto* web = new QClickableUrl(this);
    web->setObjectName(QStringLiteral("webLink"));
    web->setText(m_web);
    links->addWidget(emailCaption, 0, 0, Qt::AlignLeft);
    links->addWidget(email, 0, 1, Qt::AlignLeft);
    // The 200-wide spacer in column 2 keeps both links close to their captions on the left.
    links->addItem(new QSpacerItem(200, 5, QSizePolicy::Minimum, QSizePolicy::Fixed), 0, 2);
    links->addWidget(webCaption, 1, 0, Qt::AlignLeft);
    links->addWidget(web, 1, 1, Qt::AlignLeft);
    for (QWidget* label :
         {static_cast<QWidget*>(address), static_cast<QWidget*>(phones), static_cast<QWidget*>(emailCaption),
          static_cast<QWidget*>(email), static_cast<QWidget*>(webCaption), static_cast<QWidget*>(web)})
        setPointSize(label, 8);
    m_supportLayout->addWidget(address);
    m_supportLayout->addWidget(phones);
    m_supportLayout->addLayout(links);
    connect(email, &QClickableUrl::clicked, this, &AboutTabWidget::on_email_clicked);
    connect(web, &QClickableUrl::clicked, this, &AboutTabWidget::on_web_clicked);

    // Row 1 of the header holds a spacer under the icon and the support block under the name.
    m_headerGrid->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Minimum), 1, 0);
    m_headerGrid->addLayout(m_supportLayout, 1, 1, Qt::AlignTop);
}

void AboutTabWidget::on_web_clicked()
{
    // The web address opens only if it parses with an http or https scheme.
    openLink(QUrl(m_web));
}

void AboutTabWidget::on_email_clicked()
{
    // The stored address has no scheme, so mailto: is added here for openLink to accept it.
    openLink(QUrl(QStringLiteral("mailto:") + m_email));
}

QString AboutTabWidget::textFilePath(const QString& fileName, const QString& extension) const
{
    int status = 0;
    // The status result is not used; an empty string leads to the fallback below.
    QString language = RegistryReadString(diag::SettingsStore(), RegistryRootUser, CAtlString(kLanguageKey),
                                          CAtlString(kLanguageIdValue), CAtlString(), status,
                                          CAtlString(kVeltraRegistryRootIdentifier));
    // A code that could lead out of the documentation folder counts as unset.
    if (language.isEmpty() || !IsSafeLanguageCode(language))
        language = QStringLiteral("en_US");
    // Example: a documentation folder Docs, language fr_FR, and License with txt give
    // Docs/fr_FR/License.txt.
    return QStringLiteral("%1/%2/%3.%4").arg(m_documentation, language, fileName, extension);
}

void AboutTabWidget::loadTextFile(const QString& fileName, const QString& extension, QTextEdit* view,
                                  const QString& caption)
{
    const QString path = textFilePath(fileName, extension);
    QString text;
    // Three outcomes: a missing file is silent, an unreadable one is named in a warning, and text
    // that was read is shown.
    switch (ReadOutsideText(path, &text))
    {
    case OutsideTextResult::Missing:
        return; // the view stays empty, nothing is said
    case OutsideTextResult::Unreadable:
    {
        // The box is modal over this page and names the full path that could not be read.
        QMessageBox box(QMessageBox::Warning, caption, tr("Cannot read the file.\n") + path, QMessageBox::Ok,
                        this);
        box.setTextFormat(Qt::PlainText); // the path is the registry's
        box.exec();
        break;
    }
    case OutsideTextResult::Read:
        // setPlainText, so any tags in the file are shown as text.
        view->setPlainText(text);
        break;
    }
    // After the unreadable case the view is left empty and read-only.
    view->setReadOnly(true);
}

} // namespace vxdiag
