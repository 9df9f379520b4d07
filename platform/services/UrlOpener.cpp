#include "platform/services/UrlOpener.h"

#include <mutex>

namespace
{

std::mutex g_openerMutex;

// Set by the UI library while statics are initialised: made on first use.
UrlOpener& Opener()
{
    static UrlOpener opener;
    return opener;
}

} // namespace

void SetUrlOpener(UrlOpener opener)
{
    std::lock_guard<std::mutex> lock(g_openerMutex);
    Opener() = std::move(opener);
}

bool OpenUrlInBrowser(const QUrl& url)
{
    UrlOpener opener;
    {
        std::lock_guard<std::mutex> lock(g_openerMutex);
        opener = Opener();
    }
    return opener && opener(url);
}
