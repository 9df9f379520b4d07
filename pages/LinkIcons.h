// The 18 by 18 GIF icons written beside a link indicator, as data URIs.
#pragma once

extern const char WebLinkIconDataUri[];
extern const char FileLinkIconDataUri[];
extern const char PageLinkIconDataUri[];
