#pragma once
// The user (owner) programming screens, one per family of control units. They share the
// binding engine and the programming of the user block, which also carries the valet code; the
// Ostra screens (and the Brennet screen derived from them) also program the built-in remote
// starter's settings.

#include <string>
#include <vector>

#include "ProgrammingScreen.h"

namespace orvel {

// Where a screen puts the valet code in its working block.
enum class ValetPlacement {
    NotWritten,
    TwoWords,        // high byte of ValetLowWord = low byte, low byte of ValetHighWord = high
    LowWord,         // ValetLowWord = the code
    OneWord,         // ValetWord = the code
    OneWordSwapped,  // ValetWord = the code with its bytes swapped
};

struct ValetPlacementRow {
    TypeSet types;
    ValetPlacement placement;
};

// Puts the code into the block (image words first..) as the placement says; the other byte of
// a two-word placement is kept.
void PlaceValetCode(ValetPlacement placement, const CLayoutRecord& layout, uint16_t code, int first,
                    std::vector<uint16_t>& block);

// The six values the remote starter settings dialog edits, as the screen fills and reads them.
struct StarterSettingsFields {
    int intervalMinutes = 0;
    int voltageCount = 0;
    int temperatureCount = 0;
    int voltageCheck = 0;      // 0 enabled, 1 disabled
    int temperatureCheck = 0;  // 0 enabled, 1 disabled
    int shutdownMinutes = 0;
    int units = 0;  // 0 Celsius, 1 Fahrenheit; kept by the screen between showings
};

// Reads the fields from the image (types with a built-in starter).
StarterSettingsFields LoadStarterSettings(const CLayoutRecord& layout, int ecuType,
                                          const uint16_t* image);
// Writes the fields into the block (image words first..), keeping every other bit.
void PlaceStarterSettings(const CLayoutRecord& layout, int ecuType,
                          const StarterSettingsFields& fields, int first,
                          std::vector<uint16_t>& block);

class CUserScreenCore : public CProgrammingScreenCore {
public:
    using CProgrammingScreenCore::CProgrammingScreenCore;

    // Fills the model from the image and takes the valet code's text.
    void LoadFromImage() override;
    // Stamps the date, writes the user block with every row and the valet code, and commits.
    bool ProgramUnit() override;
    EventResult OnButton(int id) override;

    // The valet code as text of four characters, right-aligned (the form base's m_sValetCode).
    const std::string& ValetText() const { return m_sValetText; }
    void SetValetText(const std::string& text) { m_sValetText = text; }

    // First and last word the screen writes: the user block, widened to every word a row of
    // the table names.
    std::pair<int, int> BlockBounds() const;

protected:
    // A radio button is an edit when the screen lists it as one.
    EventResult OnChoice(int valueId, int buttonId) override;
    virtual ValetPlacement Placement() const = 0;
    // Buttons whose click is an edit (clears the saved state).
    virtual const std::vector<int>& EditButtons() const = 0;

    std::string m_sValetText;
};

// ECU types 2, 5, 17 to 19, 21 to 25 (form 381).
class COstraUserProgCore : public CUserScreenCore {
public:
    using CUserScreenCore::CUserScreenCore;
    static constexpr int kFormId = 381;
    int FormId() const override { return kFormId; }
    const std::vector<BindingRow>& Rows() const override;
    void Enter() override;
    void LoadFromImage() override;
    EventResult OnButton(int id) override;

    // The starter settings dialog's fields (types 5 and 6 fill them when loading).
    StarterSettingsFields& StarterSettings() { return m_starter; }
    // OK of the starter settings dialog: stores its fields and programs them at once (the
    // screen's other values are not taken). True when the unit took every write.
    bool ApplyStarterSettings(const StarterSettingsFields& fields);

protected:
    ValetPlacement Placement() const override;
    const std::vector<int>& EditButtons() const override;
    static bool HasBuiltInStarter(int ecuType) { return ecuType == 5 || ecuType == 6; }

    StarterSettingsFields m_starter;
};

// ECU type 6 (form 394): the Ostra screen on a smaller form, without a valet-code button.
class CBrennetProgCore : public COstraUserProgCore {
public:
    using COstraUserProgCore::COstraUserProgCore;
    static constexpr int kFormId = 394;
    int FormId() const override { return kFormId; }
    EventResult OnButton(int id) override;

protected:
    ValetPlacement Placement() const override { return ValetPlacement::NotWritten; }
    const std::vector<int>& EditButtons() const override;
};

// ECU types 3, 4, 7, 8, 9, 20 (form 393).
class CTesselUserProgCore : public CUserScreenCore {
public:
    using CUserScreenCore::CUserScreenCore;
    static constexpr int kFormId = 393;
    int FormId() const override { return kFormId; }
    const std::vector<BindingRow>& Rows() const override;
    void Enter() override;

protected:
    ValetPlacement Placement() const override;
    const std::vector<int>& EditButtons() const override;
};

// ECU type 1 (form 383).
class CVarroUserProgCore : public CUserScreenCore {
public:
    using CUserScreenCore::CUserScreenCore;
    static constexpr int kFormId = 383;
    int FormId() const override { return kFormId; }
    const std::vector<BindingRow>& Rows() const override;
    void Enter() override;
    EventResult OnButton(int id) override;

protected:
    ValetPlacement Placement() const override { return ValetPlacement::OneWordSwapped; }
    const std::vector<int>& EditButtons() const override;
};

}  // namespace orvel
