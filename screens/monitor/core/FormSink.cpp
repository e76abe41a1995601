#include "FormSink.h"

namespace orvel {

void FormRecorder::SetText(int id, const std::string& text) {
    Control& control = m_controls[id];
    control.text = text;
    ++control.textWrites;
    ++m_writes;
}

void FormRecorder::SetLamp(int id, bool on) {
    m_controls[id].lamp = on;
    ++m_writes;
}

void FormRecorder::SetButtonPicture(int buttonId, bool on) {
    m_controls[buttonId].picture = on;
    ++m_writes;
}

void FormRecorder::SetPicture(int pictureId, bool on) {
    m_controls[pictureId].picture = on;
    ++m_writes;
}

void FormRecorder::Enable(int id, bool enabled) {
    m_controls[id].enabled = enabled;
    ++m_writes;
}

void FormRecorder::Show(int id, bool visible) {
    m_controls[id].visible = visible;
    ++m_writes;
}

FormRecorder::Control FormRecorder::Get(int id) const {
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? Control{} : found->second;
}

}  // namespace orvel
