// The console probe without Qt Gui: the few Gui symbols that the system
// colour lookup of the files layer refers to are defined here, so that the
// linker (with --as-needed) drops libQt6Gui and what it brings. Nothing on
// the probe's --help path calls them; a call would abort. This variant shows
// what the console program costs once its libraries link Qt6::Core only.
#include <QGuiApplication>
#include <QPalette>

#include <cstdlib>

const QMetaObject QGuiApplication::staticMetaObject = {};

QPalette QGuiApplication::palette()
{
    std::abort();
}

QPalette::QPalette()
{
    std::abort();
}

QPalette::~QPalette() {}

const QBrush& QPalette::brush(ColorGroup, ColorRole) const
{
    std::abort();
}

int QColor::red() const noexcept
{
    std::abort();
}

int QColor::green() const noexcept
{
    std::abort();
}

int QColor::blue() const noexcept
{
    std::abort();
}
