#pragma once
// The installer programming screens, one per family of control units. They share the binding
// engine and the programming of the installer block; each adds its binding table, its
// visibility rules and its own handlers.

#include <vector>

#include "ProgrammingScreen.h"

namespace orvel {

// Common to the four installer screens: the installer block, the learn button, the spins.
class CInstallerScreenCore : public CProgrammingScreenCore {
public:
    using CProgrammingScreenCore::CProgrammingScreenCore;

    // Stamps the date, writes the installer block with every row of the table and commits.
    bool ProgramUnit() override;
    EventResult OnSpin(int spinId, int delta) override;

protected:
    // Spin → the entry it steps.
    virtual int EntryOfSpin(int spinId) const;
    // The learn button: asks the unit and the remote start module to learn, reads the learned
    // value's page back and shows its byte (mask 0xFF00 or 0x00FF) in 1342.
    void Learn(uint16_t byteMask);
    // Entering: offline the learn button is disabled; with a remote start module fitted the
    // learn controls listed are disabled too (the list differs per screen).
    void DisableLearnWhenUnavailable(std::initializer_list<int> whenStarterModule);
};

// ECU type 1 (form 382).
class CInstallerProgCore : public CInstallerScreenCore {
public:
    using CInstallerScreenCore::CInstallerScreenCore;
    static constexpr int kFormId = 382;
    int FormId() const override { return kFormId; }
    const std::vector<BindingRow>& Rows() const override;
    void Enter() override;
    void LoadFromImage() override;
    EventResult OnButton(int id) override;

protected:
    EventResult OnChoice(int valueId, int buttonId) override;

private:
    // Check 1430: caption and the test button follow it.
    void ApplyWindowControlCheck();
};

// ECU types 2, 5, 6 (form 380).
class COstraInstallerProgCore : public CInstallerScreenCore {
public:
    using CInstallerScreenCore::CInstallerScreenCore;
    static constexpr int kFormId = 380;
    int FormId() const override { return kFormId; }
    const std::vector<BindingRow>& Rows() const override;
    void Enter() override;
    EventResult OnButton(int id) override;
    EventResult OnSlider(int sliderId, int position) override;


protected:
    EventResult OnChoice(int valueId, int buttonId) override;
    int EntryOfSpin(int spinId) const override;

private:
    void ApplyEngineTypeRule();
    void ApplyTimerRule();
};

// ECU types 17 to 19 and 21 to 25 (form 4002).
class CPellinInstallerProgCore : public CInstallerScreenCore {
public:
    using CInstallerScreenCore::CInstallerScreenCore;
    static constexpr int kFormId = 4002;
    // The value 4038 keeps on the types without that field.
    static constexpr int kHeldValue12 = 10;
    int FormId() const override { return kFormId; }
    const std::vector<BindingRow>& Rows() const override;
    void Enter() override;
    void LoadFromImage() override;
    EventResult OnButton(int id) override;


protected:
    EventResult OnChoice(int valueId, int buttonId) override;
    int EntryOfSpin(int spinId) const override;
};

// ECU types 3, 4, 7, 8, 9, 20 (form 392).
class CTesselInstallerProgCore : public CInstallerScreenCore {
public:
    using CInstallerScreenCore::CInstallerScreenCore;
    static constexpr int kFormId = 392;
    int FormId() const override { return kFormId; }
    const std::vector<BindingRow>& Rows() const override;
    // Asks the unit for its type first (which tells its version byte), then enters.
    void Enter() override;
    // Whether the type query answered; Context() then holds the unit's version and revision.
    bool QueriedVersion() const { return m_bVersionQueried; }

protected:
    EventResult OnChoice(int valueId, int buttonId) override;

private:
    bool m_bVersionQueried = false;
};

}  // namespace orvel
