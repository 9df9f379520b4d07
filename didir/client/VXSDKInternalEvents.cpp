// The client's handling of every incoming id, one entry each, keyed by the
// message table's rows: the dispatch reads the body into the typed message
// the row names and hands it to the entry. Events that only raise callbacks
// do so here, on the dispatching thread; the handlers that change the
// client's state are in VXSDKInternal.cpp.
#include "didir/client/VXSDKInternal.h"

#include "didir/protocol/DidirMessageTable.h"
#include "didir/protocol/DidirRecordMessages.h"

#include <memory>
#include <tuple>

using namespace ipc;

namespace
{
using Handle = std::function<void(CVXSDKInternal&, MessageIntf&)>;

// A handle for messages of class T: `f` receives the typed message (a
// message of another class, which the table never makes for the id, is
// ignored).
template <class T, class F> Handle Typed(F f)
{
    // Built once per table entry; the message arrives as the base interface and only the exact
    // class T reaches `f`.
    return [f](CVXSDKInternal& client, MessageIntf& message)
    {
        // The cast yields null for any other class, so the entry then does nothing at all: no
        // callback and no state change.
        if (T* typed = dynamic_cast<T*>(&message))
            f(client, *typed);
    };
}

// Adapts a CVXSDKInternal member that takes the typed message, so the table rows for
// state-changing events name the handler directly.
template <class T> Handle Member(void (CVXSDKInternal::*handler)(T&))
{
    // Calls the member through the pointer on the client that the dispatch passes in.
    return Typed<T>([handler](CVXSDKInternal& client, T& message) { (client.*handler)(message); });
}

// The values of the plain integer messages, in wire order.
std::tuple<int32_t> Values(CIntMessage& m)
{
    // Gives a one-value message the same tuple shape as the multi-value ones, so that Raise can
    // unpack every kind with std::apply.
    return std::make_tuple(m.GetValue());
}
std::tuple<bool> Values(CBooleanMessage& m)
{
    return std::make_tuple(m.GetValue());
}
// The locals start at zero and GetValues fills them through pointers; the tuple keeps the order
// the reader writes them in: a, then b.
std::tuple<int32_t, int32_t> Values(C2IntMessage& m)
{
    int32_t a = 0, b = 0;
    m.GetValues(&a, &b);
    return std::make_tuple(a, b);
}
std::tuple<int32_t, int32_t, int32_t> Values(C3IntMessage& m)
{
    // Same pattern for three values; the tuple order (a, b, c) becomes the callback's argument
    // order.
    int32_t a = 0, b = 0, c = 0;
    m.GetValues(&a, &b, &c);
    return std::make_tuple(a, b, c);
}

// A handle that passes the message's values, as they are, to one callback
// of the event handler `slot` returns (nothing without one).
template <class T, class H, class... A> Handle Raise(H* (CVXSDKInternal::*slot)(), void (H::*callback)(A...))
{
    // The slot and callback member pointers are captured by value, so the handle outlives the call
    // that built it.
    return Typed<T>(
        [slot, callback](CVXSDKInternal& client, T& message)
        {
            // The slot is asked again on every message, so a handler set or cleared later takes
            // effect on the next event; with none, the values are never unpacked.
            if (H* handler = (client.*slot)())
                std::apply([&](auto... values) { (handler->*callback)(values...); }, Values(message));
        });
}

// Keeps only the lowest 8 bits, so 0x1234 becomes 0x34 and -1 becomes 255; higher bits are dropped
// silently.
unsigned char Low(int32_t value)
{
    return static_cast<unsigned char>(value & 0xFF);
}

// Fixed text buffers: the sizes handed to the callbacks, and one zero
// element more so that a full buffer still ends in a terminator.
constexpr int SerialWideChars = 30;
// Passed to the wide serial callback as its size argument.
constexpr int SerialWideSize = 120;
// The narrow serial buffer's capacity, not counting the extra terminator element.
constexpr int SerialBytes = 30;
// The capacity of the message-147 text buffer, not counting its terminator.
constexpr int Text147Bytes = 10;

// The byte block and the two bytes of a message 69 or 126, handed to `raise`.
template <class F> void WithBlock(CBuf2UCMessage& m, F raise)
{
    // The first read passes no buffer and fetches only the block's length.
    int32_t length = 0;
    // Null pointers for the data and both bytes ask just for the length.
    m.GetValues(nullptr, &length, nullptr, nullptr);
    // A negative length raises nothing, so the callback never sees a negative size.
    if (length < 0)
        return;
    // At least one byte, so that the copying read also runs (and hands
    // over the two bytes) for an empty block.
    int32_t room = length > 0 ? length : 1;
    // The block is zero-filled, so any byte the second read leaves unwritten is 0; the unique_ptr
    // frees it after `raise` returns.
    std::unique_ptr<unsigned char[]> data(new unsigned char[size_t(room)]());
    unsigned char b1 = 0, b2 = 0;
    // `room` tells the reader the buffer's capacity; the callback still gets the original
    // `length`, e.g. 0 for an empty block even though `room` is 1.
    m.GetValues(data.get(), &room, &b1, &b2);
    // The buffer is only valid during this call; a callback that needs the bytes later must copy
    // them.
    raise(data.get(), length, b1, b2);
}
} // namespace

// Returns the same vector on every call; the table rows decide which id maps to which message
// class.
const std::vector<CVXSDKInternal::IncomingHandler>& CVXSDKInternal::IncomingHandlers()
{
    using C = CVXSDKInternal;
    using DiagEvents = CVXSDK2DiagEventHandler;
    using SettingsEvents = CVXSDK2DidirSettingsEventHandler;
    using AdvancedEvents = CVXSDK2AdvancedEventHandler;
    using Ints = CVariableIntMessage;
    // A function-local static built by an immediately called lambda, so the list is made once, on
    // first use; C++ makes that first initialisation thread-safe.
    static const std::vector<IncomingHandler> handlers = []
    {
        // Each entry pairs an incoming id with its handle; the `message` field is filled
        // afterwards from the table.
        std::vector<IncomingHandler> h = {
            // General and advanced events.
            {DidirMsgContactProjected, Member(&C::OnContactProjected)},
            {DidirMsgTool, Member(&C::OnToolMessage)},
            {DidirMsgDidirEvent, Member(&C::OnDidirEventMessage)},
            {DidirMsgContactNonProjected, Member(&C::OnContactNonProjected)},
            {DidirMsgDidirList, Member(&C::OnDidirListMessage)},
            {DidirMsgServiceString, Member(&C::OnServiceStringMessage)},
            {DidirMsgToolXml, Member(&C::OnToolXmlMessage)},
            {DidirMsgAdvanced57, Typed<Ints>(
                                     [](C& c, Ints& m)
                                     {
                                         // Zero-initialised so that any value the reader does not
                                         // supply reaches the callback as 0.
                                         int v1 = 0, v2 = 0, v3 = 0, v4 = 0;
                                         // Asks for exactly four values from the variable-length
                                         // message.
                                         m.GetValues(4, &v1, &v2, &v3, &v4);
                                         // All four values are cut to their low byte, the first one too.
                                         if (AdvancedEvents* a = c.Advanced())
                                             a->OnAdvMessage57(Low(v1), Low(v2), Low(v3), Low(v4));
                                     })},
            {DidirMsgAdvanced58, Raise<C3IntMessage>(&C::Advanced, &AdvancedEvents::OnAdvMessage58)},
            {DidirMsgAdvanced59, Typed<C5DMessage>(
                                     [](C& c, C5DMessage& m)
                                     {
                                         // All five doubles start at 0.0 before the read.
                                         double v[5] = {};
                                         m.GetValues(&v[0], &v[1], &v[2], &v[3], &v[4]);
                                         if (AdvancedEvents* a = c.Advanced())
                                             a->OnAdvMessage59(v[0], v[1], v[2], v[3], v[4]);
                                     })},
            {DidirMsgContactAdvanced, Member(&C::OnContactAdvanced)},
            {DidirMsgContactWindow, Member(&C::OnContactWindow)},
            {DidirMsgAdvanced129, Typed<C2IntMessage>(
                                      [](C& c, C2IntMessage& m)
                                      {
                                          // The second value is read as an integer and turned into
                                          // a bool below.
                                          int32_t value = 0, flag = 0;
                                          // The order of the read decides the meaning: the value
                                          // first, then the flag.
                                          m.GetValues(&value, &flag);
                                          // Any nonzero flag counts as true, e.g. 2 is passed as
                                          // true.
                                          if (AdvancedEvents* a = c.Advanced())
                                              a->OnAdvMessage129(value, flag != 0);
                                      })},
            {DidirMsgAdvanced160, Raise<CIntMessage>(&C::Advanced, &AdvancedEvents::OnAdvMessage160)},
            {DidirMsgRawData, Member(&C::OnRawData)},
            {DidirMsgConnected, Member(&C::OnConnectedMessage)},

            // Diagnostics events.
            {DidirMsgDiag61, Raise<CIntMessage>(&C::Diag, &DiagEvents::OnDiagMessage61)},
            {DidirMsgDiag62, Raise<CIntMessage>(&C::Diag, &DiagEvents::OnDiagMessage62)},
            {DidirMsgDiag63, Raise<CBooleanMessage>(&C::Diag, &DiagEvents::OnDiagMessage63)},
            {DidirMsgDiag66, Raise<C3IntMessage>(&C::Diag, &DiagEvents::OnDiagMessage66)},
            {DidirMsgDiag67, Raise<CIntMessage>(&C::Diag, &DiagEvents::OnDiagMessage67)},
            {DidirMsgDiagData69, Typed<CBuf2UCMessage>(
                                     [](C& c, CBuf2UCMessage& m)
                                     {
                                         // The handler is checked first, so without one the block
                                         // is never read or copied.
                                         if (DiagEvents* d = c.Diag())
                                             WithBlock(m, [d](unsigned char* data, int length,
                                                              unsigned char b1, unsigned char b2)
                                                       { d->OnDiagData69(data, length, b1, b2); });
                                     })},
            {DidirMsgRowDelay, Raise<C3IntMessage>(&C::Diag, &DiagEvents::OnRowDelay)},
            {DidirMsgFrameDelay, Raise<C3IntMessage>(&C::Diag, &DiagEvents::OnFrameDelay)},
            {DidirMsgStartCol, Raise<C3IntMessage>(&C::Diag, &DiagEvents::OnStartCol)},
            {DidirMsgStartRow, Raise<C3IntMessage>(&C::Diag, &DiagEvents::OnStartRow)},
            {DidirMsgAtodGain, Typed<Ints>(
                                   [](C& c, Ints& m)
                                   {
                                       // A reference into the message's own storage, valid for
                                       // this call only.
                                       const std::vector<int32_t>& v = m.Values();
                                       // The handler is fetched before the size check; both must
                                       // hold before anything is raised.
                                       DiagEvents* d = c.Diag();
                                       // Only exactly four values raise the event; a message with
                                       // more or fewer values is dropped without notice.
                                       if (d && v.size() == 4)
                                           d->OnAtodGain(v[0], Low(v[1]), Low(v[2]), Low(v[3]));
                                   })},
            {DidirMsgRowIntegration, Raise<C3IntMessage>(&C::Diag, &DiagEvents::OnRowIntegration)},
            {DidirMsgCamSerialNumbers,
             Typed<C2i1bStringMessage>(
                 [](C& c, C2i1bStringMessage& m)
                 {
                     // Without a diagnostics handler the message is not read at all.
                     DiagEvents* d = c.Diag();
                     if (!d)
                         return;
                     // Zero-initialised; the same locals are reused by both reads below.
                     int32_t v1 = 0, v2 = 0, v3 = 0;
                     bool flag = false;
                     // The zero-filled buffer has one slot more than SerialWideChars, so text that
                     // fills it still ends in a terminator.
                     wchar_t wide[SerialWideChars + 1] = {};
                     // The capacity passed to the reader counts that extra slot.
                     m.GetValues(&v1, &v2, &v3, &flag, wide, uint32_t(SerialWideChars + 1));
                     // The callback takes the second value before the first; v3 and the flag are
                     // read but not passed on.
                     d->OnVistrelCamSerialNums(v2, v1, wide, SerialWideSize);
                     // The same message is read a second time in its narrow form for the A
                     // callback.
                     char narrow[SerialBytes + 1] = {};
                     m.GetValues(&v1, &v2, &v3, &flag, narrow, uint32_t(SerialBytes + 1));
                     // Same argument order as the wide callback, with the narrow buffer's capacity
                     // as its size.
                     d->OnVistrelCamSerialNumsA(v2, v1, narrow, SerialBytes);
                 })},
            {DidirMsgVistrelFwVersions, Typed<Ints>(
                                            [](C& c, Ints& m)
                                            {
                                                // Five values are needed here; the third is cut to
                                                // its low byte.
                                                const std::vector<int32_t>& v = m.Values();
                                                DiagEvents* d = c.Diag();
                                                if (d && v.size() == 5)
                                                    d->OnVistrelFwVersions(v[0], v[1], Low(v[2]), v[3], v[4]);
                                            })},
            {DidirMsgVistrelFwChecksums, Typed<Ints>(
                                             [](C& c, Ints& m)
                                             {
                                                 // Four values, the fourth handed over as a checksum.
                                                 const std::vector<int32_t>& v = m.Values();
                                                 DiagEvents* d = c.Diag();
                                                 // Any count other than four drops the event.
                                                 if (d && v.size() == 4)
                                                     d->OnVistrelFwChecksums(
                                                         v[0], v[1], Low(v[2]),
                                                         static_cast<unsigned long>(uint32_t(v[3])));
                                             })},
            {DidirMsgDiag87, Typed<Ints>(
                                 [](C& c, Ints& m)
                                 {
                                     // Only the second of the four values is cut to a byte.
                                     const std::vector<int32_t>& v = m.Values();
                                     DiagEvents* d = c.Diag();
                                     if (d && v.size() == 4)
                                         d->OnDiagMessage87(v[0], Low(v[1]), v[2], v[3]);
                                 })},
            {DidirMsgGBarFwVersions, Typed<Ints>(
                                         [](C& c, Ints& m)
                                         {
                                             // Same four-value layout as message 87: only the
                                             // second value is cut to a byte.
                                             const std::vector<int32_t>& v = m.Values();
                                             DiagEvents* d = c.Diag();
                                             if (d && v.size() == 4)
                                                 d->OnGBarFwVersions(v[0], Low(v[1]), v[2], v[3]);
                                         })},
            {DidirMsgGBarFwChecksums, Typed<C3IntMessage>(
                                          [](C& c, C3IntMessage& m)
                                          {
                                              // Unlike the firmware-version rows, this row uses a
                                              // fixed three-int message, so no count check is
                                              // needed.
                                              int32_t a = 0, b = 0, v = 0;
                                              // The reader fills a, b and v in wire order.
                                              m.GetValues(&a, &b, &v);
                                              // The middle value is cut to its low byte, and the
                                              // last is reinterpreted as unsigned like the other
                                              // checksums.
                                              if (DiagEvents* d = c.Diag())
                                                  d->OnGBarFwChecksums(
                                                      a, Low(b), static_cast<unsigned long>(uint32_t(v)));
                                          })},
            {DidirMsgDiagString, Typed<CStringMessage>(
                                     [](C& c, CStringMessage& m)
                                     {
                                         // Without a handler neither string form is read.
                                         DiagEvents* d = c.Diag();
                                         if (!d)
                                             return;
                                         // Each form is raised only when the message yields it, so
                                         // one message can raise the wide callback, the narrow
                                         // one, both or neither.
                                         if (const wchar_t* wide = m.GetWideString())
                                             d->OnDiagString(wide);
                                         if (const char* narrow = m.GetString())
                                             d->OnDiagStringA(narrow);
                                     })},
            {DidirMsgDiag123, Raise<CBooleanMessage>(&C::Diag, &DiagEvents::OnDiagMessage123)},
            {DidirMsgDiagData126, Typed<CBuf2UCMessage>(
                                      [](C& c, CBuf2UCMessage& m)
                                      {
                                          // Shares the block reader with message 69 but drops its
                                          // two bytes.
                                          if (DiagEvents* d = c.Diag())
                                              WithBlock(m, [d](unsigned char* data, int length, unsigned char,
                                                               unsigned char)
                                                        { d->OnDiagData126(data, length); });
                                      })},
            {DidirMsgDiag131, Raise<CIntMessage>(&C::Diag, &DiagEvents::OnDiagMessage131)},
            {DidirMsgDiag132, Raise<CIntMessage>(&C::Diag, &DiagEvents::OnDiagMessage132)},
            {DidirMsgDiag135, Raise<CIntMessage>(&C::Diag, &DiagEvents::OnDiagMessage135)},
            {DidirMsgDiag136, Raise<CIntMessage>(&C::Diag, &DiagEvents::OnDiagMessage136)},
            {DidirMsgDiag137, Raise<CIntMessage>(&C::Diag, &DiagEvents::OnDiagMessage137)},
            {DidirMsgDiag138, Raise<C2IntMessage>(&C::Diag, &DiagEvents::OnDiagMessage138)},
            {DidirMsgDiag140, Raise<CIntMessage>(&C::Diag, &DiagEvents::OnDiagMessage140)},
            {DidirMsgDiag141, Raise<CIntMessage>(&C::Diag, &DiagEvents::OnDiagMessage141)},
            {DidirMsgDiag142, Raise<CIntMessage>(&C::Diag, &DiagEvents::OnDiagMessage142)},
            {DidirMsgDiagText147, Typed<C2i1bStringMessage>(
                                      [](C& c, C2i1bStringMessage& m)
                                      {
                                          // Without a handler the text is not read.
                                          DiagEvents* d = c.Diag();
                                          if (!d)
                                              return;
                                          // Only the first value and the text are passed on; the
                                          // rest are read and discarded.
                                          int32_t v1 = 0, v2 = 0, v3 = 0;
                                          bool flag = false;
                                          // The extra element keeps a full ten-byte text
                                          // terminated.
                                          char text[Text147Bytes + 1] = {};
                                          // The capacity passed to the reader includes the
                                          // terminator slot.
                                          m.GetValues(&v1, &v2, &v3, &flag, text, uint32_t(Text147Bytes + 1));
                                          d->OnDiagText147(v1, text, Text147Bytes);
                                      })},
            {DidirMsgDiag243, Raise<CIntMessage>(&C::Diag, &DiagEvents::OnDiagMessage243)},

            // Test event.
            {DidirMsgTestMessage,
             Raise<C2IntMessage>(&C::Test, &CVXSDK2TestEventHandler::OnDidirTestMessage)},

            // Board-settings events.
            {DidirMsgSettings79, Typed<CEmptyMessage>(
                                     [](C& c, CEmptyMessage&)
                                     {
                                         // The message has no body, so the callback takes no
                                         // arguments.
                                         if (SettingsEvents* s = c.Settings())
                                             s->OnDidirSettingsMessage79();
                                     })},
            {DidirMsgSettings104,
             Raise<CIntMessage>(&C::Settings, &SettingsEvents::OnDidirSettingsMessage104)},
            {DidirMsgSettings107,
             Raise<CIntMessage>(&C::Settings, &SettingsEvents::OnDidirSettingsMessage107)},
            {DidirMsg3CameraSupportMode, Typed<C2IntMessage>(
                                             [](C& c, C2IntMessage& m)
                                             {
                                                 // The second value is read into `mode` and passed as
                                                 // a bool.
                                                 int32_t board = 0, mode = 0;
                                                 m.GetValues(&board, &mode);
                                                 if (SettingsEvents* s = c.Settings())
                                                     s->On3CameraSupportMode(board, mode != 0);
                                             })},
            {DidirMsgSettings117, Typed<C1i1bMessage>(
                                      [](C& c, C1i1bMessage& m)
                                      {
                                          // Starts at zero and false before the read.
                                          int32_t value = 0;
                                          bool flag = false;
                                          // The reader's order is the value, then the flag.
                                          m.GetValues(&value, &flag);
                                          // The callback takes them the other way round: the flag
                                          // first, then the value.
                                          if (SettingsEvents* s = c.Settings())
                                              s->OnDidirSettingsMessage117(flag, value);
                                      })},
            {DidirMsgSettings163,
             Raise<C2IntMessage>(&C::Settings, &SettingsEvents::OnDidirSettingsMessage163)},
            {DidirMsgSettings167,
             Raise<C2IntMessage>(&C::Settings, &SettingsEvents::OnDidirSettingsMessage167)},
            {DidirMsgSettings183, Typed<Ints>(
                                      [](C& c, Ints& m)
                                      {
                                          // Exactly two values are needed; anything else drops the
                                          // event.
                                          const std::vector<int32_t>& v = m.Values();
                                          SettingsEvents* s = c.Settings();
                                          if (s && v.size() == 2)
                                              s->OnDidirSettingsMessage183(v[0], v[1]);
                                      })},
            {DidirMsgSettings226,
             Raise<C2IntMessage>(&C::Settings, &SettingsEvents::OnDidirSettingsMessage226)},
            {DidirMsgSettings256, Typed<Ints>(
                                      [](C& c, Ints& m)
                                      {
                                          // The second value becomes a bool, true when nonzero.
                                          const std::vector<int32_t>& v = m.Values();
                                          SettingsEvents* s = c.Settings();
                                          if (s && v.size() == 2)
                                              s->OnDidirSettingsMessage256(v[0], v[1] != 0);
                                      })},
            {DidirMsgSettings261, Typed<Ints>(
                                      [](C& c, Ints& m)
                                      {
                                          // Same two-value layout as message 256.
                                          const std::vector<int32_t>& v = m.Values();
                                          SettingsEvents* s = c.Settings();
                                          if (s && v.size() == 2)
                                              s->OnDidirSettingsMessage261(v[0], v[1] != 0);
                                      })},
        };
        // Fills each entry's message from the table's row for that id, so the dispatch knows which
        // class to read the body into.
        for (IncomingHandler& handler : h)
            handler.message = DidirIncomingMessage(handler.id);
        // Returned by value into the static, built once.
        return h;
    }();
    // Callers keep a reference to storage that lasts for the rest of the program.
    return handlers;
}
