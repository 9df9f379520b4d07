#include "inkprefs/ui/TactivaPreferences.h"

#include "inkprefs/core/HelpLauncher.h"
#include "ui_TactivaPreferences.h"

#include <QCheckBox>
#include <QIcon>
#include <QPushButton>

namespace inkprefs
{

namespace
{

// Lets the widget take the size its contents ask for and keeps it there.
void FixToLaidOutSize(QWidget* widget)
{
    widget->adjustSize();
    const QSize size = widget->size();
    widget->setMinimumSize(size);
    widget->setMaximumSize(size);
    widget->setFixedSize(size);
}

// What a push button needs beside its text: frame and padding.
const int kButtonTextMargin = 16;

int TextWidthOf(const QPushButton* button)
{
    return button->fontMetrics().horizontalAdvance(button->text());
}

} // namespace

CTactivaPreferences::CTactivaPreferences(QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint), m_ui(new Ui::CTactivaPreferences)
{
    LoadPreferences();
    m_ui->setupUi(this);
    setWindowIcon(QIcon());
    SetPreferences(Preferences());
    // The buttons are 60 x 25 for the English texts; a longer translation
    // ("Abbrechen") widens its button instead of being cut.
    for (QPushButton* button : {m_ui->btnHelp, m_ui->btnOk, m_ui->btnCancel})
        button->setFixedSize(
            button->minimumSize().expandedTo(QSize(TextWidthOf(button) + kButtonTextMargin, 0)));
    FixToLaidOutSize(m_ui->groupBoxLayout);
    FixToLaidOutSize(m_ui->groupBox);
    resize(size().expandedTo(minimumSizeHint()));
    FixToLaidOutSize(this);

    connect(m_ui->btnHelp, &QPushButton::clicked, this, &CTactivaPreferences::OnHelp);
    connect(m_ui->btnOk, &QPushButton::clicked, this, &CTactivaPreferences::OnOk);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &CTactivaPreferences::OnCancel);
    connect(m_ui->chkImpress, &QCheckBox::toggled, this, &CTactivaPreferences::OnChkImpress);
    connect(m_ui->chkDraw, &QCheckBox::toggled, this, &CTactivaPreferences::OnChkDraw);
    connect(m_ui->chkCalc, &QCheckBox::toggled, this, &CTactivaPreferences::OnChkCalc);
    connect(m_ui->chkWriter, &QCheckBox::toggled, this, &CTactivaPreferences::OnChkWriter);
}

CTactivaPreferences::~CTactivaPreferences() = default;

InkPreferences CTactivaPreferences::Preferences() const
{
    InkPreferences preferences;
    preferences.impress = m_bImpress;
    preferences.draw = m_bDraw;
    preferences.calc = m_bCalc;
    preferences.writer = m_bWriter;
    return preferences;
}

void CTactivaPreferences::SetPreferences(const InkPreferences& preferences)
{
    m_bImpress = preferences.impress;
    m_bDraw = preferences.draw;
    m_bCalc = preferences.calc;
    m_bWriter = preferences.writer;
    m_ui->chkImpress->setChecked(m_bImpress);
    m_ui->chkDraw->setChecked(m_bDraw);
    m_ui->chkCalc->setChecked(m_bCalc);
    m_ui->chkWriter->setChecked(m_bWriter);
}

void CTactivaPreferences::LoadPreferences()
{
    const InkPreferences preferences = LoadInkPreferences();
    m_bImpress = preferences.impress;
    m_bDraw = preferences.draw;
    m_bCalc = preferences.calc;
    m_bWriter = preferences.writer;
}

bool CTactivaPreferences::SavePreferences()
{
    return SaveInkPreferencesOrWarn(Preferences());
}

void CTactivaPreferences::OnHelp()
{
    ShowHelpTopic(kPreferencesHelpTopic, tr("Cannot open Help."));
}

void CTactivaPreferences::OnOk()
{
    accept();
}

void CTactivaPreferences::OnCancel()
{
    reject();
}

void CTactivaPreferences::OnChkImpress(bool bChecked)
{
    m_bImpress = bChecked;
}

void CTactivaPreferences::OnChkDraw(bool bChecked)
{
    m_bDraw = bChecked;
}

void CTactivaPreferences::OnChkCalc(bool bChecked)
{
    m_bCalc = bChecked;
}

void CTactivaPreferences::OnChkWriter(bool bChecked)
{
    m_bWriter = bChecked;
}

void CTactivaPreferences::done(int result)
{
    if (m_ended)
    {
        QDialog::done(result);
        return;
    }
    // On OK the switches are written first: a save that fails is reported
    // and the dialog stays open with the ticks as the user left them, so
    // nothing chosen is lost.
    if (result == Accepted && !SavePreferences())
        return;
    m_ended = true;
    QDialog::done(result);
    emit Ended();
}

} // namespace inkprefs
