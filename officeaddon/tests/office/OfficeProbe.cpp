// Connects to a running office over a named pipe and checks that the office
// routes the add-on's command URLs to the add-on's protocol handler, and that
// Help makes the about box. (A headless office ends a modal box at once, so
// the box is found among the toolkit's top windows after the dispatch.)
//
//   officeaddon_office_probe <office program folder> <pipe name> <seconds to wait for the office>
//
// Prints one line per check and exits 0 when all of them passed. At the end
// it asks the office to terminate.
#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XExtendedToolkit.hpp>
#include <com/sun/star/awt/XMessageBox.hpp>
#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/util/URLTransformer.hpp>
#include <com/sun/star/util/XURLTransformer.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>
#include <thread>
#include <rtl/bootstrap.hxx>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ::com::sun::star;
using namespace ::com::sun::star::uno;
using rtl::OUString;

namespace
{

// Dispatch objects must report exactly this implementation name through XServiceInfo to pass the
// routing checks.
const char kImplementationName[] = "org.openoffice.Office.addon.veltra";
// check increments this counter, and main turns it into the exit status.
int g_failures = 0;

std::string toStd(const OUString& s)
{
    return OUStringToOString(s, RTL_TEXTENCODING_UTF8).getStr();
}

OUString fileUrl(const std::string& path)
{
    OUString url;
    osl::FileBase::getFileURLFromSystemPath(rtl::OStringToOUString(path.c_str(), RTL_TEXTENCODING_UTF8), url);
    return url;
}

// Each result is flushed at once, so earlier lines are already printed if a later call into the
// office blocks or the process dies.
void check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok)
        ++g_failures;
}

// While the office is still starting and not yet listening, the resolver throws
// NoConnectException. The loop retries every 100 ms until the deadline and then rethrows, and main
// reports that as a UNO exception. With 30 seconds that is about 300 attempts. Any other exception
// propagates on the first attempt.
Reference<XComponentContext> connect(const Reference<XComponentContext>& local, const OUString& pipe,
                                     int seconds)
{
    Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(local);
    const OUString target = "uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;)
    {
        try
        {
            // UNO_QUERY_THROW turns a resolved object without XComponentContext into an exception
            // instead of a null reference.
            return Reference<XComponentContext>(resolver->resolve(target), UNO_QUERY_THROW);
        }
        catch (const connection::NoConnectException&)
        {
            if (std::chrono::steady_clock::now() >= deadline)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

std::string implementationOf(const Reference<frame::XDispatch>& dispatch)
{
    // A handler without XServiceInfo gets a placeholder that never equals kImplementationName, so
    // the routing check fails instead of throwing.
    Reference<lang::XServiceInfo> info(dispatch, UNO_QUERY);
    return info.is() ? toStd(info->getImplementationName()) : std::string("(no service info)");
}

// "caption|message|width x height" of every message box among the office's top windows.
std::vector<std::string> messageBoxes(const Reference<awt::XExtendedToolkit>& toolkit)
{
    std::vector<std::string> boxes;
    const sal_Int32 count = toolkit->getTopWindowCount();
    for (sal_Int32 i = 0; i < count; ++i)
    {
        Reference<awt::XTopWindow> top = toolkit->getTopWindow(i);
        Reference<awt::XMessageBox> box(top, UNO_QUERY);
        Reference<awt::XWindow> window(top, UNO_QUERY);
        // Skips top windows that are not message boxes, such as document frames.
        if (!box.is() || !window.is())
            continue;
        const awt::Rectangle r = window->getPosSize();
        boxes.push_back(toStd(box->getCaptionText()) + "|" + toStd(box->getMessageText()) + "|" +
                        std::to_string(r.Width) + "x" + std::to_string(r.Height));
    }
    return boxes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s <office program folder> <pipe name> <seconds>\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1];
    const OUString pipe = OUString::createFromAscii(argv[2]);
    // atoi returns 0 for non-numeric text. With 0 the deadline is already reached, so connect
    // makes exactly one attempt.
    const int seconds = std::atoi(argv[3]);

    try
    {
        rtl::Bootstrap::set("UNO_TYPES",
                            fileUrl(program + "/types.rdb") + " " + fileUrl(program + "/types/offapi.rdb"));
        rtl::Bootstrap::set("UNO_SERVICES", fileUrl(program + "/services.rdb"));
        // The local context knows only the office's own type and service registries, which is
        // enough for the URL resolver. Unlike the in-process test context, it has no add-on
        // registration.
        Reference<XComponentContext> local = cppu::defaultBootstrap_InitialComponentContext();
        Reference<XComponentContext> office = connect(local, pipe, seconds);
        check(true, "connected to the office");

        // Every service here is created through the remote context, so it runs in the office
        // process and uses the office's own protocol-handler configuration.
        Reference<frame::XDesktop2> desktop = frame::Desktop::create(office);
        Reference<frame::XDispatchProvider> provider(desktop, UNO_QUERY_THROW);
        Reference<util::XURLTransformer> transformer = util::URLTransformer::create(office);
        Reference<awt::XExtendedToolkit> toolkit(awt::Toolkit::create(office), UNO_QUERY_THROW);

        // For the cases marked false (the lower-case help and the unknown Paint command), the
        // probe expects queryDispatch to return no dispatch object at all.
        const struct
        {
            const char* url;
            bool ours;
        } cases[] = {
            {"org.openoffice.Office.addon.veltra:InjectInk", true},
            {"org.openoffice.Office.addon.veltra:InjectText", true},
            {"org.openoffice.Office.addon.veltra:Help", true},
            {"org.openoffice.Office.addon.veltra:help", false},
            {"org.openoffice.Office.addon.veltra:Paint", false},
        };
        for (const auto& c : cases)
        {
            util::URL url;
            url.Complete = OUString::createFromAscii(c.url);
            // parseStrict fills Protocol, Main and Path from Complete, and the Path comparison
            // below depends on that.
            transformer->parseStrict(url);
            Reference<frame::XDispatch> dispatch = provider->queryDispatch(url, OUString(), 0);
            if (c.ours)
            {
                check(dispatch.is() && implementationOf(dispatch) == kImplementationName,
                      std::string("routed to the add-on: ") + c.url + " -> " +
                          (dispatch.is() ? implementationOf(dispatch) : std::string("nothing")));
                // The ink commands are accepted and do nothing; Help makes
                // one about box.
                if (dispatch.is())
                {
                    // Boxes are counted before and after each dispatch because top windows from
                    // earlier cases or from the office itself may already be present.
                    const std::vector<std::string> before = messageBoxes(toolkit);
                    dispatch->dispatch(url, {});
                    const std::vector<std::string> after = messageBoxes(toolkit);
                    if (url.Path == "Help")
                    {
                        const std::string about =
                            "About Veltra Ink Tactiva Addon|This is the Veltra Ink Tactiva Addon|300x200";
                        const auto count = [&](const std::vector<std::string>& v)
                        { return std::count(v.begin(), v.end(), about); };
                        std::string boxes;
                        for (const std::string& b : after)
                            boxes += " [" + b + "]";
                        // Both conditions must hold. For example, going from 0 boxes to one box
                        // equal to about passes, while one new box with different text raises the
                        // size but not the count, so it fails.
                        check(after.size() == before.size() + 1 && count(after) == count(before) + 1,
                              std::string("one about box after ") + c.url + ":" + boxes);
                    }
                    else
                    {
                        // The ink commands must leave the number of message boxes unchanged.
                        check(after.size() == before.size(), std::string("no box after ") + c.url);
                    }
                }
            }
            else
            {
                check(!dispatch.is(), std::string("not routed: ") + c.url);
            }
        }

        try
        {
            // The office is terminated after the checks whether or not they passed.
            desktop->terminate();
        }
        catch (const RuntimeException&)
        {
            // The office closes the connection while it terminates.
        }
    }
    catch (const Exception& e)
    {
        // Any UNO exception, including a connection timeout, counts as a single failure, skips the
        // remaining checks and also skips terminate.
        check(false, "UNO exception: " + toStd(e.Message));
    }
    std::printf("%d failed\n", g_failures);
    // Returns 1 when any check failed, which keeps it distinct from the usage error's 2.
    return g_failures == 0 ? 0 : 1;
}
