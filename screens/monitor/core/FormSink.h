#pragma once
// FormSink: what the monitor and input/output logic may do to the controls of a form, by
// control id. The Qt views forward each call to the control with that id; FormRecorder keeps
// the resulting state so the logic is tested without a display.
//
// The input/output screens write a control only when its shown state changes; monitor mode
// rewrites its lamps with every report. A sink may skip a call that changes nothing.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DisplaySteps.h"

namespace orvel {

class FormSink {
public:
    virtual ~FormSink() = default;
    // Text of a lamp or label, or the caption of a button.
    virtual void SetText(int id, const std::string& text) = 0;
    // Lamp background: red when on, button face when off.
    virtual void SetLamp(int id, bool on) = 0;
    // The picture paired with an output button: on or off bitmap.
    virtual void SetButtonPicture(int buttonId, bool on) = 0;
    // A picture control that belongs to no button.
    virtual void SetPicture(int pictureId, bool on) = 0;
    virtual void Enable(int id, bool enabled) = 0;
    virtual void Show(int id, bool visible) = 0;
    // Redraw the whole form at once.
    virtual void Repaint() {}
};

// Lamp writes the input/output screens share.
// A lamp with an alarm and a warning level, once TwoLevelSensor has said to write it: the
// level's text, lit unless the level is inactive.
void ShowSensorLamp(FormSink& form, int id, SensorShow level, const char* alarmText,
                    const char* warningText, const char* inactiveText);
// A lamp for a two-sided switch (the valet switch): lit with the active side's text when the
// switch leaves idle, the idle text when it returns to idle. A change from one side to the
// other without an idle poll between stays unseen.
void StepTwoSidedLamp(FormSink& form, DisplayFlag& flag, int id, bool first, bool second,
                      const char* firstText, const char* secondText, const char* idleText);
// The transmitter lamp: while a transmitter is seen its text (remote, button, battery) is
// written on every poll, and the lamp is lit when it appears; when it goes, the idle text and
// the lamp off.
void StepTransmitterLamp(FormSink& form, DisplayFlag& flag, int id, bool active,
                         const char* activeText, const char* idleText);

// An output button and the picture control paired with it.
struct ButtonPairing {
    int button;
    int picture;
};

// The ids of a screen's button table (rows with an `id`, and a `picture` that is 0 when the
// button has none), and its button/picture pairs.
template <typename Row, size_t N>
std::vector<int> ButtonIdsOf(const Row (&rows)[N]) {
    std::vector<int> ids;
    for (const Row& row : rows)
        ids.push_back(row.id);
    return ids;
}

template <typename Row, size_t N>
std::vector<ButtonPairing> PairingsOf(const Row (&rows)[N]) {
    std::vector<ButtonPairing> pairings;
    for (const Row& row : rows) {
        if (row.picture != 0)
            pairings.push_back({row.id, row.picture});
    }
    return pairings;
}

// The state of each control after the calls so far; unset fields were never written.
class FormRecorder final : public FormSink {
public:
    struct Control {
        std::optional<std::string> text;
        std::optional<bool> lamp;
        std::optional<bool> picture;
        std::optional<bool> enabled;
        std::optional<bool> visible;
        int textWrites = 0;
    };

    void SetText(int id, const std::string& text) override;
    void SetLamp(int id, bool on) override;
    void SetButtonPicture(int buttonId, bool on) override;
    void SetPicture(int pictureId, bool on) override;
    void Enable(int id, bool enabled) override;
    void Show(int id, bool visible) override;
    void Repaint() override { ++m_repaints; }

    // The control as written so far (all fields unset when it was never written).
    Control Get(int id) const;
    std::string Text(int id) const { return Get(id).text.value_or(std::string()); }
    bool LampOn(int id) const { return Get(id).lamp.value_or(false); }
    bool PictureOn(int id) const { return Get(id).picture.value_or(false); }
    bool Enabled(int id) const { return Get(id).enabled.value_or(true); }
    bool Visible(int id) const { return Get(id).visible.value_or(true); }
    int Repaints() const { return m_repaints; }
    // Total number of calls that changed something, to check that quiet polls write nothing.
    int Writes() const { return m_writes; }

private:
    std::map<int, Control> m_controls;
    int m_repaints = 0;
    int m_writes = 0;
};

}  // namespace orvel
