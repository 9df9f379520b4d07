// Enters the Flash (type 8) and video (type 11) page objects in the page
// object factory. Called at start-up by the registration of the rich page
// objects.
#pragma once

void RegisterFlashPageObjects();
