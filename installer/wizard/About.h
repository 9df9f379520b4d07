// The installer's about and licence dialog. Everything it shows comes from
// the setup configuration: a licence tab with the organisation's licence
// text and an about tab with the side panel (logo, gallery name, about
// text). ShowLicense turns it into the consent screen ("Accept" /
// "Decline"). Files are read as UTF-8, bounded. GUI thread only.
#pragma once

#include "drawing/OutsideMarkup.h"
#include "installer/core/Configuration.h"
#include "installer/wizard/TranslateHtml.h"

#include <QDialog>

#include <memory>

#include "ui_About.h"

namespace quorvane
{

class About : public QDialog, public Ui::AboutDialog
{
    Q_OBJECT
public:
    // The configuration must hold its three records.
    explicit About(const std::shared_ptr<CConfiguration>& configuration, QWidget* parent = nullptr);
    ~About() override;

    bool HasContent() const { return m_hasLicense || m_hasAbout; }
    bool HasLicense() const { return m_hasLicense; }
    // The licence alone for consent: 1 accepted (or nothing to accept),
    // 0 declined, Escape or closed. Changes the dialog for good.
    int ShowLicense();
    // Modal at its natural size, fixed; hidden again when closed.
    int ShowModal();

    bool LoadLicense();
    bool LoadAbout();

public slots:
    void OnOk();
    void OnCancel();

protected:
    // A language change retranslates the form and the title; the consent
    // keeps "Accept" and "Decline" through it, where the button box alone
    // would put back its standard texts.
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateWindowTitle();
    void SetConsentTexts();

    bool m_hasLicense = false;
    bool m_hasAbout = false;
    std::shared_ptr<CConfiguration> m_configuration;
};

// The organisation's logo, or the placeholder picture when it is not set or
// does not load (read through the opener for outside files, at most
// kMaxLogoBytes).
QPixmap LoadSideImage(const CConfiguration& configuration);

// Kept beside the other bounds of text from outside (drawing/OutsideMarkup.h).
inline constexpr size_t kMaxCollectionTextBytes = VDOutsideMarkup::MaximumOutsideTextBytes;
inline constexpr size_t kMaxLogoBytes = size_t(16) << 20;

// A text of the collection (licence, about or splash text) as UTF-8, read
// through the opener for outside files: a FIFO, device or folder is refused
// at once. Past kMaxCollectionTextBytes the text is cut, with a line saying
// so. False when there is no such file or it cannot be read; a file that is
// there but cannot be read is named on standard error with the reason.
bool ReadCollectionText(const CVeltraFilePath& path, QString& text);

// The splash text the reading dialog shows (translated as it shows it);
// empty when the collection shows none.
QString ReadSplashText(const CConfiguration& configuration);

} // namespace quorvane
