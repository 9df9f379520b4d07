// The protocol handler, created through a bootstrapped service manager (its
// identity and command table) and through the component's factory with a
// recording stand-in for the office's toolkit (its about box).
#include "officeaddon/tests/UnoTestSupport.h"

#include <com/sun/star/awt/WindowAttribute.hpp>
#include <com/sun/star/awt/WindowClass.hpp>
#include <com/sun/star/awt/XMessageBox.hpp>
#include <com/sun/star/awt/XToolkit.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/awt/XWindowPeer.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/lang/XInitialization.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/lang/XSingleServiceFactory.hpp>
#include <com/sun/star/lang/XTypeProvider.hpp>
#include <cppuhelper/implbase1.hxx>
#include <cppuhelper/implbase2.hxx>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace officeaddon_test
{
namespace
{

using namespace css::uno;
using css::awt::XToolkit;
using css::awt::XWindowPeer;
using css::frame::XDispatch;
using css::frame::XDispatchProvider;
using css::frame::XFrame;

// Creates a handler the way the office would, by implementation name through the bootstrapped
// service manager and its context.
Reference<XInterface> createThroughServiceManager()
{
    Reference<XComponentContext> ctx = componentContext();
    return ctx->getServiceManager()->createInstanceWithContext(OUString(kImplementationName), ctx);
}

// UNO identity: each side is queried for XInterface, which yields one reference per object
// whatever interface the side came as, so a dispatch reference and the handler compare equal;
// false if either is empty.
bool sameObject(const Reference<XInterface>& a, const Reference<XInterface>& b)
{
    return a.is() && b.is() && Reference<XInterface>(a, UNO_QUERY) == Reference<XInterface>(b, UNO_QUERY);
}

TEST(InkProtocolHandler, ServiceIdentity)
{
    Reference<css::lang::XServiceInfo> info(createThroughServiceManager(), UNO_QUERY);
    ASSERT_TRUE(info.is());
    // The same string the exported factory matches.
    EXPECT_EQ("org.openoffice.Office.addon.veltra", toStd(info->getImplementationName()));

    const Sequence<OUString> names = info->getSupportedServiceNames();
    ASSERT_EQ(1, names.getLength());
    EXPECT_EQ("com.sun.star.frame.ProtocolHandler", toStd(names[0]));

    // supportsService needs an exact, case-sensitive match with the single service name; a prefix,
    // an extra letter, other case, the empty string and the implementation name are all refused.
    const struct
    {
        const char* name;
        bool supported;
    } cases[] = {
        {"com.sun.star.frame.ProtocolHandler", true},
        {"com.sun.star.frame.ProtocolHandle", false},
        {"com.sun.star.frame.ProtocolHandlerX", false},
        {"com.sun.star.frame.protocolhandler", false},
        {"", false},
        {"org.openoffice.Office.addon.veltra", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.supported, bool(info->supportsService(OUString::createFromAscii(c.name)))) << c.name;
}

// getTypes must list the four interfaces the class derives from plus XTypeProvider; only presence
// is checked, so further types may appear.
TEST(InkProtocolHandler, ProvidesItsInterfacesAndTypes)
{
    Reference<XInterface> handler = createThroughServiceManager();
    Reference<css::lang::XTypeProvider> types(handler, UNO_QUERY);
    ASSERT_TRUE(types.is());
    std::vector<std::string> names;
    for (const Type& t : types->getTypes())
        names.push_back(toStd(t.getTypeName()));
    for (const char* expected : {"com.sun.star.frame.XDispatchProvider", "com.sun.star.frame.XDispatch",
                                 "com.sun.star.lang.XInitialization", "com.sun.star.lang.XServiceInfo",
                                 "com.sun.star.lang.XTypeProvider"})
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), expected)) << expected;
    EXPECT_TRUE(Reference<css::lang::XInitialization>(handler, UNO_QUERY).is());
    EXPECT_TRUE(Reference<XDispatch>(handler, UNO_QUERY).is());
}

TEST(InkProtocolHandler, QueryDispatchAnswersOnlyItsThreeCommands)
{
    Reference<XInterface> handler = createThroughServiceManager();
    Reference<XDispatchProvider> provider(handler, UNO_QUERY);
    ASSERT_TRUE(provider.is());

    // Protocol strings carry the trailing colon; only the three exact paths under the exact
    // protocol are handled, with case and length both counting.
    const struct
    {
        const char* protocol;
        const char* path;
        bool handled;
    } cases[] = {
        {kProtocol, "InjectInk", true},
        {kProtocol, "InjectText", true},
        {kProtocol, "Help", true},
        {kProtocol, "help", false},
        {kProtocol, "HELP", false},
        {kProtocol, "Help2", false},
        {kProtocol, "Hel", false},
        {kProtocol, "", false},
        {kProtocol, "About", false},
        {".uno:", "Help", false},
        {"org.openoffice.Office.addon.veltra", "Help", false},
        {"org.openoffice.office.addon.veltra:", "InjectInk", false},
        {"vnd.sun.star.script:", "InjectText", false},
    };
    for (const auto& c : cases)
    {
        const css::util::URL url =
            commandUrl(OUString::createFromAscii(c.protocol), OUString::createFromAscii(c.path));
        // The target frame and search flags play no part.
        for (const char* target : {"", "_self", "_blank"})
        {
            // Any search flags value serves, since queryDispatch does not read it.
            Reference<XDispatch> dispatch =
                provider->queryDispatch(url, OUString::createFromAscii(target), 55);
            // Handled commands return the handler itself, checked by identity; all others return
            // an empty reference.
            if (c.handled)
                EXPECT_TRUE(sameObject(dispatch, handler)) << c.protocol << c.path << " " << target;
            else
                EXPECT_FALSE(dispatch.is()) << c.protocol << c.path << " " << target;
        }
    }
}

TEST(InkProtocolHandler, QueryDispatchesAnswersElementByElement)
{
    Reference<XInterface> handler = createThroughServiceManager();
    Reference<XDispatchProvider> provider(handler, UNO_QUERY);
    ASSERT_TRUE(provider.is());

    // An empty sequence gives an empty result.
    EXPECT_EQ(0, provider->queryDispatches({}).getLength());

    // Four descriptors: a handled command, an unknown path, a handled command with a frame name,
    // and a handled path under another protocol; each answer sits at its descriptor's index.
    Sequence<css::frame::DispatchDescriptor> descriptors(4);
    descriptors.getArray()[0].FeatureURL = commandUrl(kProtocol, "InjectInk");
    descriptors.getArray()[1].FeatureURL = commandUrl(kProtocol, "Paint");
    descriptors.getArray()[2].FeatureURL = commandUrl(kProtocol, "Help");
    descriptors.getArray()[2].FrameName = "_top";
    descriptors.getArray()[3].FeatureURL = commandUrl(".uno:", "InjectText");
    const Sequence<Reference<XDispatch>> result = provider->queryDispatches(descriptors);
    ASSERT_EQ(4, result.getLength());
    EXPECT_TRUE(sameObject(result[0], handler));
    EXPECT_FALSE(result[1].is());
    EXPECT_TRUE(sameObject(result[2], handler));
    EXPECT_FALSE(result[3].is());
}

TEST(InkProtocolHandler, DispatchWithoutAnOfficeDoesNothing)
{
    // The bootstrapped service manager has no window toolkit, so even Help
    // finds nothing to show; none of the commands may fail.
    Reference<XInterface> handler = createThroughServiceManager();
    Reference<css::lang::XInitialization>(handler, UNO_QUERY_THROW)->initialize({});
    Reference<XDispatch> dispatch(handler, UNO_QUERY_THROW);
    // "Unknown" reaches dispatch as Command::None and is accepted silently, like the two inject
    // commands.
    for (const char* path : {"InjectInk", "InjectText", "Help", "Unknown"})
        EXPECT_NO_THROW(dispatch->dispatch(commandUrl(kProtocol, OUString::createFromAscii(path)), {}))
            << path;
}

// ---------------------------------------------------------------------------
// Recording stand-ins for the office's frame, toolkit and message box.

struct Recorder
{
    // Ordered log of toolkit and message-box calls, e.g. "createWindow", "caption:...",
    // "message:...", "execute".
    std::vector<std::string> calls;
    // Every descriptor handed to createWindow, in call order.
    std::vector<css::awt::WindowDescriptor> descriptors;
    // Every service name asked of the stub service manager, including names it has no answer for.
    std::vector<std::string> createdServices;
    // Destruction marks of the stubs that own a recorder, in the order the destructors ran.
    std::vector<std::string> released;
};

// A window peer that does nothing, on top of the given implementation helper.
template <class Helper> class PeerStub : public Helper
{
public:
    // XWindowPeer
    Reference<XToolkit> SAL_CALL getToolkit() override { return {}; }
    void SAL_CALL setPointer(const Reference<css::awt::XPointer>&) override {}
    void SAL_CALL setBackground(sal_Int32) override {}
    void SAL_CALL invalidate(sal_Int16) override {}
    void SAL_CALL invalidateRect(const css::awt::Rectangle&, sal_Int16) override {}
    // XComponent
    void SAL_CALL dispose() override {}
    void SAL_CALL addEventListener(const Reference<css::lang::XEventListener>&) override {}
    void SAL_CALL removeEventListener(const Reference<css::lang::XEventListener>&) override {}
};

// Peer of the window the toolkit made; offers XMessageBox unless told not to.
class StubBox : public PeerStub<cppu::WeakImplHelper2<XWindowPeer, css::awt::XMessageBox>>
{
public:
    // Shares the test's recorder; isMessageBox false makes this peer hide XMessageBox.
    StubBox(std::shared_ptr<Recorder> rec, bool isMessageBox) : m_rec(std::move(rec)), m_isBox(isMessageBox)
    {
    }

    // Refusing the XMessageBox type makes the handler's UNO_QUERY for a message box come back
    // empty, as with a plain window; every other type goes to the helper.
    Any SAL_CALL queryInterface(const Type& type) override
    {
        if (!m_isBox && type == cppu::UnoType<css::awt::XMessageBox>::get())
            return Any();
        return PeerStub::queryInterface(type);
    }

    // XMessageBox
    void SAL_CALL setCaptionText(const OUString& s) override
    {
        m_rec->calls.push_back("caption:" + toStd(s));
    }
    OUString SAL_CALL getCaptionText() override { return {}; }
    void SAL_CALL setMessageText(const OUString& s) override
    {
        m_rec->calls.push_back("message:" + toStd(s));
    }
    OUString SAL_CALL getMessageText() override { return {}; }
    // Logs "execute"; ShowMessageBox does not read the value returned.
    sal_Int16 SAL_CALL execute() override
    {
        m_rec->calls.push_back("execute");
        return 1;
    }

private:
    std::shared_ptr<Recorder> m_rec;
    bool m_isBox;
};

// Toolkit stub whose createWindow result is chosen by Makes.
class StubToolkit : public cppu::WeakImplHelper1<XToolkit>
{
public:
    // MessageBox gives a peer offering XMessageBox, PlainWindow a peer hiding it, Nothing an empty
    // reference.
    enum class Makes
    {
        MessageBox,
        PlainWindow,
        Nothing
    };
    StubToolkit(std::shared_ptr<Recorder> rec, Makes makes) : m_rec(std::move(rec)), m_makes(makes) {}
    // Marks its destruction so the release-order test sees when the handler drops its toolkit.
    ~StubToolkit() override { m_rec->released.push_back("~toolkit"); }

    Reference<XWindowPeer> SAL_CALL createWindow(const css::awt::WindowDescriptor& d) override
    {
        // Logged before the Makes check, so even a toolkit that makes nothing leaves
        // "createWindow" in the log.
        m_rec->calls.push_back("createWindow");
        m_rec->descriptors.push_back(d);
        if (m_makes == Makes::Nothing)
            return {};
        return new StubBox(m_rec, m_makes == Makes::MessageBox);
    }
    // The remaining toolkit members are not called by the handler and return empty values.
    Reference<XWindowPeer> SAL_CALL getDesktopWindow() override { return {}; }
    css::awt::Rectangle SAL_CALL getWorkArea() override { return {}; }
    Sequence<Reference<XWindowPeer>>
        SAL_CALL createWindows(const Sequence<css::awt::WindowDescriptor>&) override
    {
        return {};
    }
    Reference<css::awt::XDevice> SAL_CALL createScreenCompatibleDevice(sal_Int32, sal_Int32) override
    {
        return {};
    }
    Reference<css::awt::XRegion> SAL_CALL createRegion() override { return {}; }

private:
    std::shared_ptr<Recorder> m_rec;
    Makes m_makes;
};

// The frame's container window: a window that is also its own peer.
class StubContainerWindow : public PeerStub<cppu::WeakImplHelper2<css::awt::XWindow, XWindowPeer>>
{
public:
    // XWindow
    void SAL_CALL setPosSize(sal_Int32, sal_Int32, sal_Int32, sal_Int32, sal_Int16) override {}
    css::awt::Rectangle SAL_CALL getPosSize() override { return {}; }
    void SAL_CALL setVisible(sal_Bool) override {}
    void SAL_CALL setEnable(sal_Bool) override {}
    void SAL_CALL setFocus() override {}
// Expands to an empty add/remove pair for one listener interface; undefined right after its six
// uses.
#define VX_STUB_LISTENER(Name, Iface)                                                                        \
    void SAL_CALL add##Name(const Reference<css::awt::Iface>&) override {}                                   \
    void SAL_CALL remove##Name(const Reference<css::awt::Iface>&) override {}
    VX_STUB_LISTENER(WindowListener, XWindowListener)
    VX_STUB_LISTENER(FocusListener, XFocusListener)
    VX_STUB_LISTENER(KeyListener, XKeyListener)
    VX_STUB_LISTENER(MouseListener, XMouseListener)
    VX_STUB_LISTENER(MouseMotionListener, XMouseMotionListener)
    VX_STUB_LISTENER(PaintListener, XPaintListener)
#undef VX_STUB_LISTENER
};

// Frame stub: getContainerWindow returns the window given at construction, which may be null; the
// other members do nothing or return fixed values.
class StubFrame : public cppu::WeakImplHelper1<XFrame>
{
public:
    // The recorder is optional; only frames given one log "~frame".
    explicit StubFrame(Reference<css::awt::XWindow> container, std::shared_ptr<Recorder> rec = nullptr)
        : m_container(std::move(container)), m_rec(std::move(rec))
    {
    }
    ~StubFrame() override
    {
        if (m_rec)
            m_rec->released.push_back("~frame");
    }

    // The one member the handler uses, to find the box's parent.
    Reference<css::awt::XWindow> SAL_CALL getContainerWindow() override { return m_container; }
    void SAL_CALL initialize(const Reference<css::awt::XWindow>&) override {}
    void SAL_CALL setCreator(const Reference<css::frame::XFramesSupplier>&) override {}
    Reference<css::frame::XFramesSupplier> SAL_CALL getCreator() override { return {}; }
    OUString SAL_CALL getName() override { return {}; }
    void SAL_CALL setName(const OUString&) override {}
    Reference<XFrame> SAL_CALL findFrame(const OUString&, sal_Int32) override { return {}; }
    sal_Bool SAL_CALL isTop() override { return true; }
    void SAL_CALL activate() override {}
    void SAL_CALL deactivate() override {}
    sal_Bool SAL_CALL isActive() override { return true; }
    sal_Bool SAL_CALL setComponent(const Reference<css::awt::XWindow>&,
                                   const Reference<css::frame::XController>&) override
    {
        return false;
    }
    Reference<css::awt::XWindow> SAL_CALL getComponentWindow() override { return {}; }
    Reference<css::frame::XController> SAL_CALL getController() override { return {}; }
    void SAL_CALL contextChanged() override {}
    void SAL_CALL addFrameActionListener(const Reference<css::frame::XFrameActionListener>&) override {}
    void SAL_CALL removeFrameActionListener(const Reference<css::frame::XFrameActionListener>&) override {}
    void SAL_CALL dispose() override {}
    void SAL_CALL addEventListener(const Reference<css::lang::XEventListener>&) override {}
    void SAL_CALL removeEventListener(const Reference<css::lang::XEventListener>&) override {}

private:
    Reference<css::awt::XWindow> m_container;
    std::shared_ptr<Recorder> m_rec;
};

// Hands out the current toolkit stand-in for "com.sun.star.awt.Toolkit".
class StubServiceManager : public cppu::WeakImplHelper1<css::lang::XMultiServiceFactory>
{
public:
    explicit StubServiceManager(std::shared_ptr<Recorder> rec) : m_rec(std::move(rec)) {}
    ~StubServiceManager() override { m_rec->released.push_back("~servicemanager"); }
    // Swapped by the tests; the handler picks up whatever is here only at the time of its
    // initialize call.
    Reference<XToolkit> toolkit;

    // Logs every requested name, then returns the toolkit only for the exact toolkit service name
    // and an empty reference otherwise.
    Reference<XInterface> SAL_CALL createInstance(const OUString& name) override
    {
        m_rec->createdServices.push_back(toStd(name));
        if (name == "com.sun.star.awt.Toolkit")
            return toolkit;
        return {};
    }
    // Arguments are ignored; the answer is the same as createInstance.
    Reference<XInterface> SAL_CALL createInstanceWithArguments(const OUString& name,
                                                               const Sequence<Any>&) override
    {
        return createInstance(name);
    }
    Sequence<OUString> SAL_CALL getAvailableServiceNames() override { return {}; }

private:
    std::shared_ptr<Recorder> m_rec;
};

// Builds a handler through the exported factory, with stub service manager, toolkit, container
// window and frame all sharing one recorder.
class InkHelpBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The raw pointer is kept to reach the toolkit field; serviceManagerRef holds the count
        // that keeps the object alive, since a new UNO object starts with none.
        serviceManager = new StubServiceManager(rec);
        serviceManagerRef = serviceManager;
        // By default the toolkit makes real message boxes; tests wanting another kind call
        // useToolkit before initialize.
        useToolkit(StubToolkit::Makes::MessageBox);
        container = new StubContainerWindow;
        frame = new StubFrame(container, rec);

        ASSERT_NE(nullptr, componentExports().getFactory);
        // getFactory's acquired count is taken over; the factory wraps the stub service manager in
        // a reference, and the handler it makes keeps that manager alive through
        // m_xServiceManager.
        Reference<css::lang::XSingleServiceFactory> factory(
            static_cast<css::lang::XSingleServiceFactory*>(componentExports().getFactory(
                kImplementationName, static_cast<css::lang::XMultiServiceFactory*>(serviceManager), nullptr)),
            SAL_NO_ACQUIRE);
        ASSERT_TRUE(factory.is());
        handler = factory->createInstance();
        ASSERT_TRUE(handler.is());
    }

    // Replaces the toolkit the service manager hands out; the handler only sees it at its next
    // initialize.
    void useToolkit(StubToolkit::Makes makes) { serviceManager->toolkit = new StubToolkit(rec, makes); }
    void initialize(const Sequence<Any>& args)
    {
        Reference<css::lang::XInitialization>(handler, UNO_QUERY_THROW)->initialize(args);
    }
    void dispatch(const char* protocol, const char* path)
    {
        Reference<XDispatch>(handler, UNO_QUERY_THROW)
            ->dispatch(commandUrl(OUString::createFromAscii(protocol), OUString::createFromAscii(path)), {});
    }
    // The full log of one shown box, in the order ShowMessageBox makes its calls.
    const std::vector<std::string> shownBox = {"createWindow", "caption:About Veltra Ink Tactiva Addon",
                                               "message:This is the Veltra Ink Tactiva Addon", "execute"};

    // Shared with every stub, so calls and releases from all of them land in one place.
    std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
    StubServiceManager* serviceManager = nullptr;
    Reference<css::lang::XMultiServiceFactory> serviceManagerRef;
    Reference<css::awt::XWindow> container;
    Reference<XFrame> frame;
    Reference<XInterface> handler;
};

TEST_F(InkHelpBox, HelpShowsOneModalInfoBoxOverTheFrame)
{
    initialize(anys(frame));
    // initialize asks for the toolkit exactly once, by its service name.
    EXPECT_EQ(std::vector<std::string>{"com.sun.star.awt.Toolkit"}, rec->createdServices);
    dispatch(kProtocol, "Help");

    EXPECT_EQ(shownBox, rec->calls);
    ASSERT_EQ(1u, rec->descriptors.size());
    const css::awt::WindowDescriptor& d = rec->descriptors[0];
    EXPECT_EQ(css::awt::WindowClass_MODALTOP, d.Type);
    EXPECT_EQ("infobox", toStd(d.WindowServiceName));
    // The parent is the container window, reached through its peer interface.
    EXPECT_TRUE(sameObject(d.Parent, container));
    EXPECT_EQ(-1, d.ParentIndex);
    EXPECT_EQ(0, d.Bounds.X);
    EXPECT_EQ(0, d.Bounds.Y);
    EXPECT_EQ(300, d.Bounds.Width);
    EXPECT_EQ(200, d.Bounds.Height);
    // The literal and the OR on the next line must agree, pinning the attribute value itself.
    EXPECT_EQ(208, d.WindowAttributes);
    EXPECT_EQ(css::awt::WindowAttribute::BORDER | css::awt::WindowAttribute::MOVEABLE |
                  css::awt::WindowAttribute::CLOSEABLE,
              d.WindowAttributes);
}

TEST_F(InkHelpBox, OtherCommandsShowNothing)
{
    initialize(anys(frame));
    // Inject commands are accepted but do nothing, and the other cases never reach ShowMessageBox;
    // all six leave the log empty.
    const char* const cases[][2] = {
        {kProtocol, "InjectInk"}, {kProtocol, "InjectText"}, {kProtocol, "help"},
        {kProtocol, "Unknown"},   {".uno:", "Help"},         {"org.openoffice.Office.addon.veltra", "Help"},
    };
    for (const auto& c : cases)
        dispatch(c[0], c[1]);
    EXPECT_TRUE(rec->calls.empty());
}

TEST_F(InkHelpBox, HelpWithoutFrameOrToolkitShowsNothing)
{
    // Before initialize: neither frame nor toolkit.
    dispatch(kProtocol, "Help");
    // An empty argument list on a new handler: toolkit, but no frame.
    initialize({});
    dispatch(kProtocol, "Help");
    // A first argument that is no frame.
    initialize(anys(OUString("frame"), frame));
    dispatch(kProtocol, "Help");
    // A container window is no frame either, so m_xFrame stays empty.
    initialize(anys(container));
    dispatch(kProtocol, "Help");
    EXPECT_TRUE(rec->calls.empty());

    // A frame, but the service manager has no toolkit.
    serviceManager->toolkit.clear();
    initialize(anys(frame));
    dispatch(kProtocol, "Help");
    EXPECT_TRUE(rec->calls.empty());
    // One toolkit request per initialize: the four calls above, while the dispatch before the
    // first initialize asks for nothing.
    EXPECT_EQ(4u, rec->createdServices.size());
}

TEST_F(InkHelpBox, ToolkitWithoutMessageBoxShowsNothing)
{
    useToolkit(StubToolkit::Makes::Nothing);
    initialize(anys(frame));
    dispatch(kProtocol, "Help");
    // createWindow ran but gave no peer, so no caption, message or execute follow.
    EXPECT_EQ(std::vector<std::string>{"createWindow"}, rec->calls);

    rec->calls.clear();
    useToolkit(StubToolkit::Makes::PlainWindow);
    initialize(anys(frame));
    dispatch(kProtocol, "Help");
    // Here a peer exists but hides XMessageBox; the log again stops after createWindow.
    EXPECT_EQ(std::vector<std::string>{"createWindow"}, rec->calls);
}

TEST_F(InkHelpBox, InitializeAgainReplacesToolkitAndKeepsFrameWithoutArguments)
{
    useToolkit(StubToolkit::Makes::Nothing);
    initialize(anys(frame));
    useToolkit(StubToolkit::Makes::MessageBox);
    // An empty argument list keeps the earlier frame but asks for the toolkit again, so the
    // box-making toolkit replaces the one that made nothing.
    initialize({});
    dispatch(kProtocol, "Help");
    EXPECT_EQ(shownBox, rec->calls);
}

TEST_F(InkHelpBox, FrameWithoutContainerWindowGivesBoxWithoutParent)
{
    // A frame without a recorder and with no container window.
    initialize(anys(Reference<XFrame>(new StubFrame(nullptr))));
    dispatch(kProtocol, "Help");
    EXPECT_EQ(shownBox, rec->calls);
    ASSERT_EQ(1u, rec->descriptors.size());
    // The box is still made, with an empty Parent.
    EXPECT_FALSE(rec->descriptors[0].Parent.is());
}

// The handler's members are destroyed in reverse order of declaration, m_xToolkit, m_xFrame, then
// m_xServiceManager, which sets the expected sequence.
TEST_F(InkHelpBox, LastReleaseDropsToolkitThenFrameThenServiceManager)
{
    initialize(anys(frame));
    // Leave the handler holding the only references.
    frame.clear();
    // The toolkit is now held only by the handler's m_xToolkit.
    serviceManager->toolkit.clear();
    serviceManager = nullptr;
    serviceManagerRef.clear();
    // Drops any earlier marks so only the releases caused by handler.clear() are compared.
    rec->released.clear();

    handler.clear();
    EXPECT_EQ((std::vector<std::string>{"~toolkit", "~frame", "~servicemanager"}), rec->released);
}

} // namespace
} // namespace officeaddon_test
