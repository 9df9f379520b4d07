/*
 * Builds the proxy dialog in code and drives it for the two questions of the process's proxy
 * prompt. EditProxy copies host, port and credentials into an editable dialog and writes all four
 * back only when it is accepted. Ask fills the same form, switches it to the read-only credential
 * request (adding the refusal line when asked again) and writes back only user and password. A
 * credential question from a thread other than the GUI thread re-enters Ask on the GUI thread
 * through RunOnGuiThread and returns its answer. Each dialog lives on the stack for one exec, and
 * both entry points answer false without a QApplication.
 */
#include "platform/ui/ProxyAuth.h"

#include "platform/ui/PlatformUi.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpacerItem>
#include <QThread>
#include <QVBoxLayout>

namespace
{

// The port field's validator accepts whole numbers in this range only: 1 and 65534 are acceptable,
// 0 and 65535 are not.
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65534;

// Layouts inside the dialog: no margin, spacing 6.
template <typename Layout> Layout* InnerLayout()
{
    auto* layout = new Layout();
    // With zero margins the only border is the outer layout's 9 pixels, so nested rows are not
    // indented any further.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return layout;
}

} // namespace

bool CProxyDialogPrompt::EditProxy(QWidget* parent, CAtlString& host, int& port, CAtlString& user,
                                   CAtlString& password)
{
    if (!HasWidgetApplication())
        return false;
    // The fields start with the caller's current values, so pressing OK without changes writes the
    // same values back.
    ProxyAuth dialog(parent);
    dialog.SetHost(QString(host));
    dialog.SetPort(port);
    dialog.SetUserName(QString(user));
    dialog.SetPassword(QString(password));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    dialog.setParent(nullptr);
    // On Cancel all four out values keep what the caller passed in.
    if (!accepted)
        return false;
    host = CAtlString(dialog.GetHost());
    // GetPort gives 0 when the field holds no number, so an emptied port field is written back as
    // 0.
    port = dialog.GetPort();
    user = CAtlString(dialog.GetUserName());
    password = CAtlString(dialog.GetPassword());
    return true;
}

bool CProxyDialogPrompt::AskCredentials(const CAtlString& host, int port, CAtlString& user,
                                        CAtlString& password)
{
    return Ask(host, port, user, password, false);
}

bool CProxyDialogPrompt::AskCredentialsAgain(const CAtlString& host, int port, CAtlString& user,
                                             CAtlString& password)
{
    return Ask(host, port, user, password, true);
}

bool CProxyDialogPrompt::Ask(const CAtlString& host, int port, CAtlString& user, CAtlString& password,
                             bool refused)
{
    // Without a QApplication (a console path) no dialog can be built: "Cancel".
    if (!HasWidgetApplication())
        return false;
    QCoreApplication* application = QCoreApplication::instance();
    // Downloads ask on their own thread; the dialog belongs to the GUI thread.
    if (QThread::currentThread() != application->thread())
    {
        // The lambda captures by reference, which holds because RunOnGuiThread waits until the
        // work has run. The nested Ask runs on the GUI thread and so takes the dialog branch. When
        // RunOnGuiThread returns false, accepted stays false, which reads as Cancel.
        bool accepted = false;
        RunOnGuiThread([&] { accepted = Ask(host, port, user, password, refused); });
        return accepted;
    }
    // Ask receives no widget, so the dialog has no parent.
    ProxyAuth dialog(nullptr);
    dialog.SetHost(QString(host));
    dialog.SetPort(port);
    dialog.SetUserName(QString(user));
    dialog.SetPassword(QString(password));
    // This must come after SetUserName, because SetCredentialMode chooses the focus from whether
    // the user field is empty.
    dialog.SetCredentialMode();
    if (refused)
        dialog.SetRefused();
    // Host and port are never written back here. On Cancel, user and password stay as passed.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    user = CAtlString(dialog.GetUserName());
    password = CAtlString(dialog.GetPassword());
    return true;
}

// The Form struct is owned through m_pForm and deleted in the destructor. The widgets it points to
// are created as children of the dialog and are destroyed with it.
ProxyAuth::ProxyAuth(QWidget* parent) : QDialog(parent), m_pForm(new Form)
{
    BuildForm();
}

ProxyAuth::~ProxyAuth()
{
    delete m_pForm;
}

void ProxyAuth::BuildForm()
{
    Form& f = *m_pForm;
    setModal(true);
    // Delete-on-close is off because EditProxy and Ask create the dialog on the stack, and
    // deleting it on close would destroy an object its scope still owns. With QuitOnClose off,
    // closing this dialog never counts as the last window closing.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(tr("Proxy Authentication"));
    // Minimum and maximum height are both 175, so the dialog is fixed in height and can only
    // change width, between 298 and 500. SetRefused lifts the height limit.
    setMinimumSize(298, 175);
    setMaximumSize(500, 175);
    resize(340, 175);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(9, 9, 9, 9);
    outer->setSpacing(6);

    f.refusedLabel = new QLabel(tr("The proxy refused the user name and password. Please try again."), this);
    // The object name lets tests find this line with findChild.
    f.refusedLabel->setObjectName(QStringLiteral("refusedLabel"));
    f.refusedLabel->setWordWrap(true);
    // A hidden widget takes no room in the layout, so the fixed 175 height fits the form without
    // this line.
    f.refusedLabel->hide();
    outer->addWidget(f.refusedLabel);

    auto* fields = InnerLayout<QHBoxLayout>();

    auto* labels = InnerLayout<QVBoxLayout>();
    const Qt::Alignment labelAlignment = Qt::AlignRight | Qt::AlignVCenter;
    f.hostLabel = new QLabel(tr("Proxy Host:"), this);
    f.userLabel = new QLabel(tr("User Name:"), this);
    f.passwordLabel = new QLabel(tr("Password:"), this);
    // The labels are right-aligned so each sits against the field beside it.
    for (QLabel* label : {f.hostLabel, f.userLabel, f.passwordLabel})
    {
        label->setAlignment(labelAlignment);
        labels->addWidget(label);
    }

    auto* edits = InnerLayout<QVBoxLayout>();
    auto* hostRow = InnerLayout<QHBoxLayout>();
    f.hostEdit = new QLineEdit(this);
    f.hostEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    f.colonLabel = new QLabel(QStringLiteral(":"), this);
    QFont colonFont(QStringLiteral("Sans Serif"), 11);
    colonFont.setBold(true);
    f.colonLabel->setFont(colonFont);
    f.colonLabel->setAlignment(Qt::AlignCenter);
    // The port field is capped at 50 pixels wide, and the host field's Expanding policy takes the
    // rest of the row.
    f.portEdit = new QLineEdit(this);
    f.portEdit->setMaximumWidth(50);
    // The validator is parented to the field and is deleted with it.
    f.portEdit->setValidator(new QIntValidator(kLowestPort, kHighestPort, f.portEdit));
    hostRow->addWidget(f.hostEdit);
    hostRow->addWidget(f.colonLabel);
    hostRow->addWidget(f.portEdit);
    edits->addLayout(hostRow);
    f.userEdit = new QLineEdit(this);
    edits->addWidget(f.userEdit);
    f.passwordEdit = new QLineEdit(this);
    f.passwordEdit->setEchoMode(QLineEdit::Password);
    f.passwordEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    edits->addWidget(f.passwordEdit);

    fields->addLayout(labels);
    fields->addLayout(edits);
    outer->addLayout(fields);
    // The expanding spacer takes any extra height, which keeps the buttons at the bottom when
    // SetRefused makes the dialog taller.
    outer->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* buttons = InnerLayout<QHBoxLayout>();
    // Pushes OK and Cancel to the right edge.
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    f.okButton = new QPushButton(tr("OK"), this);
    f.cancelButton = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(f.okButton);
    buttons->addWidget(f.cancelButton);
    outer->addLayout(buttons);

    // The clicks go to this class's accept and reject slots, which end exec with Accepted or
    // Rejected.
    connect(f.okButton, &QPushButton::clicked, this, &ProxyAuth::accept);
    connect(f.cancelButton, &QPushButton::clicked, this, &ProxyAuth::reject);

    // The chain covers the four edits and the two buttons; no label is in it. The tests check the
    // chain with TabChainProblem.
    setTabOrder(f.hostEdit, f.portEdit);
    setTabOrder(f.portEdit, f.userEdit);
    setTabOrder(f.userEdit, f.passwordEdit);
    setTabOrder(f.passwordEdit, f.okButton);
    setTabOrder(f.okButton, f.cancelButton);
}

void ProxyAuth::SetRefused()
{
    // The line takes its height above the fixed form.
    m_pForm->refusedLabel->show();
    // BuildForm capped the height at 175, so without lifting the cap the resize below would be
    // clamped back. The added 6 is the outer layout's spacing. For example, a label whose size
    // hint is 30 high gives 175 + 30 + 6 = 211.
    setMaximumHeight(QWIDGETSIZE_MAX);
    resize(width(), 175 + m_pForm->refusedLabel->sizeHint().height() + 6);
}

QString ProxyAuth::GetHost() const
{
    return m_pForm->hostEdit->text();
}
void ProxyAuth::SetHost(const QString& host)
{
    m_pForm->hostEdit->setText(host);
}
int ProxyAuth::GetPort() const
{
    // QString::toInt yields 0 for text that is not a number, such as "abc" or an empty field.
    return m_pForm->portEdit->text().toInt();
}
void ProxyAuth::SetPort(int port)
{
    m_pForm->portEdit->setText(QString::number(port));
}
QString ProxyAuth::GetUserName() const
{
    return m_pForm->userEdit->text();
}
void ProxyAuth::SetUserName(const QString& user)
{
    m_pForm->userEdit->setText(user);
}
QString ProxyAuth::GetPassword() const
{
    return m_pForm->passwordEdit->text();
}
void ProxyAuth::SetPassword(const QString& password)
{
    m_pForm->passwordEdit->setText(password);
}

void ProxyAuth::SetCredentialMode()
{
    setWindowTitle(tr("Proxy Authentication Required"));
    // In the Active and Inactive groups, Base (the field background) takes the Window colour, so
    // the read-only host and port look like part of the dialog rather than editable fields. The
    // Disabled group is left unchanged.
    for (QLineEdit* edit : {m_pForm->hostEdit, m_pForm->portEdit})
    {
        edit->setReadOnly(true);
        QPalette palette = edit->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
        edit->setPalette(palette);
    }
    // With the user name known (stored or given), what the user types at
    // once is the password.
    if (m_pForm->userEdit->text().isEmpty())
        m_pForm->userEdit->setFocus();
    else
        m_pForm->passwordEdit->setFocus();
}

// Both are declared as slots, so they can also be called by name through
// QMetaObject::invokeMethod, as the tests do. Both only forward to QDialog.
void ProxyAuth::accept()
{
    QDialog::accept();
}

void ProxyAuth::reject()
{
    QDialog::reject();
}
