// The preferences dialog: four switches, one per office application, for the
// ink feature, and a Help button that opens the board software's help
// centre. OK saves the four switches and closes the dialog (a failed save
// is reported and the dialog stays open as the user left it); Cancel and
// the window's close button drop the changes.
//
// Object names for tests: the dialog "dlgTactiva", the check boxes
// "chkImpress", "chkDraw", "chkCalc", "chkWriter", the buttons "btnHelp",
// "btnOk", "btnCancel".
//
// Thread: the GUI thread.
#pragma once

#include "inkprefs/core/InkPreferences.h"

#include <QDialog>

#include <memory>

namespace Ui
{
class CTactivaPreferences;
}

namespace inkprefs
{

class CTactivaPreferences : public QDialog
{
    Q_OBJECT

public:
    // Reads the record and builds the form with the stored states.
    explicit CTactivaPreferences(QWidget* parent = nullptr);
    ~CTactivaPreferences() override;

    // The switches as the dialog holds them.
    InkPreferences Preferences() const;
    // Sets the switches and their check boxes.
    void SetPreferences(const InkPreferences& preferences);

    // Reads the four values into the switches.
    void LoadPreferences();
    // Writes the four switches (a failure is shown in a warning box).
    bool SavePreferences();

signals:
    // The dialog has closed and, after OK, saved: the program may end.
    void Ended();

public slots:
    void OnHelp();
    void OnOk();
    void OnCancel();
    void OnChkImpress(bool bChecked);
    void OnChkDraw(bool bChecked);
    void OnChkCalc(bool bChecked);
    void OnChkWriter(bool bChecked);

protected:
    void done(int result) override;

private:
    std::unique_ptr<Ui::CTactivaPreferences> m_ui;
    bool m_bImpress = false;
    bool m_bDraw = false;
    bool m_bCalc = false;
    bool m_bWriter = false;
    bool m_ended = false;
};

} // namespace inkprefs
