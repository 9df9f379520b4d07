#include "diagnostics/ui/settings/CmdSendDlg.h"

#include "diagnostics/ui/DiagWorkbench.h"
#include "didir/client/VXDidirSettings.h"
#include "didir/client/VXSDKDiagnostics.h"
#include "didir/client/VXSDKTest.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CCmdSendDlg::CCmdSendDlg(CVXDiagWorkbench* workbench, QWidget* parent)
    : QDialog(parent), m_pWorkbench(workbench), m_pDiagSDK(workbench->GetDiagSDK()),
      m_pDidirSettingsSDK(workbench->GetDidirSettingsSDK()), m_nDidir(workbench->GetCurrentDidir())
{
    auto* commandLabel = new QLabel(tr("Command:"), this);
    commandLabel->setMaximumWidth(70);
    m_pCommandEdit = new QLineEdit(this);
    m_pCommandEdit->setObjectName(QStringLiteral("commandEdit"));
    m_pCommandEdit->setMinimumWidth(130);
    m_pErrorLabel = new QLabel(tr("<font color=\"red\">* Wrong Syntax!</font>"), this);
    m_pErrorLabel->setObjectName(QStringLiteral("syntaxErrorLabel"));
    m_pErrorLabel->setTextFormat(Qt::RichText);
    m_pErrorLabel->hide();
    auto* top = new QHBoxLayout;
    top->addWidget(commandLabel);
    top->addWidget(m_pCommandEdit);
    top->addWidget(m_pErrorLabel);
    top->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto* sample = new QLabel(tr("(Sample command: b0, 0, 5, 0)"), this);
    m_pClearCheck = new QCheckBox(tr("Clear Command line after clicking Send button"), this);
    m_pClearCheck->setObjectName(QStringLiteral("clearAfterSendCheck"));

    auto* buttons = new QDialogButtonBox(Qt::Horizontal, this);
    QPushButton* send = buttons->addButton(tr("Send"), QDialogButtonBox::ActionRole);
    send->setObjectName(QStringLiteral("sendButton"));
    send->setDefault(true);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("closeButton"));
    QPushButton* clear = buttons->addButton(tr("Clear"), QDialogButtonBox::ActionRole);
    clear->setObjectName(QStringLiteral("clearButton"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(sample);
    layout->addSpacerItem(new QSpacerItem(40, 10));
    layout->addWidget(m_pClearCheck);
    layout->addSpacerItem(new QSpacerItem(40, 10));
    layout->addWidget(buttons);

    setWindowTitle(tr("Send Command"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(300, 150);
    setAttribute(Qt::WA_DeleteOnClose);

    connect(send, &QPushButton::clicked, this, &CCmdSendDlg::sendCmd);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(clear, &QPushButton::clicked, this, &CCmdSendDlg::clearCmdField);
    connect(m_pCommandEdit, &QLineEdit::textEdited, this, &CCmdSendDlg::checkErrorMsgFlag);
}

bool CCmdSendDlg::IsSyntaxErrorShown() const
{
    return !m_pErrorLabel->isHidden();
}

void CCmdSendDlg::sendCmd()
{
    const QString text = m_pCommandEdit->text();
    if (text.isEmpty())
        return;
    m_nDidir = m_pWorkbench->GetCurrentDidir();
    const unsigned char model = m_pDidirSettingsSDK->GetControllerModel(m_nDidir);
    QString line = text;
    const int count = parseCmd(line, model, m_table);
    if (count <= 0)
    {
        m_pErrorLabel->show();
        m_errorMsgFlag = true;
        return;
    }
    if (model < kFirstRawBlockModel)
    {
        for (int i = 0; i < count; ++i)
            m_pDiagSDK->SendControllerCommand(m_nDidir, m_table.commands[i][0], m_table.commands[i][1],
                                              m_table.commands[i][2], m_table.commands[i][3]);
    }
    else if (CVXSDK2Test* test = m_pWorkbench->GetTestSDK())
        test->SendRawDataToController(m_nDidir, 0, m_table.rawBytes, count);
    if (m_pClearCheck->isChecked())
        m_pCommandEdit->clear();
}

void CCmdSendDlg::clearCmdField()
{
    m_pCommandEdit->clear();
    m_pErrorLabel->hide();
    m_errorMsgFlag = false;
}

void CCmdSendDlg::checkErrorMsgFlag(const QString& text)
{
    (void)text;
    if (m_errorMsgFlag)
        m_pErrorLabel->hide();
}
