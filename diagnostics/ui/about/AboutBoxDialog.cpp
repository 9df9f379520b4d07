#include "diagnostics/ui/about/AboutBoxDialog.h"

#include "diagnostics/core/DiagSettings.h"
#include "platform/app/BuildInfo.h"
#include "ui_AboutBoxDialog.h"

namespace vxdiag
{

CAboutBoxDialog::CAboutBoxDialog(QWidget* parent, const QString& title, const QString& program,
                                 const QString& description)
    : QDialog(parent), m_ui(new Ui::CAboutBoxDialog)
{
    m_ui->setupUi(this);
    setWindowTitle(title);
    QFont bold = m_ui->programLabel->font();
    bold.setWeight(QFont::Bold);
    m_ui->programLabel->setFont(bold);
    m_ui->programLabel->setText(program);
    m_ui->versionLabel->setText(
        tr("Version %1 (built %2)")
            .arg(QString::fromLatin1(BuildNumberText()), QString::fromLatin1(BuildDateText())));
    m_ui->descriptionLabel->setText(description);
    m_ui->copyrightLabel->setText(QString::fromUtf8(diag::kCopyrightText));
    m_ui->supportLabel->setText(tr("Technical support: %1").arg(QString::fromUtf8(diag::kSupportPhone)));
}

CAboutBoxDialog::~CAboutBoxDialog() = default;

QString CAboutBoxDialog::ProgramText() const
{
    return m_ui->programLabel->text();
}

QString CAboutBoxDialog::VersionText() const
{
    return m_ui->versionLabel->text();
}

int CAboutBoxDialog::execAboutBox(QWidget* parent, const QString& title, const QString& program,
                                  const QString& description)
{
    CAboutBoxDialog dialog(parent, title, program, description);
    return dialog.exec();
}

} // namespace vxdiag
