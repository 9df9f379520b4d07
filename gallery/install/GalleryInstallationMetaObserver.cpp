/*
 * Forwards progress notifications to the observer and turns byte counts into percentages.
 * OnProgress records each notification's kind, and for downloads also its category, text and
 * overall figure; OnDataProgress re-sends those with its own percent.
 */
#include "gallery/install/GalleryInstallationMetaObserver.h"

#include <climits>

void CGalleryInstallationMetaObserver::OnProgress(eGalleryInstallationProgress kind,
                                                  CGalleryCategory* category, const wchar_t* text,
                                                  int percent, int overall)
{
    if (!m_target)
        return;
    m_lastKind = kind;
    if (kind == eGIPDownloading)
    {
        m_lastCategory = category;
        // A null text is stored as empty, so OnDataProgress always has a string to pass.
        m_lastText = text ? text : L"";
        m_lastPercent = percent;
        m_lastOverall = overall;
    }
    m_target->OnProgress(kind, category, text, percent, overall);
}

long CGalleryInstallationMetaObserver::OnDataProgress(unsigned done, unsigned total)
{
    if (!m_target)
        return 0;
    int percent = 0;
    if (total != 0)
    {
        // Done above total gives more than 100; only a figure past int stops there.
        const double share = static_cast<double>(done) / static_cast<double>(total) * 100.0;
        // Truncates toward zero: done 1 of total 3 gives 33.33, sent as 33.
        percent = share >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(share);
    }
    m_target->OnProgress(m_lastKind, m_lastCategory, m_lastText.GetString(), percent, m_lastOverall);
    return 0;
}
