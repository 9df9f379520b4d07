// Helpers shared by the XML tests.
#pragma once

#include "platform/files/FilePath.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace xmltest
{

// Decimal comma check: what printf makes of 1.5 in the current locale.
inline std::string PrintfOneAndHalf()
{
    char text[16];
    snprintf(text, sizeof text, "%.2f", 1.5);
    return text;
}

// Puts the process under a German locale for the guard's lifetime, as a Qt
// program does when the environment asks for it.
class GermanLocale
{
public:
    GermanLocale()
    {
        const char* old = setlocale(LC_ALL, nullptr);
        m_old = old ? old : "C";
        m_ok = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && PrintfOneAndHalf() == "1,50";
    }
    ~GermanLocale() { setlocale(LC_ALL, m_old.c_str()); }
    // False when the locale is not installed (run `make deps`).
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

#define REQUIRE_GERMAN_LOCALE(guard)                                                                         \
    ASSERT_TRUE((guard).ok()) << "locale de_DE.UTF-8 is missing: run `make deps` (deps/install.sh)"

// When VX_SET_LOCALE_FROM_ENV is set, the whole test program runs in the
// locale of the environment (LC_ALL=de_DE.UTF-8 in the extra CTest runs).
class LocaleFromEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (getenv("VX_SET_LOCALE_FROM_ENV") == nullptr)
            return;
        ASSERT_NE(setlocale(LC_ALL, ""), nullptr) << "locale of the environment is missing: run `make deps`";
        if (const char* all = getenv("LC_ALL"); all && std::string(all).rfind("de_DE", 0) == 0)
        {
            ASSERT_EQ(PrintfOneAndHalf(), "1,50");
        }
    }
};

inline CVeltraFilePath PathOf(const std::string& path)
{
    return CVeltraFilePath(CAtlString(path.c_str()));
}

} // namespace xmltest

// Registers the locale environment in every test program that includes this.
static ::testing::Environment* const g_xmlLocaleEnvironment =
    ::testing::AddGlobalTestEnvironment(new xmltest::LocaleFromEnvironment);
