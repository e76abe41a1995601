#pragma once
// Message-box seam: every modal message of the program goes through here. The GUI installs a
// QMessageBox-backed implementation; tools print to stderr; tests script the answers and read
// back what was shown.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace orvel {

enum class MbButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MbIcon { None, Information, Exclamation, Error, Question };
// Values of the answers follow the usual dialog result numbers.
enum class MbAnswer { Ok = 1, Cancel = 2, Retry = 4, Yes = 6, No = 7 };

class MessageBoxSeam {
public:
    virtual ~MessageBoxSeam() = default;
    virtual MbAnswer Show(const std::string& text, const std::string& caption, MbButtons buttons,
                          MbIcon icon) = 0;
    // Plain OK box without caption, the most common form.
    MbAnswer Show(const std::string& text, MbIcon icon = MbIcon::None) {
        return Show(text, std::string(), MbButtons::Ok, icon);
    }
};

// Default answer of a box: the first button (OK, Yes, Retry).
MbAnswer FirstButton(MbButtons buttons);

// Writes each message to stderr and answers with the first button.
class StderrMessages final : public MessageBoxSeam {
public:
    using MessageBoxSeam::Show;
    MbAnswer Show(const std::string& text, const std::string& caption, MbButtons buttons,
                  MbIcon icon) override;
};

// Test double: records every box and answers from a queue (first button when empty).
class ScriptedMessages final : public MessageBoxSeam {
public:
    struct Shown {
        std::string text;
        std::string caption;
        MbButtons buttons;
        MbIcon icon;
    };
    using MessageBoxSeam::Show;
    MbAnswer Show(const std::string& text, const std::string& caption, MbButtons buttons,
                  MbIcon icon) override;
    void Answer(MbAnswer answer);
    std::vector<Shown> TakeShown();
    std::vector<std::string> Texts();

private:
    std::mutex m_mutex;
    std::deque<MbAnswer> m_answers;
    std::vector<Shown> m_shown;
};

// The process-wide seam. Starts as StderrMessages; the GUI and tests replace it.
MessageBoxSeam& Messages();
void SetMessages(MessageBoxSeam* seam);  // nullptr restores the default

}  // namespace orvel
