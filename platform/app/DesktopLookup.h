// Desktop integration lookups of the application environment: the browser
// command, media and documentation files of the installation, the available
// user-interface languages, the screen-capture tool and the recently browsed
// folders. They are members of CApplicationEnvironment.
#pragma once

#include "platform/app/AppEnvironment.h"
