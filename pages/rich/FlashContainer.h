// The player container behind a Flash or video page object. The page object
// creates it once, forwards loading, sizing, drawing, input messages, player
// commands and pen strokes to it, calls Shutdown before deleting it and
// deletes it through the virtual destructor. Not reference counted.
//
// No movie player exists on this platform: the only container is the stub,
// which reads the movie's frame size and background colour from its header,
// remembers the size it is given, draws the annotation resource's player
// picture and answers every other operation with a fixed value. Tests may
// install a container of their own through SetFlashContainerFactoryForTesting.
#pragma once

#include "drawing/VDTypes.h"
#include "platform/core/AtlString.h"
#include "platform/core/ComBase.h"
#include "platform/core/Geometry.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <cstdint>
#include <functional>
#include <memory>

class VDGraphicsContext;
class VDImage;

class IFlashInterfaceBase
{
public:
    virtual ~IFlashInterfaceBase() = default;
    virtual void Command7() = 0;
    virtual void Command1() = 0; // also unloads the movie
    virtual HRESULT Command2() = 0;
    virtual HRESULT Command3() = 0;
    virtual HRESULT Command4() = 0;
    virtual HRESULT Command5() = 0;
    virtual HRESULT Command6() = 0;
    virtual HRESULT Reserved1() = 0;
    virtual void SetCommandFlag(bool on) = 0; // commands 8 (true) and 9 (false)
    virtual bool GetPropertyFlag40() = 0;
    virtual bool GetPropertyFlag41() = 0;
    // Whether the player follows the object's size (sized to size x zoom).
    virtual bool IsResizable() = 0;
    // Window-style input: message code, wParam, lParam (x low word, y high).
    virtual void SendWindowMessage(UINT message, uintptr_t wParam, intptr_t lParam) = 0;
    virtual int Command0() = 0;
    virtual std::shared_ptr<VDImage> GetImage() = 0;
    // Loads the movie; *size gets its frame size once the header is read.
    virtual bool LoadMovie(const CVeltraFilePath& path, CSize* size, void* host, const RECT& objectRect) = 0;
    virtual int Reserved2() = 0;
    virtual void SetSize(int cx, int cy) = 0;
    // opacity 0 to 255; the update rectangle and the flag may be ignored.
    virtual void Render(VDGraphicsContext* context, VDRectF target, VDRectF update, int opacity,
                        bool flag) = 0;
    virtual void SetRect(const RECT& objectRect) { (void)objectRect; }
    virtual void Shutdown() = 0;
    virtual void Reserved3() = 0;
    virtual HRESULT Reserved4() = 0;
    virtual int Reserved5() = 0;
    virtual void Relay(const CAtlString& request, const CAtlString& arguments) = 0;
};

// Its unused slots are named apart from the base's, which share their
// position numbers but not their results.
class IFlashInterfaceEnhanced
{
public:
    virtual ~IFlashInterfaceEnhanced() = default;
    virtual void BeginPenStroke(const CPoint& point, const CAtlString& text1, const CAtlString& text2,
                                const CAtlString& text3, const CAtlString& text4, int value) = 0;
    virtual void EndPenStroke(const CPoint& point, int value) = 0;
    virtual void ContinuePenStroke(const CPoint& point, int value) = 0;
    virtual void SendPenMessage(const CAtlString& text1, const CAtlString& text2, const CAtlString& text3,
                                const CAtlString& text4, const CAtlString& text5, int value) = 0;
    virtual void RelayToMovie(const CAtlString& request, const CAtlString& arguments) = 0;
    virtual void RelayToMovieEx(const CAtlString& request, const CAtlString& arguments) = 0;
    virtual void EnhancedReserved1() = 0;
    virtual void PrepareForSave() = 0;
    virtual void EnhancedReserved2() = 0;
    virtual void EnhancedReserved3() = 0;
    // Whether the movie takes input at a point of the player.
    virtual bool HitTest(const CPoint& point) = 0;
    virtual void SetZoom(int instanceId, float zoom) = 0;
    virtual void EnhancedReserved4() = 0;
    virtual void EnhancedReserved5() = 0;
    virtual void RelayToMovieAlt(const CAtlString& request, const CAtlString& arguments) = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
};

class IFlashInterface : public IFlashInterfaceBase, public IFlashInterfaceEnhanced
{
};

// The stub: plays nothing.
class CFakeFlashContainer : public IFlashInterface
{
public:
    explicit CFakeFlashContainer(IUnknown* owner) : m_owner(owner) {}

    void Command7() override {}
    void Command1() override {}
    HRESULT Command2() override { return E_FAIL; }
    HRESULT Command3() override { return E_FAIL; }
    HRESULT Command4() override { return E_FAIL; }
    HRESULT Command5() override { return E_FAIL; }
    HRESULT Command6() override { return E_FAIL; }
    HRESULT Reserved1() override { return E_FAIL; }
    void SetCommandFlag(bool) override {}
    bool GetPropertyFlag40() override { return false; }
    bool GetPropertyFlag41() override { return false; }
    bool IsResizable() override { return false; }
    void SendWindowMessage(UINT, uintptr_t, intptr_t) override {}
    int Command0() override { return 0; }
    std::shared_ptr<VDImage> GetImage() override { return m_picture; }
    // Refuses a missing file (size untouched) and a frame under 10 x 10
    // (size written); otherwise takes the movie's background colour and size.
    bool LoadMovie(const CVeltraFilePath& path, CSize* size, void* host, const RECT& objectRect) override;
    int Reserved2() override { return 0; }
    void SetSize(int cx, int cy) override { m_size.SetSize(cx, cy); }
    // Draws the annotation resource's player picture, if a host installed one.
    void Render(VDGraphicsContext* context, VDRectF target, VDRectF update, int opacity, bool flag) override;
    void Shutdown() override {}
    void Reserved3() override {}
    HRESULT Reserved4() override { return E_NOTIMPL; }
    int Reserved5() override { return 0; }
    void Relay(const CAtlString&, const CAtlString&) override {}

    void BeginPenStroke(const CPoint&, const CAtlString&, const CAtlString&, const CAtlString&,
                        const CAtlString&, int) override
    {
    }
    void EndPenStroke(const CPoint&, int) override {}
    void ContinuePenStroke(const CPoint&, int) override {}
    void SendPenMessage(const CAtlString&, const CAtlString&, const CAtlString&, const CAtlString&,
                        const CAtlString&, int) override
    {
    }
    void RelayToMovie(const CAtlString&, const CAtlString&) override {}
    void RelayToMovieEx(const CAtlString&, const CAtlString&) override {}
    void EnhancedReserved1() override {}
    void PrepareForSave() override {}
    void EnhancedReserved2() override {}
    void EnhancedReserved3() override {}
    bool HitTest(const CPoint&) override { return false; }
    void SetZoom(int, float) override {}
    void EnhancedReserved4() override {}
    void EnhancedReserved5() override {}
    void RelayToMovieAlt(const CAtlString&, const CAtlString&) override {}
    void Activate() override {}
    void Deactivate() override {}

    const CVeltraFilePath& GetMoviePath() const { return m_moviePath; }
    CSize GetSize() const { return m_size; }
    DWORD GetBackgroundColor() const { return m_backgroundColor; }
    IUnknown* GetOwner() const { return m_owner; }

private:
    IUnknown* m_owner;
    std::shared_ptr<VDImage> m_picture;
    CVeltraFilePath m_moviePath;
    CSize m_size{0, 0};
    DWORD m_backgroundColor = 0xFFFFFF;
};

// A new container for the page object owner (null for a null owner); *isStub
// is set to true in every case. The caller owns the container.
IFlashInterface* CreateFlashContainer(IUnknown* owner, bool* isStub);

// Tests only: a factory used by CreateFlashContainer in place of the stub
// (an empty function restores the stub).
void SetFlashContainerFactoryForTesting(std::function<IFlashInterface*(IUnknown* owner)> factory);
