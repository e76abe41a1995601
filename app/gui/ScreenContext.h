#pragma once
// What a screen can reach: the application object, the two documents, the main frame and the
// message boxes. Screens get one of these from the registry's factory and keep a copy.

#include "MessageBox.h"

class QString;

namespace orvel {

class COrvelApp;
class CSerialDataDoc;
class CEEPROMDoc;

// The main frame as screens see it (CMainFrame implements it; tests may fake it).
class ShellFrame {
public:
    virtual ~ShellFrame() = default;
    // Set while the control unit reports an armed state; the frame disables the screens.
    virtual void SetArmedLock(bool armed) = 0;
    virtual bool ArmedLock() const = 0;
    // The caption becomes the caption prefix followed by suffix.
    virtual void SetTitleSuffix(const QString& suffix) = 0;
    // Something that decides which commands are enabled has changed (a flag of the
    // application, the live system state): the frame re-evaluates its commands.
    virtual void CommandStateChanged() = 0;
    // Stops the frame's link-status timer and closes the main window (the program ends).
    virtual void StopLinkTimerAndClose() = 0;
};

struct ScreenContext {
    COrvelApp* app = nullptr;
    CSerialDataDoc* linkDoc = nullptr;
    CEEPROMDoc* eepromDoc = nullptr;
    ShellFrame* frame = nullptr;
    MessageBoxSeam* messages = nullptr;  // nullptr: the process-wide Messages()

    MessageBoxSeam& Boxes() const { return messages ? *messages : Messages(); }
};

}  // namespace orvel
