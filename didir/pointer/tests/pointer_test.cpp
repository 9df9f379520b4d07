#include "didir/devices/BtBackend.h"
#include "didir/devices/tests/FakeUsb.h"
#include "didir/pointer/HAL.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <thread>

TEST(PointerTest, ButtonMap)
{
    struct Case
    {
        uint32_t code;
        unsigned xButton;
    };
    const Case cases[] = {{0, 1}, {1, 3}, {2, 2}, {3, 1}, {7, 1}, {0xFFFFFFFF, 1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(CMouse::XButton(c.code, false), c.xButton) << c.code;
        EXPECT_EQ(CMouse::XButton(c.code, true), c.xButton) << c.code;
    }
}

TEST(PointerTest, OffscreenDoesNothing)
{
    // No X11 connection: every action is accepted and does nothing.
    CMouse mouse;
    mouse.ButtonDown(0, false);
    mouse.MoveBy(5, -3);
    mouse.Click(1, true);
    mouse.Wheel(3);
    mouse.MoveToButtonDown(0, 10, 10, false);
    mouse.MoveTo(1, 2);
    mouse.ButtonUpAt(0, 1, 2, false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(mouse.HasXTest());
    QMyMouseEvent unknown(9, 0, false, 0, 0, 0);
    EXPECT_TRUE(mouse.Receiver()->event(&unknown));
    // Other events get QObject's own handling.
    QEvent other(QEvent::Type(QEvent::User + 1));
    EXPECT_TRUE(mouse.Receiver()->event(&other));
    QEvent none(QEvent::None);
    EXPECT_FALSE(mouse.Receiver()->event(&none));
}

TEST(PointerTest, EventFields)
{
    QMyMouseEvent e(5, 1, true, 10, -20, 0);
    EXPECT_EQ(int(e.type()), 1000);
    EXPECT_EQ(e.m_nAction, 5u);
    EXPECT_EQ(e.m_nButton, 1u);
    EXPECT_TRUE(e.m_bMapped);
    EXPECT_EQ(e.m_nX, 10);
    EXPECT_EQ(e.m_nY, -20);
    EXPECT_EQ(e.m_nSteps, 0);
}

TEST(HalTest, OwnsItsPartsAndJoinsTheNotifier)
{
    devtest::FakeUsb usb;
    struct NoSlates : IBtInquiry
    {
        std::vector<CBtInquiryResponse> Inquire() override { return {}; }
    } slates;
    SetBtInquiry(&slates);
    {
        CHAL hal;
        ASSERT_TRUE(hal.m_pMouse && hal.m_pKeyboard && hal.m_pEnumerator);
        hal.m_pKeyboard->InjectKey(65, true);
        hal.m_pEnumerator->StartNotifier([](IVXConnection* c) { return delete c, true; },
                                         [](IVXConnection* c) { return delete c, true; });
        EXPECT_TRUE(static_cast<CVXEnumerator*>(hal.m_pEnumerator)->GetNotifier()->IsRunning());
    } // the notifier's thread ends before the enumerator is gone
    SetBtInquiry(nullptr);
}
