// Connects to a running office over a named pipe and checks that the office
// routes the add-on's command URLs to the add-on's protocol handler.
//
//   officeaddon_office_probe <office program folder> <pipe name> <seconds to wait for the office>
//
// Prints one line per check and exits 0 when all of them passed. At the end
// it asks the office to terminate.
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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace ::com::sun::star;
using namespace ::com::sun::star::uno;
using rtl::OUString;

namespace
{

const char kImplementationName[] = "org.openoffice.Office.addon.veltra";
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

void check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok)
        ++g_failures;
}

Reference<XComponentContext> connect(const Reference<XComponentContext>& local, const OUString& pipe, int seconds)
{
    Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(local);
    const OUString target = "uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;)
    {
        try
        {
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
    Reference<lang::XServiceInfo> info(dispatch, UNO_QUERY);
    return info.is() ? toStd(info->getImplementationName()) : std::string("(no service info)");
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
    const int seconds = std::atoi(argv[3]);

    try
    {
        rtl::Bootstrap::set("UNO_TYPES", fileUrl(program + "/types.rdb") + " " + fileUrl(program + "/types/offapi.rdb"));
        rtl::Bootstrap::set("UNO_SERVICES", fileUrl(program + "/services.rdb"));
        Reference<XComponentContext> local = cppu::defaultBootstrap_InitialComponentContext();
        Reference<XComponentContext> office = connect(local, pipe, seconds);
        check(true, "connected to the office");

        Reference<frame::XDesktop2> desktop = frame::Desktop::create(office);
        Reference<frame::XDispatchProvider> provider(desktop, UNO_QUERY_THROW);
        Reference<util::XURLTransformer> transformer = util::URLTransformer::create(office);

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
            transformer->parseStrict(url);
            Reference<frame::XDispatch> dispatch = provider->queryDispatch(url, OUString(), 0);
            if (c.ours)
            {
                check(dispatch.is() && implementationOf(dispatch) == kImplementationName,
                      std::string("routed to the add-on: ") + c.url + " -> "
                          + (dispatch.is() ? implementationOf(dispatch) : std::string("nothing")));
                // The ink commands are accepted and do nothing; Help shows the
                // about box, which a headless office closes at once.
                if (dispatch.is())
                {
                    dispatch->dispatch(url, {});
                    check(true, std::string("dispatched ") + c.url);
                }
            }
            else
            {
                check(!dispatch.is(), std::string("not routed: ") + c.url);
            }
        }

        try
        {
            desktop->terminate();
        }
        catch (const RuntimeException&)
        {
            // The office closes the connection while it terminates.
        }
    }
    catch (const Exception& e)
    {
        check(false, "UNO exception: " + toStd(e.Message));
    }
    std::printf("%d failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
