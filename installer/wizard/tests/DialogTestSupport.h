// Shared pieces of the dialog tests: a setup configuration in a folder of
// the test's own, the test translations, and window pictures for a person
// to look at.
#pragma once

#include "installer/core/Configuration.h"
#include "testing/Sandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace dialogtest
{

inline CAtlString W(const std::string& utf8)
{
    return CAtlString(utf8.c_str());
}

// A configuration whose files live in folder; names are relative to it.
inline std::shared_ptr<quorvane::CConfiguration> MakeConfiguration(const std::string& folder)
{
    auto configuration = std::make_shared<quorvane::CConfiguration>();
    configuration->SourceFolder = CVeltraDirectoryPath(W(folder));
    configuration->Application->Title = W("Gallery Ω");
    configuration->Gallery->Name = W("Sea Shells");
    return configuration;
}

// The test translations (contexts of the dialogs and of the about text),
// installed while the object lives.
class ScopedTranslations
{
public:
    ScopedTranslations()
    {
        m_loaded = m_translator.load(QString::fromUtf8(WIZARD_TEST_QM));
        if (m_loaded)
            QCoreApplication::installTranslator(&m_translator);
    }
    ~ScopedTranslations() { QCoreApplication::removeTranslator(&m_translator); }
    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

// The window's child of that object name and class, found as a user of the
// window's widgets finds them (a test failure when there is none).
template <class T> T* Child(const QObject* window, const char* name)
{
    T* child = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// build/screenshots/<name>.png
inline void SaveScreenshot(QWidget* window, const char* name)
{
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    const QString path =
        QStringLiteral(SCREENSHOT_DIR "/") + QString::fromUtf8(name) + QStringLiteral(".png");
    EXPECT_TRUE(window->grab().save(path, "PNG")) << path.toStdString();
}

} // namespace dialogtest
