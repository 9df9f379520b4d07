// The component library's three exported functions, called as the office's
// component loader calls them.
#include "officeaddon/tests/UnoTestSupport.h"

#include "testing/Sandbox.h"

#include <com/sun/star/lang/XInitialization.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/lang/XSingleServiceFactory.hpp>
#include <com/sun/star/registry/XRegistryKey.hpp>
#include <com/sun/star/registry/XSimpleRegistry.hpp>
#include <com/sun/star/frame/XDispatch.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace officeaddon_test
{
namespace
{

using namespace css::uno;
using css::lang::XMultiServiceFactory;
using css::lang::XSingleServiceFactory;
using css::registry::XRegistryKey;
using css::registry::XSimpleRegistry;

// Returns the full paths, each beginning with a slash, that the registry reports for a key's
// direct children, as the tests below compare them.
std::vector<std::string> keyNames(const Reference<XRegistryKey>& key)
{
    std::vector<std::string> names;
    for (const OUString& n : key->getKeyNames())
        names.push_back(toStd(n));
    return names;
}

// Fixture running in a sandbox directory; exports holds the library's three exported functions as
// the loader would call them.
class ComponentLibrary : public vxtest::SandboxTest
{
protected:
    // Makes a SimpleRegistry through the bootstrapped context and opens the file at path with the
    // given flags, so writeInfo can be tried on both writable and read-only registries.
    Reference<XSimpleRegistry> openRegistry(const std::string& path, bool readOnly, bool create)
    {
        Reference<XComponentContext> ctx = componentContext();
        Reference<XSimpleRegistry> reg(
            ctx->getServiceManager()->createInstanceWithContext("com.sun.star.registry.SimpleRegistry", ctx),
            UNO_QUERY_THROW);
        reg->open(fileUrl(path), readOnly, create);
        return reg;
    }
    const ComponentExports& exports = componentExports();
};

TEST_F(ComponentLibrary, ReportsTheCompilersEnvironment)
{
    ASSERT_NE(nullptr, exports.getEnvironment);
    const char* name = nullptr;
    // Sentinel that is never dereferenced: it must still be there after the call, showing the
    // environment argument is not written.
    uno_Environment* const untouched = reinterpret_cast<uno_Environment*>(0x1234);
    uno_Environment* env = untouched;
    exports.getEnvironment(&name, &env);
    ASSERT_NE(nullptr, name);
    // The binding name this build reports; only the name is set.
    EXPECT_STREQ("gcc3", name);
    EXPECT_EQ(untouched, env);
}

TEST_F(ComponentLibrary, WriteInfoCreatesTheServiceKeys)
{
    ASSERT_NE(nullptr, exports.writeInfo);
    const std::string path = sandbox.tmp() + "/services.rdb";
    Reference<XSimpleRegistry> reg = openRegistry(path, false, true);
    Reference<XRegistryKey> root = reg->getRootKey();

    // The first argument is the service manager, which writeInfo does not use.
    EXPECT_TRUE(exports.writeInfo(nullptr, root.get()));

    // Each level of the chain is checked to have exactly one child: implementation, UNO, SERVICES,
    // then the service name with no children of its own.
    EXPECT_EQ(std::vector<std::string>{"/org.openoffice.Office.addon.veltra"}, keyNames(root));
    Reference<XRegistryKey> impl = root->openKey("org.openoffice.Office.addon.veltra");
    ASSERT_TRUE(impl.is());
    EXPECT_EQ(std::vector<std::string>{"/org.openoffice.Office.addon.veltra/UNO"}, keyNames(impl));
    Reference<XRegistryKey> uno = impl->openKey("UNO");
    ASSERT_TRUE(uno.is());
    EXPECT_EQ(std::vector<std::string>{"/org.openoffice.Office.addon.veltra/UNO/SERVICES"}, keyNames(uno));
    // Opening the whole relative path at once reaches the same SERVICES key.
    Reference<XRegistryKey> services = root->openKey("org.openoffice.Office.addon.veltra/UNO/SERVICES");
    ASSERT_TRUE(services.is());
    EXPECT_EQ(std::vector<std::string>{"/org.openoffice.Office.addon.veltra/UNO/SERVICES/"
                                       "com.sun.star.frame.ProtocolHandler"},
              keyNames(services));
    Reference<XRegistryKey> service = services->openKey("com.sun.star.frame.ProtocolHandler");
    ASSERT_TRUE(service.is());
    EXPECT_EQ(0, service->getKeyNames().getLength());

    // The service manager argument is not used.
    EXPECT_TRUE(exports.writeInfo(reinterpret_cast<void*>(0x1), root.get()));
    // Writing a second time still leaves the root with its single implementation key.
    EXPECT_EQ(std::vector<std::string>{"/org.openoffice.Office.addon.veltra"}, keyNames(root));
    reg->close();
}

TEST_F(ComponentLibrary, WriteInfoFailsWithoutAWritableKey)
{
    ASSERT_NE(nullptr, exports.writeInfo);
    // A null key returns false without throwing.
    EXPECT_FALSE(exports.writeInfo(nullptr, nullptr));

    // A registry opened read-only refuses new keys with InvalidRegistryException.
    const std::string path = sandbox.tmp() + "/readonly.rdb";
    // The file is created writable and closed first, so the read-only open on the next line finds
    // it.
    openRegistry(path, false, true)->close();
    Reference<XSimpleRegistry> reg = openRegistry(path, true, false);
    Reference<XRegistryKey> root = reg->getRootKey();
    // The refused createKey is caught inside writeInfo and turned into false; the root stays
    // empty.
    EXPECT_FALSE(exports.writeInfo(nullptr, root.get()));
    EXPECT_EQ(0, root->getKeyNames().getLength());
    reg->close();
}

TEST_F(ComponentLibrary, FactoryOnlyForTheImplementationName)
{
    ASSERT_NE(nullptr, exports.getFactory);
    Reference<XMultiServiceFactory> sm(componentContext()->getServiceManager(), UNO_QUERY_THROW);
    // Near misses of the implementation name: a trailing colon or space, one letter short, upper
    // case, the service name and the empty string; each gets null.
    for (const char* other : {"org.openoffice.Office.addon.veltra:", "org.openoffice.Office.addon.veltr",
                              "org.openoffice.Office.addon.veltra ", "ORG.OPENOFFICE.OFFICE.ADDON.VELTRA",
                              "com.sun.star.frame.ProtocolHandler", ""})
        EXPECT_EQ(nullptr, exports.getFactory(other, sm.get(), nullptr)) << other;

    void* raw = exports.getFactory(kImplementationName, sm.get(), nullptr);
    ASSERT_NE(nullptr, raw);
    // SAL_NO_ACQUIRE takes over the count getFactory acquired for its caller, so the factory is
    // released when this reference goes.
    Reference<XSingleServiceFactory> factory(static_cast<XSingleServiceFactory*>(raw), SAL_NO_ACQUIRE);
    Reference<XInterface> first = factory->createInstance();
    Reference<XInterface> second = factory->createInstance();
    ASSERT_TRUE(first.is());
    ASSERT_TRUE(second.is());
    // Each createInstance makes a new handler rather than sharing one.
    EXPECT_NE(first, second);
    for (const Reference<XInterface>& handler : {first, second})
    {
        Reference<css::lang::XServiceInfo> info(handler, UNO_QUERY);
        ASSERT_TRUE(info.is());
        EXPECT_EQ(kImplementationName, toStd(info->getImplementationName()));
        EXPECT_TRUE(Reference<css::frame::XDispatch>(handler, UNO_QUERY).is());
    }
    // The factory itself answers XServiceInfo with the handler's implementation and service names.
    Reference<css::lang::XServiceInfo> factoryInfo(factory, UNO_QUERY);
    ASSERT_TRUE(factoryInfo.is());
    EXPECT_EQ(kImplementationName, toStd(factoryInfo->getImplementationName()));
    EXPECT_TRUE(factoryInfo->supportsService("com.sun.star.frame.ProtocolHandler"));
}

TEST_F(ComponentLibrary, HandlerMadeWithoutServiceManagerInitialisesWithoutToolkit)
{
    // A null service manager still gives a factory; its handlers have no toolkit, so initialize
    // clears it and Help returns early without throwing.
    Reference<XSingleServiceFactory> factory(
        static_cast<XSingleServiceFactory*>(exports.getFactory(kImplementationName, nullptr, nullptr)),
        SAL_NO_ACQUIRE);
    ASSERT_TRUE(factory.is());
    Reference<XInterface> handler = factory->createInstance();
    ASSERT_TRUE(handler.is());
    EXPECT_NO_THROW(Reference<css::lang::XInitialization>(handler, UNO_QUERY_THROW)->initialize({}));
    EXPECT_NO_THROW(Reference<css::frame::XDispatch>(handler, UNO_QUERY_THROW)
                        ->dispatch(commandUrl(kProtocol, "Help"), {}));
}

} // namespace
} // namespace officeaddon_test
