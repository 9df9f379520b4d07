// The stub player container: fixed answers, movie loading from the header,
// drawing the annotation resource's player picture, and the factory with its
// test hook.
#include "pages/rich/FlashContainer.h"

#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "pages/AnnotationInterfaces.h"
#include "pages/PageServices.h"
#include "testing/Sandbox.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>

namespace
{

// A fixed reference count of 1 means Release never frees the object, so a stack or member Owner
// can serve as the container's owner.
class Owner : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

// A plain movie header: RECT of 15-bit fields 0, xmax, 0, ymax (twips), then
// frame rate and count and the given tag bytes.
std::string Movie(uint32_t xmax, uint32_t ymax, const std::string& tags)
{
    // Starts with the 5-bit field width 01111, which is 15, then appends the four 15-bit fields
    // most significant bit first. The 65 bits round up to 9 bytes, and the unused low bits of the
    // last byte stay 0.
    std::string bits = "01111" + std::string(15, '0');
    for (int k = 14; k >= 0; --k)
        bits += (xmax >> k) & 1 ? '1' : '0';
    bits += std::string(15, '0');
    for (int k = 14; k >= 0; --k)
        bits += (ymax >> k) & 1 ? '1' : '0';
    std::string rect((bits.size() + 7) / 8, '\0');
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            rect[i / 8] |= static_cast<char>(0x80 >> (i % 8));
    // Only the rectangle and the tags vary between cases; the fixed prefix and the 32 trailing
    // bytes are the same every time.
    return std::string("FWS\x0a\x40\x00\x00\x00", 8) + rect + std::string("\x00\x18\x01\x00", 4) + tags +
           std::string(32, '\x01');
}

class FlashContainerTest : public ::testing::Test
{
protected:
    CVeltraFilePath Write(const std::string& name, const std::string& bytes)
    {
        return CVeltraFilePath(CAtlString(dir.write(name, bytes).c_str()));
    }
    Owner owner;
    // Declared after owner, so the owner it points to is constructed first.
    CFakeFlashContainer stub{&owner};
    vxtest::TempDir dir;
};

TEST_F(FlashContainerTest, FixedAnswers)
{
    IFlashInterface& player = stub;
    IFlashInterfaceBase& base = stub;
    // These commands and reserved calls report failure, while Reserved4 alone reports E_NOTIMPL.
    for (HRESULT hr : {player.Command2(), player.Command3(), player.Command4(), player.Command5(),
                       player.Command6(), base.Reserved1()})
        EXPECT_EQ(E_FAIL, hr);
    EXPECT_EQ(E_NOTIMPL, player.Reserved4());
    EXPECT_EQ(0, player.Command0());
    EXPECT_EQ(0, player.Reserved2());
    EXPECT_EQ(0, player.Reserved5());
    EXPECT_FALSE(player.GetPropertyFlag40());
    EXPECT_FALSE(player.GetPropertyFlag41());
    EXPECT_FALSE(player.IsResizable());
    for (int x : {0, 5, 100000})
        EXPECT_FALSE(player.HitTest(CPoint(x, x)));
    // The calls without results only have to return. The stub still makes no image and keeps the
    // owner it was built with.
    player.SendWindowMessage(0x201, 1, 0x00050005);
    player.SetZoom(3, 2.0f);
    player.Command1();
    player.Command7();
    player.Activate();
    EXPECT_FALSE(player.GetImage());
    EXPECT_EQ(&owner, stub.GetOwner());
}

TEST_F(FlashContainerTest, LoadMovieFromItsHeader)
{
    const std::string background("\x43\x02\x10\x20\x30", 5);
    // Sizes are the header's twips divided by 20, so 11000 by 8000 gives 550 by 400. A dimension
    // under 200 twips refuses the movie. The out size still receives both values, with 199 giving
    // 9 after truncation, but the stub's own size stays 0 by 0. A missing file leaves the out size
    // at 7 by 7, and only the background tag bytes change the colour from 0xFFFFFF.
    struct Case
    {
        const char* name;
        std::string bytes; // empty: no file
        bool loaded;
        CSize outSize;  // after the call, starting from 7 x 7
        CSize stubSize; // after the call, starting from 0 x 0
        DWORD colour;
    } cases[] = {
        {"stage with background", Movie(11000, 8000, background), true, {550, 400}, {550, 400}, 0x102030},
        {"stage without background", Movie(11000, 8000, ""), true, {550, 400}, {550, 400}, 0xFFFFFF},
        {"too narrow", Movie(199, 8000, background), false, {9, 400}, {0, 0}, 0xFFFFFF},
        {"too low", Movie(11000, 199, background), false, {550, 9}, {0, 0}, 0xFFFFFF},
        {"smallest", Movie(200, 200, background), true, {10, 10}, {10, 10}, 0x102030},
        {"missing", "", false, {7, 7}, {0, 0}, 0xFFFFFF},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        CFakeFlashContainer player(&owner);
        const CVeltraFilePath path = c.bytes.empty()
                                         ? CVeltraFilePath(CAtlString(dir.file("none.swf").c_str()))
                                         : Write("m" + std::to_string(++n) + ".swf", c.bytes);
        CSize size(7, 7);
        EXPECT_EQ(c.loaded, player.LoadMovie(path, &size, nullptr, CRect(0, 0, 10, 10))) << c.name;
        EXPECT_EQ(c.outSize.cx, size.cx) << c.name;
        EXPECT_EQ(c.outSize.cy, size.cy) << c.name;
        EXPECT_EQ(c.stubSize.cx, player.GetSize().cx) << c.name;
        EXPECT_EQ(c.stubSize.cy, player.GetSize().cy) << c.name;
        EXPECT_EQ(c.colour, player.GetBackgroundColor()) << c.name;
        // Loading, whether it succeeds or not, never creates an image.
        EXPECT_TRUE(player.GetMoviePath() == path) << c.name; // stored even when refused
        EXPECT_FALSE(player.GetImage()) << c.name;
    }
}

class PlayerPicture : public IAnnotationResource
{
public:
    // Returns a 4 by 4 red picture, so the drawn area can be told apart by its colour.
    HRESULT GetPlayerImage(std::shared_ptr<VDImage>* image) override
    {
        QImage red(4, 4, QImage::Format_ARGB32);
        red.fill(Qt::red);
        *image = std::make_shared<VDImage>(red);
        return S_OK;
    }
};

TEST_F(FlashContainerTest, RenderDrawsThePlayerPictureOnlyWhenOneIsInstalled)
{
    struct Case
    {
        // Each row says whether a picture provider is installed, the opacity, and the colour
        // expected at the centre pixel.
        bool provider;
        int opacity;
        QRgb centre;
    } cases[] = {
        {false, 255, qRgb(255, 255, 255)},
        {true, 255, qRgb(255, 0, 0)},
        {true, 128, qRgb(255, 0, 0)}, // the colour matrix is carried, not applied
    };
    for (const Case& c : cases)
    {
        SetAnnotationResource(c.provider ? std::make_shared<PlayerPicture>() : nullptr);
        QImage white(20, 20, QImage::Format_ARGB32);
        white.fill(Qt::white);
        VDImage target(white);
        {
            VDGraphicsContext context(&target);
            // The destination rectangle from 5 to 15 covers the centre pixel 10,10 but not pixel
            // 1,1, which must stay white in every row.
            stub.Render(&context, VDRectF{5, 5, 10, 10}, VDRectF{0, 0, 20, 20}, c.opacity, false);
        }
        // OR-ing in full alpha makes the comparison test colour only.
        EXPECT_EQ(c.centre, target.GetQImage()->pixel(10, 10) | 0xFF000000u)
            << c.provider << " " << c.opacity;
        EXPECT_EQ(qRgb(255, 255, 255), target.GetQImage()->pixel(1, 1) | 0xFF000000u);
        // A null context must be accepted without drawing.
        stub.Render(nullptr, VDRectF{5, 5, 10, 10}, VDRectF{0, 0, 20, 20}, c.opacity, false);
    }
    // Removes the provider, so later tests start without one.
    SetAnnotationResource(nullptr);
}

TEST(CreateFlashContainer, StubForAnOwnerNothingWithoutAndTheTestHook)
{
    Owner owner;
    bool isStub = false;
    // Without an owner no container is made, yet the stub flag is still set.
    EXPECT_EQ(nullptr, CreateFlashContainer(nullptr, &isStub));
    EXPECT_TRUE(isStub);

    isStub = false;
    std::unique_ptr<IFlashInterface> player(CreateFlashContainer(&owner, &isStub));
    EXPECT_TRUE(isStub);
    ASSERT_NE(nullptr, dynamic_cast<CFakeFlashContainer*>(player.get()));

    IUnknown* seen = nullptr;
    // The hook receives the owner and its result is returned as is, here a stub with no owner.
    // Passing nullptr afterwards restores the default factory, which again keeps the owner.
    SetFlashContainerFactoryForTesting(
        [&](IUnknown* o)
        {
            seen = o;
            return new CFakeFlashContainer(nullptr);
        });
    std::unique_ptr<IFlashInterface> hooked(CreateFlashContainer(&owner, &isStub));
    EXPECT_EQ(&owner, seen);
    EXPECT_EQ(nullptr, static_cast<CFakeFlashContainer*>(hooked.get())->GetOwner());
    SetFlashContainerFactoryForTesting(nullptr);
    std::unique_ptr<IFlashInterface> again(CreateFlashContainer(&owner, &isStub));
    EXPECT_EQ(&owner, static_cast<CFakeFlashContainer*>(again.get())->GetOwner());
}

} // namespace
