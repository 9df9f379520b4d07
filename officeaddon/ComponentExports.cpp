// The three functions the office's component loader looks up by name. They
// are the only symbols this library exports.
#include "officeaddon/InkProtocolHandler.h"

#include <com/sun/star/lang/XSingleServiceFactory.hpp>
#include <com/sun/star/registry/InvalidRegistryException.hpp>
#include <com/sun/star/registry/XRegistryKey.hpp>
#include <cppuhelper/factory.hxx>
#include <uno/lbnames.h>

#include <cstring>

using namespace officeaddon;
using namespace css::uno;
using css::lang::XMultiServiceFactory;
using css::lang::XSingleServiceFactory;
using css::registry::XRegistryKey;

// Only envTypeName is written; the environment out-parameter is left as the caller set it, which
// the tests check with a sentinel pointer.
extern "C"
{

    SAL_DLLPUBLIC_EXPORT void SAL_CALL component_getImplementationEnvironment(const char** envTypeName,
                                                                              uno_Environment**)
    {
        // The UNO environment of the compiler this library was built with.
        *envTypeName = CPPU_CURRENT_LANGUAGE_BINDING_NAME;
    }

    SAL_DLLPUBLIC_EXPORT sal_Bool SAL_CALL component_writeInfo(void*, void* registryKey)
    {
        // A null key fails at once, before any key is made.
        if (!registryKey)
            return false;
        try
        {
            // The absolute path creates the implementation key with its UNO and SERVICES levels in
            // one call; each supported service name then becomes an empty child of SERVICES, e.g.
            // .../UNO/SERVICES/com.sun.star.frame.ProtocolHandler.
            Reference<XRegistryKey> services =
                static_cast<XRegistryKey*>(registryKey)
                    ->createKey("/" + CInkProtocolHandler_getImplementationName() + "/UNO/SERVICES");
            const Sequence<OUString> names = CInkProtocolHandler_getSupportedServiceNames();
            for (sal_Int32 i = names.getLength(); i-- > 0;)
                services->createKey(names[i]);
            return true;
        }
        catch (const css::registry::InvalidRegistryException&)
        {
            // Only this exception becomes false, as when the registry was opened read-only; any
            // other exception leaves the function.
            return false;
        }
    }

    SAL_DLLPUBLIC_EXPORT void* SAL_CALL component_getFactory(const char* implementationName,
                                                             void* serviceManager, void*)
    {
        // The implementation name is narrowed to ASCII to compare with the loader's C string;
        // strcmp needs an exact, case-sensitive match, so a trailing colon or space yields null.
        const rtl::OString ours =
            rtl::OUStringToOString(CInkProtocolHandler_getImplementationName(), RTL_TEXTENCODING_ASCII_US);
        if (!implementationName || std::strcmp(implementationName, ours.getStr()) != 0)
            return nullptr;

        // The single-service factory calls CreateInkProtocolHandler on each createInstance, giving
        // a new handler each time; a null service manager is passed on as an empty reference.
        Reference<XSingleServiceFactory> factory = cppu::createSingleFactory(
            Reference<XMultiServiceFactory>(static_cast<XMultiServiceFactory*>(serviceManager)),
            CInkProtocolHandler_getImplementationName(), CreateInkProtocolHandler,
            CInkProtocolHandler_getSupportedServiceNames());
        if (!factory.is())
            return nullptr;
        // The caller owns this reference.
        factory->acquire();
        // The local reference drops its own count on return, so the count from acquire above is
        // the one the caller owns and must release.
        return factory.get();
    }

} // extern "C"
