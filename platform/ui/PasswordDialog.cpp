/*
 * Builds the password dialog and the AuthenticationUi callbacks that show it.
 * MakeDialogAuthenticationUi returns four lambdas, each of which opens CPasswordDialog or a
 * warning box, or sets the wait cursor. Without a QApplication, the three dialog lambdas return at
 * once, and asking for the password then counts as Cancel. The constructor first calls
 * CreateControls to make every label and field, then applies the caller's texts through the
 * setters, which write into those widgets.
 */
#include "platform/ui/PasswordDialog.h"

#include "platform/ui/PlatformUi.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

AuthenticationUi MakeDialogAuthenticationUi(QWidget* parent)
{
    AuthenticationUi ui;
    ui.owner = parent;
    // Returns false on Cancel or when there is no GUI. On OK the caller's userName and password
    // are replaced by the fields' contents.
    ui.askPassword = [parent](QString& userName, QString& password, const QString& purpose)
    {
        // No dialog without a QApplication (a console path): as "Cancel".
        if (!HasWidgetApplication())
            return false;
        // The password field starts empty, also after a refused password:
        // the user types it again rather than editing what was refused.
        CPasswordDialog dialog(parent, userName, QString(), true);
        // With a purpose, the note becomes two lines: the purpose, a newline, then this sentence
        // with %1 replaced by userName.
        QString note =
            CPasswordDialog::tr("Type your own password, the password of the user %1.").arg(userName);
        if (!purpose.isEmpty())
            note = purpose + QLatin1Char('\n') + note;
        dialog.SetNote(note);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        userName = dialog.GetUserName();
        password = dialog.GetPassword();
        return true;
    };
    ui.warnWrongPassword = [parent]
    {
        if (!HasWidgetApplication())
            return;
        QMessageBox::warning(parent, QObject::tr("Authentication"),
                             QObject::tr("Incorrect password. Please try again."), QMessageBox::Ok);
    };
    ui.tellNotGranted = [parent]
    {
        if (!HasWidgetApplication())
            return;
        QMessageBox::warning(parent, QObject::tr("Authentication"),
                             CPasswordDialog::tr("The password was refused too often. The administrator "
                                                 "rights were not granted, and the program ends."),
                             QMessageBox::Ok);
    };
    // The wait cursor while a tool runs (only where there is a GUI).
    ui.setBusy = [](bool running)
    {
        // Checks for QGuiApplication rather than QApplication, so the cursor changes in any GUI
        // application. Calls with true and false must pair, because each restoreOverrideCursor
        // undoes one setOverrideCursor.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return;
        if (running)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    };
    return ui;
}

CPasswordDialog::CPasswordDialog(QWidget* parent, const QString& userName, const QString& password,
                                 bool userNameReadOnly, const QString& caption, const QString& prompt,
                                 const QString& userNameLabel, const QString& passwordLabel)
    : QDialog(parent)
{
    // Every setter below writes into widgets made here, and those pointers are null until then.
    // Called from the constructor, it runs this class's CreateControls even in a subclass that
    // overrides it.
    CreateControls();
    if (!userName.isEmpty())
        SetUserName(userName);
    if (!password.isEmpty())
        SetPassword(password);
    // Applied even when false, so that the focus and the standard prompt follow the flag. It runs
    // after SetUserName, so a preset name sends the focus to the password field.
    SetUserNameReadOnly(userNameReadOnly);
    if (!caption.isEmpty())
        setWindowTitle(caption);
    if (!prompt.isEmpty())
        SetPrompt(prompt);
    if (!userNameLabel.isEmpty())
        SetUserNameLabel(userNameLabel);
    if (!passwordLabel.isEmpty())
        SetPasswordLabel(passwordLabel);
}

CPasswordDialog::~CPasswordDialog() = default;

void CPasswordDialog::CreateControls()
{
    setWindowTitle(tr("Authentication"));
    // Parented to the dialog, the grid becomes its layout. Labels take column 0 and fields columns
    // 1 to 3, with the note in row 1 under the prompt.
    auto* grid = new QGridLayout(this);

    m_pPromptLabel = new QLabel(tr("Type your user name and password."), this);
    m_pPromptLabel->setObjectName(QStringLiteral("promptLabel"));
    grid->addWidget(m_pPromptLabel, 0, 1, 1, 3);
    m_pNoteLabel = new QLabel(this);
    m_pNoteLabel->setObjectName(QStringLiteral("noteLabel"));
    m_pNoteLabel->setTextFormat(Qt::PlainText);
    m_pNoteLabel->setWordWrap(true);
    // Hidden until SetNote gives it text, so an empty note takes no room in the layout.
    m_pNoteLabel->hide();
    grid->addWidget(m_pNoteLabel, 1, 1, 1, 3);

    m_pUserNameLabel = new QLabel(tr("User Name:"), this);
    m_pUserNameEdit = new QLineEdit(this);
    m_pUserNameEdit->setObjectName(QStringLiteral("userNameEdit"));
    m_pUserNameLabel->setBuddy(m_pUserNameEdit);
    grid->addWidget(m_pUserNameLabel, 2, 0);
    grid->addWidget(m_pUserNameEdit, 2, 1, 1, 3);

    m_pPasswordLabel = new QLabel(tr("Password:"), this);
    m_pPasswordEdit = new QLineEdit(this);
    m_pPasswordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_pPasswordEdit->setEchoMode(QLineEdit::Password);
    m_pPasswordLabel->setBuddy(m_pPasswordEdit);
    grid->addWidget(m_pPasswordLabel, 3, 0);
    grid->addWidget(m_pPasswordEdit, 3, 1, 1, 3);
    // The prompt and labels come from the caller, perhaps from outside: as written.
    for (QLabel* label : {m_pPromptLabel, m_pUserNameLabel, m_pPasswordLabel})
        label->setTextFormat(Qt::PlainText);

    auto* cancel = new QPushButton(tr("Cancel"), this);
    auto* ok = new QPushButton(tr("OK"), this);
    // As the default button, OK accepts the dialog when Enter is pressed in either field.
    ok->setDefault(true);
    grid->addWidget(cancel, 4, 2);
    grid->addWidget(ok, 4, 3);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

bool CPasswordDialog::GetUserPassword(QWidget* parent, QString& userName, QString& password,
                                      bool userNameReadOnly, const QString& caption, const QString& prompt,
                                      const QString& userNameLabel, const QString& passwordLabel)
{
    // No dialog without a QApplication (a console path): as "Cancel".
    if (!HasWidgetApplication())
        return false;
    CPasswordDialog dialog(parent, userName, password, userNameReadOnly, caption, prompt, userNameLabel,
                           passwordLabel);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    userName = dialog.GetUserName();
    password = dialog.GetPassword();
    return true;
}

QString CPasswordDialog::GetUserName() const
{
    return m_pUserNameEdit->text();
}
QString CPasswordDialog::GetPassword() const
{
    return m_pPasswordEdit->text();
}
void CPasswordDialog::SetUserName(const QString& userName)
{
    m_pUserNameEdit->setText(userName);
}
void CPasswordDialog::SetPassword(const QString& password)
{
    m_pPasswordEdit->setText(password);
}
void CPasswordDialog::SetUserNameReadOnly(bool readOnly)
{
    m_pUserNameEdit->setReadOnly(readOnly);
    // A fixed name is shown, but is no stop for Tab: what the user types
    // from the start goes into the password field, and the prompt asks for
    // the password alone (unless the caller gave its own).
    m_pUserNameEdit->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    // SetPrompt clears m_defaultPrompt, so a caller's prompt survives later changes of the
    // read-only flag.
    if (m_defaultPrompt)
        m_pPromptLabel->setText(readOnly ? tr("Type your password.")
                                         : tr("Type your user name and password."));
    // Focus goes to the password when the name is fixed or already filled, otherwise to the name.
    // For example, an editable but preset name still puts the cursor in the password field.
    if (readOnly || !m_pUserNameEdit->text().isEmpty())
        m_pPasswordEdit->setFocus(Qt::OtherFocusReason);
    else
        m_pUserNameEdit->setFocus(Qt::OtherFocusReason);
}
void CPasswordDialog::SetPrompt(const QString& prompt)
{
    m_defaultPrompt = false;
    m_pPromptLabel->setText(prompt);
}
void CPasswordDialog::SetUserNameLabel(const QString& label)
{
    m_pUserNameLabel->setText(label);
}
void CPasswordDialog::SetPasswordLabel(const QString& label)
{
    m_pPasswordLabel->setText(label);
}
void CPasswordDialog::SetNote(const QString& note)
{
    m_pNoteLabel->setText(note);
    m_pNoteLabel->setVisible(!note.isEmpty());
}
