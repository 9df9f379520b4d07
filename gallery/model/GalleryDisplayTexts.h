// The gallery's display texts by number: English texts translated through
// the program's Qt translator (context "QObject"). They need Qt Core only, so
// the installation side (online resources, earlier content) and the view
// (CGalleryDisplayResources::GetString) read the same table.
#pragma once

#include "platform/core/AtlString.h"

// Text ids of GalleryDisplayText.
enum eGalleryDisplayText
{
    eDidYouMean = 1,
    eSeeAlso = 2,
    eZeroItems = 3,
    eSearchResultsFor = 4,
    eRepeatSearchOnline = 5,
    eTipsAndTricks = 6,
    eFileNotFoundPage = 7,
    eCouldNotConnect = 8,
    eCheckConnection = 9,
    eMyContent = 10,
    eConvertExplanation = 11,
    eConvertNow = 12,
    eItemCount = 13,
    eRelatedFolders = 14,
    ePicturesAndBackgrounds = 15,
    eInteractiveAndMultimedia = 16,
    eLessonActivities = 17,
    ePagoraFilesAndPages = 18,
    eWebsites = 19,
    eOneItem = 20,
    eOnlineResources = 21,
    eUntitled = 22,
    eAdministratorLinks = 23,
    eEarlierContent = 24,
    eAttachmentsLost = 25,
    eError = 26,
    eOK = 27,
    eCancel = 28,
    eUsername = 29,
    ePassword = 30,
    ePasswordRequired = 31,
    eProxyCredentialsNeeded = 32,
    eNotConnected = 33,
};

// The text of an id (eGalleryDisplayText) through the program's Qt
// translator; id 7 the file URL of the help page shown for a missing item
// file; the empty string outside 1 to 33.
CAtlString GalleryDisplayText(int id);
