// Pointer injection: moves the X pointer and presses its buttons as a mouse
// would. Every operation may be called from any thread: it posts an event
// to the injector, which makes the X calls on the thread it belongs to (the
// GUI thread), over the GUI's own X connection. Without an X11 connection
// (offscreen, Wayland) every action does nothing.
#pragma once

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>

typedef struct _XDisplay Display;

class IMouse
{
public:
    virtual ~IMouse() = default;
    // Button codes: 0 left, 1 right, 2 middle, anything else left.
    virtual void ButtonDown(uint32_t button, bool mapped) = 0;
    virtual void MoveBy(int32_t dx, int32_t dy) = 0;
    virtual void ButtonUp(uint32_t button, bool mapped) = 0;
    virtual void Click(uint32_t button, bool mapped) = 0;
    virtual void Wheel(int32_t steps) = 0;
    virtual void MoveToButtonDown(uint32_t button, int32_t x, int32_t y, bool mapped) = 0;
    virtual void MoveTo(int32_t x, int32_t y) = 0;
    virtual void ButtonUpAt(uint32_t button, int32_t x, int32_t y, bool mapped) = 0;

    // X screen of absolute moves without Xinerama; -1: the display's
    // default screen.
    int32_t m_nScreen = -1;
};

// The event that carries one operation to the injector.
class QMyMouseEvent : public QEvent
{
public:
    static constexpr int kType = QEvent::User;

    QMyMouseEvent(uint32_t action, uint32_t button, bool mapped, int32_t x, int32_t y, int32_t steps);
    ~QMyMouseEvent() override;

    uint32_t m_nAction; // 0 down, 1 move by, 2 up, 3 click, 4 wheel, 5 move and down, 6 move to, 7 up at
    uint32_t m_nButton;
    bool m_bMapped;
    int32_t m_nX;
    int32_t m_nY;
    int32_t m_nSteps;
};

class CMouse : public IMouse, private QObject
{
public:
    // Where the X connection comes from; by default the GUI's own.
    using DisplaySource = std::function<Display*()>;

    explicit CMouse(DisplaySource displaySource = {});
    ~CMouse() override;

    void ButtonDown(uint32_t button, bool mapped) override;
    void MoveBy(int32_t dx, int32_t dy) override;
    void ButtonUp(uint32_t button, bool mapped) override;
    void Click(uint32_t button, bool mapped) override;
    void Wheel(int32_t steps) override;
    void MoveToButtonDown(uint32_t button, int32_t x, int32_t y, bool mapped) override;
    void MoveTo(int32_t x, int32_t y) override;
    void ButtonUpAt(uint32_t button, int32_t x, int32_t y, bool mapped) override;

    // Every code maps to itself.
    static uint32_t MapButton(uint32_t button) { return button; }
    // X button number of a button code.
    static unsigned XButton(uint32_t button, bool mapped);

    // The QObject that receives the posted events (tests deliver or send
    // events to it directly).
    QObject* Receiver() { return this; }
    bool HasXTest() const { return m_bXTest; }
    bool HasXinerama() const { return m_bXinerama; }

protected:
    bool event(QEvent* e) override;

private:
    void Post(uint32_t action, uint32_t button, bool mapped, int32_t x, int32_t y, int32_t steps);
    bool EnsureDisplay();
    void Press(unsigned xButton, bool down);
    void Warp(int32_t x, int32_t y);

    DisplaySource m_displaySource;
    Display* m_pDisplay = nullptr;
    bool m_bXTest = false;
    bool m_bXinerama = false;
};

class IKeyboard
{
public:
    virtual ~IKeyboard() = default;
    virtual void InjectKey(uint32_t key, bool down) = 0;
};

// Keyboard injection does nothing in this system.
class CKeyboard : public IKeyboard
{
public:
    void InjectKey(uint32_t, bool) override {}
};
