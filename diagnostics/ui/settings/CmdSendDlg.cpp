/*
 * Runs a small dialog that parses one line of command text and sends the result to the controller
 * of the board selected at that moment. sendCmd reads the board and its controller model on each
 * send and passes the line to parseCmd, which fills m_table. Depending on the model, it then makes
 * one SDK call per parsed four-byte command or one raw write of the parsed bytes. A failed parse
 * shows the syntax error label, which the next edit or Clear hides again.
 */
#include "diagnostics/ui/settings/CmdSendDlg.h"

#include "diagnostics/ui/DiagWorkbench.h"
#include "didir/client/VXDidirSettings.h"
#include "didir/client/VXSDKDiagnostics.h"
#include "didir/client/VXSDKTest.h"

#include "ui_CmdSendDlg.h"

#include <QPushButton>

namespace vxdiag
{

CCmdSendDlg::CCmdSendDlg(CVXDiagWorkbench* workbench, QWidget* parent)
    : QDialog(parent), m_pWorkbench(workbench), m_pDiagSDK(workbench->GetDiagSDK()),
      m_pDidirSettingsSDK(workbench->GetDidirSettingsSDK()), m_nDidir(workbench->GetCurrentDidir()),
      m_ui(new Ui::CCmdSendDlg)
{
    m_ui->setupUi(this);
    // The error label stays hidden until a parse fails.
    m_ui->syntaxErrorLabel->hide();
    // Send first and the dialog's default button (Enter in the line sends),
    // then Close, then Clear.
    QPushButton* send = new QPushButton(tr("Send"), this);
    send->setObjectName(QStringLiteral("sendButton"));
    m_ui->buttonBox->addButton(send, QDialogButtonBox::ActionRole);
    send->setDefault(true);
    QPushButton* close = m_ui->buttonBox->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("closeButton"));
    QPushButton* clear = m_ui->buttonBox->addButton(tr("Clear"), QDialogButtonBox::ActionRole);
    clear->setObjectName(QStringLiteral("clearButton"));
    // The box hands its focus to its default button; after the box's last
    // button that sent Tab back to Send instead of on to the line.
    m_ui->buttonBox->setFocusProxy(nullptr);

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(300, 150);
    setAttribute(Qt::WA_DeleteOnClose);

    connect(send, &QPushButton::clicked, this, &CCmdSendDlg::sendCmd);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(clear, &QPushButton::clicked, this, &CCmdSendDlg::clearCmdField);
    connect(m_ui->commandEdit, &QLineEdit::textEdited, this, &CCmdSendDlg::checkErrorMsgFlag);
}

CCmdSendDlg::~CCmdSendDlg() = default;

bool CCmdSendDlg::IsSyntaxErrorShown() const
{
    return !m_ui->syntaxErrorLabel->isHidden();
}

void CCmdSendDlg::sendCmd()
{
    const QString text = m_ui->commandEdit->text();
    if (text.isEmpty())
        return;
    // The board is read again on every send, so the dialog follows the workbench's selection for
    // as long as it stays open.
    m_nDidir = m_pWorkbench->GetCurrentDidir();
    const unsigned char model = m_pDidirSettingsSDK->GetControllerModel(m_nDidir);
    QString line = text;
    // parseCmd works on a copy of the text; a count of zero or less means the line was rejected
    // and nothing is sent.
    const int count = parseCmd(line, model, m_table);
    if (count <= 0)
    {
        m_ui->syntaxErrorLabel->show();
        m_errorMsgFlag = true;
        return;
    }
    // Below kFirstRawBlockModel, count is used as the number of four-byte rows of
    // m_table.commands; from it on, count bytes of m_table.rawBytes go out in one write, and only
    // when the workbench offers a test interface.
    if (model < kFirstRawBlockModel)
    {
        for (int i = 0; i < count; ++i)
            m_pDiagSDK->SendControllerCommand(m_nDidir, m_table.commands[i][0], m_table.commands[i][1],
                                              m_table.commands[i][2], m_table.commands[i][3]);
    }
    else if (CVXSDK2Test* test = m_pWorkbench->GetTestSDK())
        test->SendRawDataToController(m_nDidir, 0, m_table.rawBytes, count);
    // The line is kept after a send unless the clear-after-send box is checked, so the same
    // command can be sent again with Enter.
    if (m_ui->clearAfterSendCheck->isChecked())
        m_ui->commandEdit->clear();
}

void CCmdSendDlg::clearCmdField()
{
    m_ui->commandEdit->clear();
    m_ui->syntaxErrorLabel->hide();
    m_errorMsgFlag = false;
}

void CCmdSendDlg::checkErrorMsgFlag(const QString& text)
{
    (void)text;
    // Any edit made after an error hides the label; the text is not checked again until the next
    // send.
    if (m_errorMsgFlag)
        m_ui->syntaxErrorLabel->hide();
}

} // namespace vxdiag
