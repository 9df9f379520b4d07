// The protocol handler of the office ink add-on: answers the command URLs
// "org.openoffice.Office.addon.veltra:InjectInk", "...:InjectText" and
// "...:Help" (the last shows an about box).
#pragma once

#include <com/sun/star/frame/XDispatch.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/lang/XInitialization.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/awt/XToolkit.hpp>
#include <cppuhelper/implbase4.hxx>
#include <rtl/ustring.hxx>

namespace officeaddon
{

using rtl::OUString;
namespace css = ::com::sun::star;

// The protocol of every command this handler serves.
#define VX_INK_PROTOCOL "org.openoffice.Office.addon.veltra:"

// Service identity, shared with the component's factory.
OUString CInkProtocolHandler_getImplementationName();
bool CInkProtocolHandler_supportsService(const OUString& serviceName);
css::uno::Sequence<OUString> CInkProtocolHandler_getSupportedServiceNames();
css::uno::Reference<css::uno::XInterface> SAL_CALL
CreateInkProtocolHandler(const css::uno::Reference<css::lang::XMultiServiceFactory>& serviceManager);

// Shows a modal message box over the frame's container window; does nothing
// when the frame or the toolkit is missing or the toolkit makes no box.
void ShowMessageBox(const css::uno::Reference<css::awt::XToolkit>& toolkit,
                    const css::uno::Reference<css::frame::XFrame>& frame, const OUString& caption,
                    const OUString& text);

class CInkProtocolHandler : public cppu::WeakImplHelper4<css::frame::XDispatchProvider, css::frame::XDispatch,
                                                         css::lang::XInitialization, css::lang::XServiceInfo>
{
public:
    explicit CInkProtocolHandler(const css::uno::Reference<css::lang::XMultiServiceFactory>& serviceManager);
    ~CInkProtocolHandler() override;

    // XDispatchProvider
    css::uno::Reference<css::frame::XDispatch> SAL_CALL queryDispatch(const css::util::URL& url,
                                                                      const OUString& targetFrameName,
                                                                      sal_Int32 searchFlags) override;
    css::uno::Sequence<css::uno::Reference<css::frame::XDispatch>> SAL_CALL
    queryDispatches(const css::uno::Sequence<css::frame::DispatchDescriptor>& descriptors) override;

    // XDispatch
    void SAL_CALL dispatch(const css::util::URL& url,
                           const css::uno::Sequence<css::beans::PropertyValue>& arguments) override;
    void SAL_CALL addStatusListener(const css::uno::Reference<css::frame::XStatusListener>& listener,
                                    const css::util::URL& url) override;
    void SAL_CALL removeStatusListener(const css::uno::Reference<css::frame::XStatusListener>& listener,
                                       const css::util::URL& url) override;

    // XInitialization
    void SAL_CALL initialize(const css::uno::Sequence<css::uno::Any>& arguments) override;

    // XServiceInfo
    OUString SAL_CALL getImplementationName() override;
    sal_Bool SAL_CALL supportsService(const OUString& serviceName) override;
    css::uno::Sequence<OUString> SAL_CALL getSupportedServiceNames() override;

private:
    css::uno::Reference<css::lang::XMultiServiceFactory> m_xServiceManager;
    css::uno::Reference<css::frame::XFrame> m_xFrame;
    css::uno::Reference<css::awt::XToolkit> m_xToolkit;
};

} // namespace officeaddon
