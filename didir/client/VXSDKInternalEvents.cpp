// The diagnostics, board-settings and test events: each message raises one
// callback (two for the texts of 81 and 113) of the handler registered for
// it, on the dispatching thread. Nothing here changes the client's state.
#include "didir/client/VXSDKInternal.h"

#include "didir/protocol/DidirMessageTable.h"

#include <memory>

using namespace ipc;

namespace
{
template <class T> CObjectPtr<T> Decode(int id, MessageBufferIntf* body)
{
    const DidirMessageInfo* info = DidirIncomingMessage(id);
    if (!info)
        return CObjectPtr<T>();
    CObjectPtr<MessageIntf> message;
    CreateEmptyDidirMessage(*info, message);
    T* typed = dynamic_cast<T*>(message.get());
    if (!typed || !typed->Deserialize(body))
        return CObjectPtr<T>();
    return CObjectPtr<T>(typed);
}

unsigned char Low(int32_t value)
{
    return static_cast<unsigned char>(value & 0xFF);
}

// Fixed text buffers: the sizes handed to the callbacks, and one zero
// element more so that a full buffer still ends in a terminator.
constexpr int SerialWideChars = 30;
constexpr int SerialWideSize = 120;
constexpr int SerialBytes = 30;
constexpr int Text147Bytes = 10;
} // namespace

void CVXSDKInternal::OnSettingsEvent(int id, MessageBufferIntf* message)
{
    CVXSDK2DiagEventHandler* diag = Diag();
    CVXSDK2DidirSettingsEventHandler* settings = Settings();
    switch (id)
    {
    case 61:
    case 62:
    case 67:
    case 131:
    case 132:
    case 135:
    case 136:
    case 137:
    case 140:
    case 141:
    case 142:
    case 243:
    case 104:
    case 107:
    {
        CObjectPtr<CIntMessage> m = Decode<CIntMessage>(id, message);
        if (!m)
            return;
        const int v = m->GetValue();
        if (id == 104 || id == 107)
        {
            if (settings)
                id == 104 ? settings->OnDidirSettingsMessage104(v) : settings->OnDidirSettingsMessage107(v);
            return;
        }
        if (!diag)
            return;
        switch (id)
        {
        case 61:
            diag->OnDiagMessage61(v);
            break;
        case 62:
            diag->OnDiagMessage62(v);
            break;
        case 67:
            diag->OnDiagMessage67(v);
            break;
        case 131:
            diag->OnDiagMessage131(v);
            break;
        case 132:
            diag->OnDiagMessage132(v);
            break;
        case 135:
            diag->OnDiagMessage135(v);
            break;
        case 136:
            diag->OnDiagMessage136(v);
            break;
        case 137:
            diag->OnDiagMessage137(v);
            break;
        case 140:
            diag->OnDiagMessage140(v);
            break;
        case 141:
            diag->OnDiagMessage141(v);
            break;
        case 142:
            diag->OnDiagMessage142(v);
            break;
        case 243:
            diag->OnDiagMessage243(v);
            break;
        }
        return;
    }
    case 63:
    case 123:
    {
        CObjectPtr<CBooleanMessage> m = Decode<CBooleanMessage>(id, message);
        if (m && diag)
            id == 63 ? diag->OnDiagMessage63(m->GetValue()) : diag->OnDiagMessage123(m->GetValue());
        return;
    }
    case 66:
    case 72:
    case 73:
    case 74:
    case 75:
    case 77:
    case 91:
    {
        CObjectPtr<C3IntMessage> m = Decode<C3IntMessage>(id, message);
        if (!m || !diag)
            return;
        int32_t a = 0, b = 0, c = 0;
        m->GetValues(&a, &b, &c);
        switch (id)
        {
        case 66:
            diag->OnDiagMessage66(a, b, c);
            break;
        case 72:
            diag->OnRowDelay(a, b, c);
            break;
        case 73:
            diag->OnFrameDelay(a, b, c);
            break;
        case 74:
            diag->OnStartCol(a, b, c);
            break;
        case 75:
            diag->OnStartRow(a, b, c);
            break;
        case 77:
            diag->OnRowIntegration(a, b, c);
            break;
        case 91:
            diag->OnGBarFwChecksums(a, Low(b), static_cast<unsigned long>(static_cast<uint32_t>(c)));
            break;
        }
        return;
    }
    case 76:
    case 83:
    case 85:
    case 87:
    case 89:
    case 183:
    case 256:
    case 261:
    {
        CObjectPtr<CVariableIntMessage> m = Decode<CVariableIntMessage>(id, message);
        if (!m)
            return;
        const std::vector<int32_t>& v = m->Values();
        if (id == 183 || id == 256 || id == 261)
        {
            if (!settings || v.size() != 2)
                return;
            if (id == 183)
                settings->OnDidirSettingsMessage183(v[0], v[1]);
            else if (id == 256)
                settings->OnDidirSettingsMessage256(v[0], v[1] != 0);
            else
                settings->OnDidirSettingsMessage261(v[0], v[1] != 0);
            return;
        }
        if (!diag)
            return;
        if (id == 83 && v.size() == 5)
            diag->OnVistrelFwVersions(v[0], v[1], Low(v[2]), v[3], v[4]);
        else if (v.size() != 4)
            return;
        else if (id == 76)
            diag->OnAtodGain(v[0], Low(v[1]), Low(v[2]), Low(v[3]));
        else if (id == 85)
            diag->OnVistrelFwChecksums(v[0], v[1], Low(v[2]), static_cast<unsigned long>(uint32_t(v[3])));
        else if (id == 87)
            diag->OnDiagMessage87(v[0], Low(v[1]), v[2], v[3]);
        else if (id == 89)
            diag->OnGBarFwVersions(v[0], Low(v[1]), v[2], v[3]);
        return;
    }
    case 69:
    case 126:
    {
        CObjectPtr<CBuf2UCMessage> m = Decode<CBuf2UCMessage>(id, message);
        if (!m || !diag)
            return;
        int32_t length = 0;
        m->GetValues(nullptr, &length, nullptr, nullptr);
        if (length < 0)
            return;
        // At least one byte, so that the copying read also runs (and hands
        // over the two bytes) for an empty block.
        int32_t room = length > 0 ? length : 1;
        std::unique_ptr<unsigned char[]> data(new unsigned char[size_t(room)]());
        unsigned char b1 = 0, b2 = 0;
        m->GetValues(data.get(), &room, &b1, &b2);
        if (id == 69)
            diag->OnDiagData69(data.get(), length, b1, b2);
        else
            diag->OnDiagData126(data.get(), length);
        return;
    }
    case 79:
        if (Decode<CEmptyMessage>(id, message) && settings)
            settings->OnDidirSettingsMessage79();
        return;
    case 81:
    case 147:
    {
        CObjectPtr<C2i1bStringMessage> m = Decode<C2i1bStringMessage>(id, message);
        if (!m || !diag)
            return;
        int32_t v1 = 0, v2 = 0, v3 = 0;
        bool flag = false;
        if (id == 147)
        {
            char text[Text147Bytes + 1] = {};
            m->GetValues(&v1, &v2, &v3, &flag, text, uint32_t(Text147Bytes + 1));
            diag->OnDiagText147(v1, text, Text147Bytes);
            return;
        }
        wchar_t wide[SerialWideChars + 1] = {};
        m->GetValues(&v1, &v2, &v3, &flag, wide, uint32_t(SerialWideChars + 1));
        diag->OnVistrelCamSerialNums(v2, v1, wide, SerialWideSize);
        char narrow[SerialBytes + 1] = {};
        m->GetValues(&v1, &v2, &v3, &flag, narrow, uint32_t(SerialBytes + 1));
        diag->OnVistrelCamSerialNumsA(v2, v1, narrow, SerialBytes);
        return;
    }
    case 112:
    case 138:
    case 143:
    case 163:
    case 167:
    case 226:
    {
        CObjectPtr<C2IntMessage> m = Decode<C2IntMessage>(id, message);
        if (!m)
            return;
        int32_t a = 0, b = 0;
        m->GetValues(&a, &b);
        if (id == 138)
        {
            if (diag)
                diag->OnDiagMessage138(a, b);
        }
        else if (id == 143)
        {
            if (CVXSDK2TestEventHandler* test = Test())
                test->OnDidirTestMessage(a, b);
        }
        else if (settings)
        {
            if (id == 112)
                settings->On3CameraSupportMode(a, b != 0);
            else if (id == 163)
                settings->OnDidirSettingsMessage163(a, b);
            else if (id == 167)
                settings->OnDidirSettingsMessage167(a, b);
            else
                settings->OnDidirSettingsMessage226(a, b);
        }
        return;
    }
    case 113:
    {
        CObjectPtr<CStringMessage> m = Decode<CStringMessage>(id, message);
        if (!m || !diag)
            return;
        if (const wchar_t* wide = m->GetWideString())
            diag->OnDiagString(wide);
        if (const char* narrow = m->GetString())
            diag->OnDiagStringA(narrow);
        return;
    }
    case 117:
    {
        CObjectPtr<C1i1bMessage> m = Decode<C1i1bMessage>(id, message);
        if (!m || !settings)
            return;
        int32_t value = 0;
        bool flag = false;
        m->GetValues(&value, &flag);
        settings->OnDidirSettingsMessage117(flag, value);
        return;
    }
    default:
        return;
    }
}
