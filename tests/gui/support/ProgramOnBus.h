#pragma once
// The whole program in this process, started against a simulated bus (orvel-sim and lorvand,
// see BusRig) as the installed program starts: its set-up from the rig's settings file, the
// resource libraries of this build, every folder inside the rig's folder, and the start-up's
// system-state gate passed once the unit reports disarmed. For the end-to-end tests and the
// timed runs of the windows.

#include <functional>
#include <memory>
#include <string>

#include "BusRig.h"
#include "MainFrame.h"
#include "OrvelGuiApp.h"
#include "ScreenRegistry.h"

namespace orvel::testing {

class ProgramOnBus {
public:
    // `screens` registers the screens the program may open; `adjust` may change the set-up
    // before the program starts. The bus and the messages must outlive this object.
    ProgramOnBus(const BusRig& bus, const std::function<void(ScreenRegistry&)>& screens,
                 MessageBoxSeam& messages,
                 const std::function<void(COrvelGuiApp::Setup&)>& adjust = {});
    // Closes the main window and lets go of the driver.
    ~ProgramOnBus();
    ProgramOnBus(const ProgramOnBus&) = delete;
    ProgramOnBus& operator=(const ProgramOnBus&) = delete;

    // True when the start-up went through to the main window.
    bool Started() const { return m_started; }
    COrvelGuiApp& App() { return *m_app; }
    CMainFrame& Frame() { return *m_app->MainFrame(); }
    // Runs a command and gives the view of that type the slot then shows, or nullptr.
    template <class View>
    View* Open(int command, int slot) {
        Frame().RunCommand(command);
        CChildFrame* frame = Frame().SlotFrame(slot);
        return frame ? qobject_cast<View*>(frame->View()) : nullptr;
    }

    // Makes the main window active and presses `key` in it, as the user does (F2: the user
    // screen); gives the view the active frame then shows, or nullptr.
    QWidget* PressInMainWindow(Qt::Key key);

private:
    ScreenRegistry m_registry;
    std::unique_ptr<COrvelGuiApp> m_app;
    bool m_started = false;
};

// For timed runs: every message is printed and answered with its first button, so nothing
// waits for a person.
class PrintedMessages final : public MessageBoxSeam {
public:
    using MessageBoxSeam::Show;
    MbAnswer Show(const std::string& text, const std::string& caption, MbButtons buttons,
                  MbIcon icon) override;
};

// Runs the event loop for a while, as the program's own loop does: waiting for events.
void RunEventLoop(int seconds);
// The processor time of this process so far (user and system), in seconds.
double OwnCpuSeconds();

}  // namespace orvel::testing
