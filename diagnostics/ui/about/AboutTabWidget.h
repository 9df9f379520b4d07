// One page of the about box. Every page but the licence has a header: the
// program's icon, name, a short text and the legal warning. The page kinds:
// the description; the licence and the intellectual-property texts, read
// from the documentation folder in the user's language; the technical
// support page with the build, the maker's address, phone and fax, and the
// e-mail and web addresses as links.
//
// Texts from files are shown as plain text; a missing file leaves its view
// empty, one that is there but cannot be read is named in a warning.
//
// Thread: the GUI thread.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QGridLayout;
class QLabel;
class QTextEdit;
class QVBoxLayout;

namespace vxdiag
{

class AboutTabWidget : public QWidget
{
    Q_OBJECT

public:
    // An empty name builds no header; iconSource gives the header's icon.
    AboutTabWidget(const QString& programName, QWidget* iconSource);

    void setDescription(const QString& description);
    // title: the about box's title, the caption of a file warning.
    void setupLicense(const QString& title);
    void setupIntellectualProperty(const QString& title);
    void setupTechnicalSupport();

    // "%1/%2/%3.%4": documentation folder, language ("LanguageID", en_US
    // when unset or unsafe), file name, extension.
    QString textFilePath(const QString& fileName, const QString& extension) const;
    void loadTextFile(const QString& fileName, const QString& extension, QTextEdit* view,
                      const QString& caption);

public slots:
    void on_web_clicked();
    void on_email_clicked();

private:
    QPointer<QWidget> m_iconSource;
    QVBoxLayout* m_pageLayout = nullptr;
    QGridLayout* m_headerGrid = nullptr;
    QVBoxLayout* m_nameLayout = nullptr;
    QVBoxLayout* m_supportLayout = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_warning = nullptr;
    QString m_web;
    QString m_email;
    QString m_copyright;
    QString m_documentation;
};

} // namespace vxdiag
