// Test support for the Flash and video objects: a recording player container
// installed through the container factory's test hook, a fake owner and a
// sandboxed fixture that numbers objects from 0 again.
#pragma once

#include "drawing/VDImage.h"
#include "pages/AnnotationProperties.h"
#include "pages/rich/FlashAnnotation.h"
#include "pages/rich/FlashContainer.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"
#include "testing/Sandbox.h"

#include <QString>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

namespace flashtest
{

// Converts through QString to UTF-8, the form every log entry and recorded token is written in.
inline std::string Utf8(const CAtlString& text)
{
    return QString(text).toStdString();
}

// The reverse of Utf8, for handing test strings to code that takes CAtlString.
inline CAtlString Wide(const std::string& text)
{
    return CAtlString(QString::fromStdString(text));
}

// A plain movie of width x height pixels: a frame-size RECT of 15-bit
// fields 0, xmax, 0, ymax in twips, then frame rate and count.
inline std::string Movie(uint32_t width, uint32_t height)
{
    // The bit string holds five leading bits, then four 15-bit fields, 5 + 60 = 65 bits in all.
    // Width and height are multiplied by 20 into twips, so 300 pixels gives 6000. Fifteen bits
    // keep values up to 32767, so sizes up to 1638 pixels come through exact.
    std::string bits = "01111" + std::string(15, '0');
    // Bits are written most significant first, k running from 14 down to 0.
    for (int k = 14; k >= 0; --k)
        bits += ((width * 20) >> k) & 1 ? '1' : '0';
    bits += std::string(15, '0');
    for (int k = 14; k >= 0; --k)
        bits += ((height * 20) >> k) & 1 ? '1' : '0';
    // The 65 bits round up to (65 + 7) / 8 = 9 bytes, zero-filled so the unused low bits of the
    // last byte stay 0.
    std::string rect((bits.size() + 7) / 8, '\0');
    // Bit i lands in byte i / 8 at mask 0x80 >> (i % 8), so bit 0 is the top bit of byte 0.
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            rect[i / 8] |= static_cast<char>(0x80 >> (i % 8));
    // The pieces are built with explicit lengths because they contain zero bytes, which would
    // otherwise end the string early.
    return std::string("FWS\x0a\x40\x00\x00\x00", 8) + rect + std::string("\x00\x18\x01\x00", 4) +
           std::string(32, '\x01');
}

// Records every call with its arguments, answers as programmed.
class RecordingContainer : public IFlashInterface
{
public:
    // Holds the answers a container gives; the fixture fills one in before objects are loaded.
    struct Program
    {
        bool resizable = false;
        bool hit = false;
        bool loads = true;
        int pictureWidth = 0; // no picture while 0
        int pictureHeight = 0;
    };
    // The log is not owned and may be null, in which case calls go unrecorded.
    RecordingContainer(std::vector<std::string>* log, const Program& program) : m_log(log), m_program(program)
    {
    }
    // Logging destruction lets tests see when the object gives up its container.
    ~RecordingContainer() override { Note("destroyed"); }

    void Command7() override { Note("Command7"); }
    void Command1() override { Note("Command1"); }
    // Each numbered command logs its name and returns its own number, so a test can tell whose
    // result came back.
    HRESULT Command2() override { return Note("Command2"), 2; }
    HRESULT Command3() override { return Note("Command3"), 3; }
    HRESULT Command4() override { return Note("Command4"), 4; }
    HRESULT Command5() override { return Note("Command5"), 5; }
    HRESULT Command6() override { return Note("Command6"), 6; }
    HRESULT Reserved1() override { return Note("Reserved1"), S_OK; }
    void SetCommandFlag(bool on) override { Note("SetCommandFlag " + std::to_string(on)); }
    bool GetPropertyFlag40() override { return true; }
    bool GetPropertyFlag41() override { return false; }
    bool IsResizable() override { return m_program.resizable; }
    void SendWindowMessage(UINT message, uintptr_t wParam, intptr_t lParam) override
    {
        // lParam is printed as its low and high 16-bit words, so 0x00320064 logs as "100,50".
        Note("Message " + std::to_string(message) + " " + std::to_string(wParam) + " " +
             std::to_string(lParam & 0xFFFF) + "," + std::to_string((lParam >> 16) & 0xFFFF));
    }
    int Command0() override { return Note("Command0"), 10; }
    std::shared_ptr<VDImage> GetImage() override
    {
        // Only the width decides whether there is a picture; a positive width gives a fresh bitmap
        // of the programmed size on each call.
        if (m_program.pictureWidth <= 0)
            return nullptr;
        auto picture = std::make_shared<VDBitmap>(m_program.pictureWidth, m_program.pictureHeight);
        return picture;
    }
    bool LoadMovie(const CVeltraFilePath& path, CSize* size, void* host, const RECT& rect) override
    {
        (void)size;
        // The host pointer is logged as a number and size is left untouched. The result is the
        // programmed loads flag, so tests can make loading fail.
        Note("LoadMovie " + Utf8(path.GetString()) + " " + std::to_string(reinterpret_cast<uintptr_t>(host)) +
             " " + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
             std::to_string(rect.right) + "," + std::to_string(rect.bottom));
        return m_program.loads;
    }
    int Reserved2() override { return 0; }
    void SetSize(int cx, int cy) override
    {
        Note("SetSize " + std::to_string(cx) + "x" + std::to_string(cy));
    }
    void Render(VDGraphicsContext*, VDRectF, VDRectF update, int opacity, bool) override
    {
        // Logs the opacity and the update width cut to an integer.
        Note("Render " + std::to_string(opacity) + " " + std::to_string(static_cast<int>(update.width)));
    }
    void SetRect(const RECT& r) override
    {
        Note("SetRect " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
             std::to_string(r.right) + "," + std::to_string(r.bottom));
    }
    void Shutdown() override { Note("Shutdown"); }
    // Reserved members answer without logging, so they never show up in calls.
    void Reserved3() override {}
    HRESULT Reserved4() override { return S_OK; }
    int Reserved5() override { return 0; }
    void Relay(const CAtlString& a, const CAtlString& b) override
    {
        Note("Relay " + Utf8(a) + " " + Utf8(b));
    }

    void BeginPenStroke(const CPoint& p, const CAtlString& t1, const CAtlString& t2, const CAtlString& t3,
                        const CAtlString& t4, int value) override
    {
        Note("BeginPenStroke " + Point(p) + " " + Utf8(t1) + Utf8(t2) + Utf8(t3) + Utf8(t4) + " " +
             std::to_string(value));
    }
    void EndPenStroke(const CPoint& p, int value) override
    {
        Note("EndPenStroke " + Point(p) + " " + std::to_string(value));
    }
    void ContinuePenStroke(const CPoint& p, int value) override
    {
        Note("ContinuePenStroke " + Point(p) + " " + std::to_string(value));
    }
    void SendPenMessage(const CAtlString& t1, const CAtlString& t2, const CAtlString& t3,
                        const CAtlString& t4, const CAtlString& t5, int value) override
    {
        Note("SendPenMessage " + Utf8(t1) + Utf8(t2) + Utf8(t3) + Utf8(t4) + Utf8(t5) + " " +
             std::to_string(value));
    }
    void RelayToMovie(const CAtlString& a, const CAtlString& b) override
    {
        Note("RelayToMovie " + Utf8(a) + " " + Utf8(b));
    }
    void RelayToMovieEx(const CAtlString& a, const CAtlString& b) override
    {
        Note("RelayToMovieEx " + Utf8(a) + " " + Utf8(b));
    }
    void EnhancedReserved1() override {}
    void PrepareForSave() override { Note("PrepareForSave"); }
    void EnhancedReserved2() override {}
    void EnhancedReserved3() override {}
    // The comma operator logs the point before the programmed hit answer is returned.
    bool HitTest(const CPoint& p) override { return Note("HitTest " + Point(p)), m_program.hit; }
    void SetZoom(int id, float zoom) override
    {
        // Zoom is logged in whole percent, so 1.5 logs as 150 and 0.333 as 33.
        Note("SetZoom " + std::to_string(id) + " " + std::to_string(static_cast<int>(zoom * 100)));
    }
    void EnhancedReserved4() override {}
    void EnhancedReserved5() override {}
    void RelayToMovieAlt(const CAtlString& a, const CAtlString& b) override
    {
        Note("RelayToMovieAlt " + Utf8(a) + " " + Utf8(b));
    }
    void Activate() override { Note("Activate"); }
    void Deactivate() override { Note("Deactivate"); }

private:
    static std::string Point(const CPoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    void Note(const std::string& call)
    {
        if (m_log)
            m_log->push_back(call);
    }
    std::vector<std::string>* m_log;
    // This is a copy taken at construction, so changing the fixture's program later changes only
    // containers made afterwards.
    Program m_program;
};

// Resolves tokens against one folder and records what it was asked; the image and file methods
// return null or E_NOTIMPL.
class Owner : public IAnnotationOwner
{
public:
    explicit Owner(const std::string& folder) : m_folder(folder) {}
    CVeltraFilePath ResolveFilePath(const CAtlString& token) override
    {
        // Every token is recorded in call order, duplicates included, then joined to the folder as
        // folder/token.
        resolved.push_back(Utf8(token));
        return CVeltraFilePath(QString::fromStdString(m_folder + "/" + Utf8(token)));
    }
    HRESULT AddImageFile(const CVeltraFilePath&, CAtlString*, CAtlString*) override { return E_NOTIMPL; }
    VDImage* GetImage(const CAtlString&) override { return nullptr; }
    VDImage* GetDirectImage(const CAtlString&) override { return nullptr; }
    HRESULT PrepareVideo(const CAtlString& href, CVeltraFilePath* movie, CAtlString* persistence,
                         const CAtlString& text) override
    {
        // Each request is recorded as "href|text". The answer is always the same movie path in the
        // folder and the same persistence string.
        prepared.push_back(Utf8(href) + "|" + Utf8(text));
        *movie = CVeltraFilePath(QString::fromStdString(m_folder + "/prepared.flv"));
        *persistence = L"prepared state";
        return S_OK;
    }
    HRESULT CreateAnnotationsFromFiles(const CAtlArray<CVeltraFilePath>&, CAnnotationArray*) override
    {
        return E_NOTIMPL;
    }
    std::vector<std::string> resolved;
    std::vector<std::string> prepared;

private:
    std::string m_folder;
};

// Each test in a sandbox, with the recording container installed and
// instance numbers from 0.
class FlashTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        // Process state is reset first so the objects of this test are numbered from 0.
        CoAnnotationFlash::ResetProcessStateForTesting();
        // The factory hands each new container this fixture's log and a copy of program as it
        // stands then. So program must be set before the load that makes the container.
        SetFlashContainerFactoryForTesting(
            [this](IUnknown*) -> IFlashInterface*
            {
                ++containersMade;
                return new RecordingContainer(&calls, program);
            });
    }
    void TearDown() override
    {
        // The factory is removed before the fixture goes, since its lambda holds this.
        SetFlashContainerFactoryForTesting(nullptr);
        CoAnnotationFlash::ResetProcessStateForTesting();
    }

    // An object loaded from the element text.
    CComPtr<CoAnnotationFlash> Load(const std::string& xml, int type = AnnotationTypeFlash,
                                    IAnnotationOwner* withOwner = nullptr)
    {
        CComPtr<CoAnnotationFlash> object;
        // Attach takes the pointer without an extra AddRef.
        object.Attach(new CoAnnotationFlash(withOwner, type));
        TiXmlDocument document;
        EXPECT_EQ(S_OK, ParseXmlText(document, xml.c_str())) << xml;
        // The load result is kept in lastLoad, and the object is returned whether or not it
        // loaded.
        lastLoad = object->LoadFromElement(document.RootElement());
        return object;
    }
    // A loaded object at 100, 50, 300 x 200 with an empty call log.
    CComPtr<CoAnnotationFlash> Placed()
    {
        auto object = Load("<flash x='100' y='50' width='300' height='200' xlink:href='m.swf'/>");
        // The log is cleared so tests see only calls made after placing.
        calls.clear();
        return object;
    }
    // Writes the object with the given mode into a string writer and returns the XML text; the
    // writer is released by hand.
    static std::string Save(IAnnotation4Base* object, int mode = 0)
    {
        IVeltraXMLWriter* writer = nullptr;
        EXPECT_EQ(S_OK, CreateXmlStringWriter(&writer));
        EXPECT_EQ(S_OK, object->SaveSvg(mode, writer, 0));
        std::string xml = writer->GetXml().GetString();
        writer->Release();
        return xml;
    }
    // Calls whose text starts with the prefix.
    std::vector<std::string> Calls(const std::string& prefix) const
    {
        // rfind from position 0 is a starts-with test, so the prefix "Relay" also matches
        // "RelayToMovie ..." entries.
        std::vector<std::string> found;
        for (const std::string& call : calls)
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        return found;
    }

    std::vector<std::string> calls;
    RecordingContainer::Program program;
    // Counts the containers the factory made across the test.
    int containersMade = 0;
    // Stays E_FAIL until Load runs.
    HRESULT lastLoad = E_FAIL;
};

} // namespace flashtest
