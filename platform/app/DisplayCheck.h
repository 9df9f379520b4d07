// Whether a program with widgets will find a display, asked before its
// QApplication exists: Qt ends a process that has no display with an abort
// and a core dump, and its advice ("Reinstalling the application may fix
// this problem") is wrong for a program started over SSH, from cron or in a
// container. Each program checks first and, without a display, says in one
// line what to do instead and exits 1.
//
// The check needs no Qt Gui. It asks the display servers that Qt's platform
// plugins would use whether they answer, and does not guess beyond that:
// - The platform comes from the arguments' "-platform" (or "--platform"),
//   else from QT_QPA_PLATFORM; a list ("wayland;xcb") passes when one entry
//   does; a plugin's options after ":" are ignored.
// - "xcb": the X display of "-display" or DISPLAY. A local display (":N",
//   "unix:N") is asked on its socket (the abstract socket
//   "@/tmp/.X11-unix/XN", then the file /tmp/.X11-unix/XN); one on
//   "localhost" or a loopback address on TCP port 6000 + N (an SSH
//   forwarded display); a display on another host is left to Qt, as a
//   connection across a network may take long to fail. An absolute path is
//   taken as the socket itself. The display passes only when it answers
//   the X connection set-up with a complete "success" whose lengths agree
//   (the reply is read up to the length its header announces, at most
//   256 KiB, and its vendor, formats, screens, depths and visuals must fill
//   exactly that length), and then answers one request as the X library's
//   XSync asks it (GetInputFocus) with its reply: a server that answers
//   the set-up and then nothing would hold Qt's connection forever. A
//   short, closed, garbled or silent answer is no display; "failed" and
//   "authenticate" are a display that refused access. Like Qt's X
//   library, the set-up carries the user's MIT-MAGIC-COOKIE-1 for that
//   display from the Xauthority file (XAUTHORITY, else ~/.Xauthority),
//   so a server with access control answers "success" exactly when Qt
//   would be let in. The file is opened through the outside-file opener
//   and read without blocking, no further than the size it had when
//   opened (at most 1 MiB): a file in /proc that reports no size is not
//   read at all.
// - "wayland", "wayland-egl" and the like: WAYLAND_DISPLAY, an absolute
//   socket path or a plain name inside XDG_RUNTIME_DIR (a relative name with
//   a "/" names nothing), passes when the compositor answers a round trip:
//   the whole first event, the callback's "done" (or the display's
//   "delete_id" for it).
// - A display server counts only where Qt has the platform plugin for it
//   (libqxcb.so, libqwayland-*.so) in a folder it loads platform plugins
//   from: without one, Qt would abort as without a display.
// - Any other named platform (offscreen, minimal, vnc, eglfs, linuxfb, ...)
//   passes: the caller chose it, and it needs no display server.
// - No platform named: the X display or the Wayland socket, whichever is
//   there.
// Every connection is made without blocking, and each display server is
// asked within about 2 seconds, the Xauthority file's reading included: a
// socket with a full backlog, or one that takes the connection and never
// answers in full, is no display. An X server that closes the connection
// before the first byte of its set-up answer (one resetting after its last
// client left, as xvfb-run's and xinit's do) or whose socket file refuses
// it (a server still starting) is asked again until that time is up, after
// short pauses (a reset takes more than a second on a busy machine); an
// answer that refuses access is final at once.
//
// The connection to the X server that answered stays open in the result
// until the caller closes it, once its QApplication has made its own
// connection. An X server started to reset when its last client leaves
// (as xvfb-run and xinit start it) would otherwise reset the moment the
// check's connection closes and refuse Qt's connection that arrives
// during the reset: Qt aborts then.
#pragma once

#include <cstddef>
#include <string>

// What the check found.
enum class DisplayState
{
    Found,   // a display the QApplication will open
    Missing, // none that answers
    Refused, // an X display answered and refused access (no cookie or a wrong one)
};

// The check's result, with its own connection to the X display that
// answered (when one did). Close it after the QApplication exists; the
// destructor closes it too.
class CheckedDisplay
{
public:
    CheckedDisplay() = default;
    CheckedDisplay(DisplayState state, int connection, std::string display);
    ~CheckedDisplay();
    CheckedDisplay(CheckedDisplay&& other) noexcept;
    CheckedDisplay& operator=(CheckedDisplay&& other) noexcept;
    CheckedDisplay(const CheckedDisplay&) = delete;
    CheckedDisplay& operator=(const CheckedDisplay&) = delete;

    explicit operator bool() const { return m_state == DisplayState::Found; }
    DisplayState State() const { return m_state; }
    // The X display as named (":0"); for Refused the one that refused.
    const std::string& Display() const { return m_display; }
    // Whether the check's connection is still open.
    bool Holds() const { return m_connection >= 0; }
    void Close();

private:
    DisplayState m_state = DisplayState::Missing;
    int m_connection = -1;
    std::string m_display;
};

// Whether a QApplication created with these arguments would find a display.
CheckedDisplay CheckDisplay(int argc, const char* const* argv);
bool CanOpenDisplay(int argc, const char* const* argv);

// The sentence for a display that refused access, context "QObject": "%1"
// is the program's name, "%2" the display.
extern const char kDisplayRefusedSentence[];

// The one line a program without a display writes: `sentence` when there
// is none, kDisplayRefusedSentence (in `refusedPattern`, for a translated
// one) filled in with the program's name (the sentence's text before its
// first ": ") and the display when access was refused.
std::string NoDisplayLine(const CheckedDisplay& checked, const std::string& sentence,
                          const std::string& refusedPattern = kDisplayRefusedSentence);

// CheckDisplay; when it finds none, writes NoDisplayLine and a line end to
// standard error. The sentence names the program and says what to do, for
// example "Quorvane: no display to show the installer on; run a console
// action instead (Quorvane -h lists them)".
CheckedDisplay RequireDisplay(int argc, const char* const* argv, const char* sentence);

// How an X server answered the connection set-up, from the bytes it sent.
enum class XSetupReply
{
    Success,      // a complete success whose lengths agree, protocol 11
    Failed,       // first byte 0: the connection was refused
    Authenticate, // first byte 2: the server asks for more authentication
    Short,        // fewer than 8 bytes, or a success with fewer bytes than announced
    Invalid,      // another first byte, protocol or length; lengths that disagree
};

// Classifies the server's set-up reply (sent to a little-endian request).
// Failed and Authenticate are known from the 8-byte header; Success needs
// the whole reply the header announces and no byte more.
XSetupReply ParseXSetupReply(const unsigned char* bytes, size_t size);
