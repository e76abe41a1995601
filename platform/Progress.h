#pragma once
// Progress seam: the modeless progress dialog of long unit transfers (upload, interrogation)
// and the wait cursor. The display-free core reports through it; the GUI shows a dialog and
// the hourglass, tools and tests use the null form or record the calls.

#include <string>

namespace orvel {

class ProgressSeam {
public:
    virtual ~ProgressSeam() = default;
    // Shows the dialog with its caption and a range of 0..rangeMax, at position 0.
    virtual void Open(const std::string& caption, int rangeMax) = 0;
    virtual void SetPosition(int position) = 0;
    // Ends and destroys the dialog; harmless when none is open.
    virtual void Close() = 0;
    // The wait cursor; calls nest (every Begin is matched by one End).
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
    // An exchange with the unit that the user waits for (programming it): the wait cursor at
    // once and, when it goes on for long, a dialog with the caption; meanwhile the windows
    // keep painting and take no input. Calls nest; the outermost caption counts.
    virtual void BeginBusy(const std::string& /*caption*/) {}
    virtual void EndBusy() {}
    // Called by the link over and over while it waits for the unit (a late reply, a page
    // write's pause). Must be cheap; a display uses it to stay alive during a busy exchange.
    virtual void KeepAlive() {}
};

// Shows nothing.
class NullProgress final : public ProgressSeam {
public:
    void Open(const std::string&, int) override {}
    void SetPosition(int) override {}
    void Close() override {}
};

// The wait cursor for the lifetime of the scope.
class WaitCursorScope {
public:
    explicit WaitCursorScope(ProgressSeam& seam) : m_seam(seam) { m_seam.BeginWaitCursor(); }
    ~WaitCursorScope() { m_seam.EndWaitCursor(); }
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;

private:
    ProgressSeam& m_seam;
};

// A busy exchange for the lifetime of the scope.
class BusyScope {
public:
    BusyScope(ProgressSeam& seam, const std::string& caption) : m_seam(seam) {
        m_seam.BeginBusy(caption);
    }
    ~BusyScope() { m_seam.EndBusy(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    ProgressSeam& m_seam;
};

// The process-wide seam. Starts as a NullProgress; the GUI replaces it.
inline ProgressSeam*& ProgressSlot() {
    static ProgressSeam* slot = nullptr;
    return slot;
}
inline ProgressSeam& Progress() {
    static NullProgress none;
    ProgressSeam* seam = ProgressSlot();
    return seam != nullptr ? *seam : none;
}
// nullptr restores the null seam.
inline void SetProgress(ProgressSeam* seam) {
    ProgressSlot() = seam;
}

}  // namespace orvel
