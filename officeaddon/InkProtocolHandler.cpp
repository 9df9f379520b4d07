/*
 * Implements the UNO protocol handler that the office asks about command URLs: queryDispatch and
 * queryDispatches map each URL through commandOf and return the handler itself as the dispatch
 * object for its three recognised commands, or an empty reference otherwise. initialize keeps the
 * frame from its first argument and asks the service manager given at construction for a toolkit;
 * dispatch uses both to show a modal about box for Help, while the two inject commands are
 * accepted and do nothing. Free functions hold the implementation and service names, so the
 * exported factory and the class's XServiceInfo answer alike. Help shows nothing until initialize
 * has supplied both frame and toolkit.
 */
#include "officeaddon/InkProtocolHandler.h"

#include <com/sun/star/awt/Rectangle.hpp>
#include <com/sun/star/awt/WindowAttribute.hpp>
#include <com/sun/star/awt/WindowClass.hpp>
#include <com/sun/star/awt/WindowDescriptor.hpp>
#include <com/sun/star/awt/XMessageBox.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/awt/XWindowPeer.hpp>

namespace officeaddon
{

using namespace css::uno;
using css::awt::XToolkit;
using css::frame::XDispatch;
using css::frame::XFrame;
using css::lang::XMultiServiceFactory;

namespace
{

// Also the key the exported factory matches and the name under which writeInfo registers the
// component.
const char kImplementationName[] = "org.openoffice.Office.addon.veltra";
const char kServiceName[] = "com.sun.star.frame.ProtocolHandler";

// None covers every URL outside the three commands; queryDispatch refuses it and dispatch ignores
// it.
enum class Command
{
    None,
    InjectInk,
    InjectText,
    Help
};

// Protocol and path must match exactly (case-sensitive, whole string).
Command commandOf(const css::util::URL& url)
{
    // Protocol carries its trailing colon, as VX_INK_PROTOCOL does, so a protocol without the
    // colon or in other case gives None; Path is compared whole, so "help" or "Help2" give None
    // too.
    if (url.Protocol != VX_INK_PROTOCOL)
        return Command::None;
    if (url.Path == "InjectInk")
        return Command::InjectInk;
    if (url.Path == "InjectText")
        return Command::InjectText;
    if (url.Path == "Help")
        return Command::Help;
    return Command::None;
}

} // namespace

OUString CInkProtocolHandler_getImplementationName()
{
    return OUString(kImplementationName);
}

bool CInkProtocolHandler_supportsService(const OUString& serviceName)
{
    return serviceName == kServiceName;
}

Sequence<OUString> CInkProtocolHandler_getSupportedServiceNames()
{
    Sequence<OUString> names(1);
    names.getArray()[0] = kServiceName;
    return names;
}

Reference<XInterface> SAL_CALL CreateInkProtocolHandler(const Reference<XMultiServiceFactory>& serviceManager)
{
    // The cast through OWeakObject picks one XInterface base out of the several the four-interface
    // helper inherits.
    return Reference<XInterface>(static_cast<cppu::OWeakObject*>(new CInkProtocolHandler(serviceManager)));
}

void ShowMessageBox(const Reference<XToolkit>& toolkit, const Reference<XFrame>& frame,
                    const OUString& caption, const OUString& text)
{
    // Both come from initialize; before it, or after an argument that was no frame, Help shows
    // nothing.
    if (!frame.is() || !toolkit.is())
        return;

    css::awt::WindowDescriptor descriptor;
    descriptor.Type = css::awt::WindowClass_MODALTOP;
    descriptor.WindowServiceName = "infobox";
    descriptor.ParentIndex = -1;
    // Queried as a peer from the container window; a frame without one leaves Parent empty, and
    // the box is still made, just with no parent.
    descriptor.Parent.set(frame->getContainerWindow(), UNO_QUERY);
    descriptor.Bounds = css::awt::Rectangle(0, 0, 300, 200);
    descriptor.WindowAttributes = css::awt::WindowAttribute::BORDER | css::awt::WindowAttribute::MOVEABLE |
                                  css::awt::WindowAttribute::CLOSEABLE;

    Reference<css::awt::XWindowPeer> peer = toolkit->createWindow(descriptor);
    if (!peer.is())
        return;
    // A toolkit that makes no window, or a window that is no message box, ends here right after
    // createWindow.
    Reference<css::awt::XMessageBox> box(peer, UNO_QUERY);
    if (!box.is())
        return;
    box->setCaptionText(caption);
    box->setMessageText(text);
    // Runs the modal box; the value it returns is not used.
    box->execute();
}

CInkProtocolHandler::CInkProtocolHandler(const Reference<XMultiServiceFactory>& serviceManager)
    : m_xServiceManager(serviceManager)
{
}

CInkProtocolHandler::~CInkProtocolHandler() = default;

Reference<XDispatch> SAL_CALL CInkProtocolHandler::queryDispatch(const css::util::URL& url, const OUString&,
                                                                 sal_Int32)
{
    if (commandOf(url) == Command::None)
        return Reference<XDispatch>();
    // The handler is its own dispatch object; the target frame name and search flags play no part.
    return Reference<XDispatch>(this);
}

Sequence<Reference<XDispatch>>
    SAL_CALL CInkProtocolHandler::queryDispatches(const Sequence<css::frame::DispatchDescriptor>& descriptors)
{
    const sal_Int32 count = descriptors.getLength();
    Sequence<Reference<XDispatch>> result(count);
    Reference<XDispatch>* out = result.getArray();
    for (sal_Int32 i = 0; i < count; ++i)
    {
        const css::frame::DispatchDescriptor& d = descriptors[i];
        // Answers keep the descriptors' order and count, with an empty reference for each command
        // not handled; an empty sequence gives an empty result.
        out[i] = queryDispatch(d.FeatureURL, d.FrameName, d.SearchFlags);
    }
    return result;
}

void SAL_CALL CInkProtocolHandler::dispatch(const css::util::URL& url,
                                            const Sequence<css::beans::PropertyValue>&)
{
    switch (commandOf(url))
    {
    case Command::Help:
        // The tests compare these two strings exactly.
        ShowMessageBox(m_xToolkit, m_xFrame, OUString("About Veltra Ink Tactiva Addon"),
                       OUString("This is the Veltra Ink Tactiva Addon"));
        break;
    case Command::InjectInk:
    case Command::InjectText:
    case Command::None:
        // Accepted; ink and text injection have nothing to do here.
        break;
    }
}

void SAL_CALL CInkProtocolHandler::addStatusListener(const Reference<css::frame::XStatusListener>&,
                                                     const css::util::URL&)
{
}

void SAL_CALL CInkProtocolHandler::removeStatusListener(const Reference<css::frame::XStatusListener>&,
                                                        const css::util::URL&)
{
}

// Each call asks the service manager for a toolkit again and replaces the one held, so a later
// call can swap it.
void SAL_CALL CInkProtocolHandler::initialize(const Sequence<Any>& arguments)
{
    // Only the first argument is read; if it is no frame, m_xFrame becomes empty, while an empty
    // sequence leaves the earlier frame in place.
    if (arguments.getLength() > 0)
        m_xFrame.set(arguments[0], UNO_QUERY);
    // A handler made without a service manager has no toolkit to ask.
    if (m_xServiceManager.is())
        m_xToolkit.set(m_xServiceManager->createInstance("com.sun.star.awt.Toolkit"), UNO_QUERY);
    else
        m_xToolkit.clear();
}

OUString SAL_CALL CInkProtocolHandler::getImplementationName()
{
    return CInkProtocolHandler_getImplementationName();
}

sal_Bool SAL_CALL CInkProtocolHandler::supportsService(const OUString& serviceName)
{
    return CInkProtocolHandler_supportsService(serviceName);
}

Sequence<OUString> SAL_CALL CInkProtocolHandler::getSupportedServiceNames()
{
    return CInkProtocolHandler_getSupportedServiceNames();
}

} // namespace officeaddon
