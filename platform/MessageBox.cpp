/*
 * Routes message boxes to whichever MessageBoxSeam is installed and supplies two of them. Messages
 * hands out the current seam through an atomic pointer that SetMessages swaps. StderrMessages
 * prints and answers at once, while ScriptedMessages records each box and takes its answer from a
 * queue, both falling back on FirstButton.
 */
#include "MessageBox.h"

#include <atomic>
#include <cstdio>

namespace orvel {

MbAnswer FirstButton(MbButtons buttons) {
    switch (buttons) {
        case MbButtons::Ok:
        case MbButtons::OkCancel:
            return MbAnswer::Ok;
        case MbButtons::YesNo:
        case MbButtons::YesNoCancel:
            return MbAnswer::Yes;
        case MbButtons::RetryCancel:
            return MbAnswer::Retry;
    }
    // Reached when buttons holds a value outside the enumerators.
    return MbAnswer::Ok;
}

MbAnswer StderrMessages::Show(const std::string& text, const std::string& caption,
                              MbButtons buttons, MbIcon) {
    if (caption.empty()) {
        std::fprintf(stderr, "%s\n", text.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    return FirstButton(buttons);
}

MbAnswer ScriptedMessages::Show(const std::string& text, const std::string& caption,
                                MbButtons buttons, MbIcon icon) {
    std::lock_guard lock(m_mutex);
    // Recorded before the answer is chosen, so a box that gets the default answer is logged too.
    m_shown.push_back({text, caption, buttons, icon});
    // After Answer(No), two YesNo boxes return No and then Yes.
    if (m_answers.empty())
        return FirstButton(buttons);
    MbAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

void ScriptedMessages::Answer(MbAnswer answer) {
    std::lock_guard lock(m_mutex);
    m_answers.push_back(answer);
}

std::vector<ScriptedMessages::Shown> ScriptedMessages::TakeShown() {
    std::lock_guard lock(m_mutex);
    std::vector<Shown> shown;
    // The swap empties the record, so the next call returns newer boxes; Texts leaves it intact.
    shown.swap(m_shown);
    return shown;
}

std::vector<std::string> ScriptedMessages::Texts() {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> texts;
    for (const auto& s : m_shown)
        texts.push_back(s.text);
    return texts;
}

namespace {
StderrMessages g_stderrMessages;
std::atomic<MessageBoxSeam*> g_messages{&g_stderrMessages};
}  // namespace

MessageBoxSeam& Messages() {
    return *g_messages.load();
}

void SetMessages(MessageBoxSeam* seam) {
    // The pointer is not owned: an installed seam must outlive its use.
    g_messages.store(seam != nullptr ? seam : &g_stderrMessages);
}

}  // namespace orvel
