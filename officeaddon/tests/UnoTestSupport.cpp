/*
 * Helpers for the add-on's in-process tests: they read required environment variables, convert
 * between OUString and UTF-8 std::string, and turn system paths into file URLs. They also
 * bootstrap one UNO component context whose service registry includes a generated components file
 * that points at the add-on library. A separate helper loads that same library and looks up its
 * three component entry points, and another builds a pre-split command URL. componentContext and
 * componentExports both build their result on the first call through function-local statics and
 * return that result on every later call. Both read VX_OFFICEADDON_LIBRARY.
 */
#include "officeaddon/tests/UnoTestSupport.h"

#include "testing/Sandbox.h"

#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>
#include <osl/module.hxx>
#include <rtl/bootstrap.hxx>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace officeaddon_test
{

using namespace css::uno;

// An empty value counts as unset, and the helper throws instead of falling back, so a
// misconfigured run stops at the first helper that needs the variable.
std::string requiredEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        throw std::runtime_error(std::string("test registration did not set ") + name);
    return value;
}

std::string toStd(const OUString& s)
{
    // The std::string is built from the C string, so anything after an embedded NUL character is
    // dropped.
    return rtl::OUStringToOString(s, RTL_TEXTENCODING_UTF8).getStr();
}

OUString fileUrl(const std::string& path)
{
    OUString url;
    const OUString sys = rtl::OStringToOUString(path.c_str(), RTL_TEXTENCODING_UTF8);
    // The path is read as UTF-8, and a path that osl cannot convert throws rather than yielding an
    // empty URL.
    if (osl::FileBase::getFileURLFromSystemPath(sys, url) != osl::FileBase::E_None)
        throw std::runtime_error("no file URL for " + path);
    return url;
}

Reference<XComponentContext> componentContext()
{
    // Kept alive on purpose until the process ends: tearing the UNO runtime
    // down from a static destructor races the runtime's own clean-up.
    static Reference<XComponentContext>* context = []
    {
        // This is static so the directory stays for the rest of the process, because the service
        // manager reads the components file named in UNO_SERVICES.
        static vxtest::TempDir dir("officeaddon");
        const std::string library = requiredEnv("VX_OFFICEADDON_LIBRARY");
        const std::string program = requiredEnv("VX_OFFICE_PROGRAM_DIR");
        // Registers the implementation under the ProtocolHandler service with the library's file
        // URL as its uri, so the service manager loads the add-on through the shared-library
        // loader.
        const std::string components = dir.write(
            "addon.components", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<components xmlns=\"http://openoffice.org/2010/uno-components\">\n"
                                " <component loader=\"com.sun.star.loader.SharedLibrary\" uri=\"" +
                                    toStd(fileUrl(library)) +
                                    "\">\n"
                                    "  <implementation name=\"org.openoffice.Office.addon.veltra\">\n"
                                    "   <service name=\"com.sun.star.frame.ProtocolHandler\"/>\n"
                                    "  </implementation>\n"
                                    " </component>\n"
                                    "</components>\n");
        // Both variables are space-separated lists of rdb file URLs and must be set before the
        // bootstrap call below reads them. The add-on's components file is listed after the
        // office's services.rdb.
        rtl::Bootstrap::set("UNO_TYPES",
                            fileUrl(program + "/types.rdb") + " " + fileUrl(program + "/types/offapi.rdb"));
        rtl::Bootstrap::set("UNO_SERVICES", fileUrl(program + "/services.rdb") + " " + fileUrl(components));
        // If bootstrapping throws, the static counts as uninitialised under C++ rules, and the
        // next call runs this lambda again.
        return new Reference<XComponentContext>(cppu::defaultBootstrap_InitialComponentContext());
    }();
    return *context;
}

const ComponentExports& componentExports()
{
    static const ComponentExports exports = []
    {
        // The module has its own static, so if the check below throws, a later call reuses this
        // same Module instead of loading the library again.
        static osl::Module* module = new osl::Module(fileUrl(requiredEnv("VX_OFFICEADDON_LIBRARY")));
        if (!module->is())
            throw std::runtime_error("cannot load the add-on library");
        // A symbol the library does not export leaves its member null, because getFunctionSymbol
        // returns null for unknown names.
        ComponentExports e;
        e.getEnvironment = reinterpret_cast<component_getImplementationEnvironmentFunc>(
            module->getFunctionSymbol(COMPONENT_GETENV));
        e.writeInfo =
            reinterpret_cast<component_writeInfoFunc>(module->getFunctionSymbol(COMPONENT_WRITEINFO));
        e.getFactory =
            reinterpret_cast<component_getFactoryFunc>(module->getFunctionSymbol(COMPONENT_GETFACTORY));
        return e;
    }();
    return exports;
}

css::util::URL commandUrl(const OUString& protocol, const OUString& path)
{
    // Only these four fields are filled; the rest stay empty. For example, commandUrl(kProtocol,
    // "Help") gives a Complete and Main of the protocol followed by "Help", and a Path of "Help".
    css::util::URL url;
    url.Complete = protocol + path;
    url.Main = url.Complete;
    url.Protocol = protocol;
    url.Path = path;
    return url;
}

} // namespace officeaddon_test
