/*
 * Holds the lamp-writing helpers shared by the screens and the recorder that stands in for a real
 * form. The helpers let a DisplayFlag decide whether a control needs writing and then send text
 * and lamp state to the FormSink. A new flag counts as shown, so it needs one idle step before an
 * active one can light the lamp.
 */
#include "FormSink.h"

namespace orvel {

void ShowSensorLamp(FormSink& form, int id, SensorShow level, const char* alarmText,
                    const char* warningText, const char* inactiveText) {
    const char* text = level == SensorShow::Alarm     ? alarmText
                       : level == SensorShow::Warning ? warningText
                                                      : inactiveText;
    form.SetText(id, text);
    form.SetLamp(id, level != SensorShow::Inactive);
}

void StepTwoSidedLamp(FormSink& form, DisplayFlag& flag, int id, bool first, bool second,
                      const char* firstText, const char* secondText, const char* idleText) {
    const auto change = flag.Step(first || second);
    if (!change)
        return;
    // The first side wins when both are active.
    form.SetText(id, *change ? (first ? firstText : secondText) : idleText);
    form.SetLamp(id, *change);
}

void StepTransmitterLamp(FormSink& form, DisplayFlag& flag, int id, bool active,
                         const char* activeText, const char* idleText) {
    const auto change = flag.Step(active);
    // The text is written even without a transition because it can change while the transmitter
    // stays in view; the lamp itself needs only the transition.
    if (active) {
        form.SetText(id, activeText);
        if (change)
            form.SetLamp(id, true);
    } else if (change) {
        form.SetText(id, idleText);
        form.SetLamp(id, false);
    }
}

void FormRecorder::SetText(int id, const std::string& text) {
    // Indexing creates the entry on the first write, and the counters go up even when the text is
    // the same as before.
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
    // Looks up without indexing, so reading an unknown id adds no entry.
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? Control{} : found->second;
}

}  // namespace orvel
