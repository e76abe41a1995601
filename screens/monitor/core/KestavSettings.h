#pragma once
// CKestavSettingsCore: the programmable half of the Kestav screen (ECU types 10 and 118): four
// settings, the learned tachometer value and the valet code, loaded from the image and
// programmed as one write of the installer block followed by the settings-commit. Type 10 has
// no known memory layout: its settings are neither loaded nor programmed.
//
// Lives as long as the screen; display-free.

#include <vector>

#include "UserScreens.h"

namespace orvel {

class CKestavSettingsCore : public CUserScreenCore {
public:
    using CUserScreenCore::CUserScreenCore;
    static constexpr int kFormId = 376;
    static constexpr int kLearnButton = 1067;
    static constexpr int kLearnedValue = 1342;

    int FormId() const override { return kFormId; }
    const std::vector<BindingRow>& Rows() const override;
    void Enter() override;
    // The settings and the learned value from the image; the valet code as its hexadecimal
    // digits without leading zeros ("0" for no code).
    void LoadFromImage() override;
    // Writes the installer block with the four settings and the valet code, then commits. True
    // only when the unit took the write and the commit; false at once without a memory layout.
    bool ProgramUnit() override;
    EventResult OnButton(int id) override;

    // Whether this unit's settings can be read and programmed.
    bool HasSettings() const { return m_context.eeprom != nullptr; }

protected:
    // Any change of a setting is an edit.
    EventResult OnChoice(int valueId, int buttonId) override;
    ValetPlacement Placement() const override { return ValetPlacement::TwoWords; }
    const std::vector<int>& EditButtons() const override;

private:
    // Asks the unit to learn the tachometer signal it sees now, then reads the learned value
    // back from the unit.
    void Learn();
};

}  // namespace orvel
