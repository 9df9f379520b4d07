// Shared helpers of the add-on's in-process tests: a UNO component context
// bootstrapped from the office's type libraries with the add-on registered,
// and the add-on library's three exported functions.
#pragma once

#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/URL.hpp>
#include <cppuhelper/factory.hxx>
#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Sequence.hxx>
#include <rtl/ustring.hxx>

#include <string>

namespace officeaddon_test
{

using rtl::OUString;
namespace css = ::com::sun::star;

constexpr char kImplementationName[] = "org.openoffice.Office.addon.veltra";
constexpr char kProtocol[] = "org.openoffice.Office.addon.veltra:";

// Value of a variable the test registration passes in; fails the test when unset.
std::string requiredEnv(const char* name);
std::string toStd(const OUString& s);
OUString fileUrl(const std::string& path);

// One context per process, created on first use and kept to the end: its
// service manager knows the URE's services and the add-on's implementation.
css::uno::Reference<css::uno::XComponentContext> componentContext();

// The add-on library, loaded once and never unloaded.
struct ComponentExports
{
    component_getImplementationEnvironmentFunc getEnvironment = nullptr;
    component_writeInfoFunc writeInfo = nullptr;
    component_getFactoryFunc getFactory = nullptr;
};
const ComponentExports& componentExports();

// An argument list for XInitialization::initialize.
template <typename... T> css::uno::Sequence<css::uno::Any> anys(const T&... values)
{
    const css::uno::Any items[] = {css::uno::Any(values)...};
    return css::uno::Sequence<css::uno::Any>(items, sizeof...(T));
}

// A command URL split the way the office's URL transformer splits it.
css::util::URL commandUrl(const OUString& protocol, const OUString& path);

} // namespace officeaddon_test
