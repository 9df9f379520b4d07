/*
 * Builds the about box from four AboutTabWidget pages: a description page and
 * intellectual-property and technical-support pages, each with a header, and a licence page
 * without one. Each page is filled by its setup call before it is added as a named tab in the same
 * order. GetPage returns pages by that tab order, and execAboutBox runs a parentless instance
 * modally on the stack.
 */
#include "diagnostics/ui/about/AboutBoxDialog.h"

#include "diagnostics/ui/about/AboutTabWidget.h"
#include "ui_AboutBoxDialog.h"

#include <QPushButton>

namespace vxdiag
{

CAboutBoxDialog::CAboutBoxDialog(QWidget* iconSource, const QString& title, const QString& program,
                                 const QString& description)
    : QDialog(nullptr), m_ui(new Ui::CAboutBoxDialog)
{
    m_ui->setupUi(this);
    setFixedSize(530, 450);
    setWindowTitle(title);

    m_pages[0] = new AboutTabWidget(program, iconSource);
    m_pages[0]->setDescription(description);
    // The empty name gives this page no header, so the licence text fills it.
    m_pages[1] = new AboutTabWidget(QString(), nullptr);
    m_pages[1]->setupLicense(title);
    m_pages[2] = new AboutTabWidget(program, iconSource);
    m_pages[2]->setupIntellectualProperty(title);
    m_pages[3] = new AboutTabWidget(program, iconSource);
    m_pages[3]->setupTechnicalSupport();
    const char* names[] = {"descriptionPage", "licensePage", "intellectualPropertyPage",
                           "technicalSupportPage"};
    const QString captions[] = {tr("Description"), tr("License"), tr("Intellectual Property"),
                                tr("Technical Support")};
    for (int i = 0; i < 4; ++i)
    {
        m_pages[i]->setObjectName(QLatin1String(names[i]));
        m_ui->tabWidget->addTab(m_pages[i], captions[i]);
    }
    QPushButton* ok = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("okButton"));
    connect(ok, &QPushButton::clicked, this, &CAboutBoxDialog::OnOk);
}

CAboutBoxDialog::~CAboutBoxDialog() = default;

QTabWidget* CAboutBoxDialog::GetTabWidget() const
{
    return m_ui->tabWidget;
}

AboutTabWidget* CAboutBoxDialog::GetPage(int index) const
{
    // Indices outside 0 to 3 give null instead of reading past the array.
    return index >= 0 && index < 4 ? m_pages[index] : nullptr;
}

void CAboutBoxDialog::OnOk()
{
    close();
}

int CAboutBoxDialog::execAboutBox(QWidget* iconSource, const QString& title, const QString& program,
                                  const QString& description)
{
    // The dialog lives on the stack and is destroyed when exec returns; the pages go with it,
    // because addTab made them children of the tab widget.
    CAboutBoxDialog dialog(iconSource, title, program, description);
    return dialog.exec();
}

} // namespace vxdiag
