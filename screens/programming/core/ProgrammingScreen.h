#pragma once
// CProgrammingScreenCore: the display-free part of a feature programming screen. It holds the
// screen's form model, fills it from the control unit's image through the screen's binding
// table, and programs the unit from it: copy the screen's block of image words, encode every
// applicable row into the copy, write the block with WriteRange and commit. Each screen class
// adds its table, its visibility rules and its few handlers; a view binds widgets to the model.
//
// Lifetime: one per open screen; the memory object and the link outlive it.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Binding.h"
#include "FormModel.h"

namespace orvel {

class CBaseEEPROMClass;
class UnitLink;

// What a screen needs to know about the program and the unit when it opens.
struct ProgrammingContext {
    CBaseEEPROMClass* eeprom = nullptr;  // the control unit's memory object
    UnitLink* link = nullptr;            // for the few commands the screens send themselves
    int ecuType = 0;
    bool offline = false;
    bool starterModule = false;  // a remote start module answered at start-up
    std::string alphaCode;       // first three characters of the serial number
    int unitVersion = 0;         // unit version byte (interrogation or the Tessel type query)
    int unitRevision = 0;
};

// Something only the view can do, asked for by an event.
enum class ScreenRequest {
    None,
    OpenWindowModule,  // the window-module screen of the main frame
    EnterValetCode,    // the valet-code prompt of the form base
    StarterSettings,   // the remote starter settings dialog
    SirenTones,
    Remotes,
    LightSensor,
    Proximity,
};

struct EventResult {
    bool modified = false;  // the event is an edit: the screen now has unsaved changes
    ScreenRequest request = ScreenRequest::None;
};

class CProgrammingScreenCore {
public:
    explicit CProgrammingScreenCore(const ProgrammingContext& context);
    virtual ~CProgrammingScreenCore() = default;
    CProgrammingScreenCore(const CProgrammingScreenCore&) = delete;
    CProgrammingScreenCore& operator=(const CProgrammingScreenCore&) = delete;

    // Form template the screen shows.
    virtual int FormId() const = 0;
    // The binding table.
    virtual const std::vector<BindingRow>& Rows() const = 0;

    // Everything the screen does when it opens, after the form base's own start: load, ranges,
    // visibility, captions, enabling. Leaves the model ready to show.
    virtual void Enter() = 0;
    // Fills the model from the image held in memory (no unit read).
    virtual void LoadFromImage();
    // Writes the model into the image and the unit. True only when every write and the commit
    // were acknowledged; the image keeps the new values either way.
    virtual bool ProgramUnit() = 0;

    // User events. The view has already stored the new value in the model.
    // A radio group (value under its first id) or a check box changed; buttonId is the button
    // clicked (0 for a button the screen does not name). Other controls that show the same
    // bits follow the change, then the screen's own handler runs.
    EventResult Choice(int valueId, int buttonId);
    // A push button.
    virtual EventResult OnButton(int id);
    // The arrows of a spin attached to an entry.
    virtual EventResult OnSpin(int spinId, int delta);
    // A slider moved to a position.
    virtual EventResult OnSlider(int sliderId, int position);
    // A number typed into an entry.
    virtual EventResult OnEdited(int id);

    // Two controls (value ids) that show the same bits of this unit's layout, so that changing
    // one changes the other; inverted when one shows the bits set as "on" and the other as
    // "off".
    struct SharedBits {
        int first;
        int second;
        bool inverted;
    };
    // Each pair once, in the order of the binding table.
    std::vector<SharedBits> SharedBitPairs() const;
    // What a control of such a pair tells the user about the other one (its caption given).
    static std::string SharedBitsTip(const std::string& otherCaption, bool inverted);

    CFormModel& Model() { return m_model; }
    const CFormModel& Model() const { return m_model; }
    const ProgrammingContext& Context() const { return m_context; }
    int EcuType() const { return m_context.ecuType; }
    BindingContext Binding() const;

protected:
    // The screen's own handling of a changed radio group or check box.
    virtual EventResult OnChoice(int valueId, int buttonId);
    // On some units two features of the layout name the same bits; when the user changes one
    // of their controls, the other is set to show what will be written.
    void FollowSharedBits(int valueId);
    // The applicable flag rows (radio groups and check boxes) whose field is the same word and
    // mask as `row`'s, `row` itself left out.
    std::vector<const BindingRow*> RowsSharingBits(const BindingRow& row) const;

    // The image (word 0) as held in memory, without a unit read.
    const uint16_t* Image() const;
    // Stamps the programming date, copies image words first..last, lets `fill` change the copy,
    // writes it with WriteRange and commits. Every step runs even after one failed; the result
    // is true only when all of them succeeded.
    template <typename Fill>
    bool ProgramBlock(int first, int last, Fill fill);
    bool StampDate();
    // WriteRange of the block at first, then Commit; true when both were acknowledged.
    bool WriteBlock(int first, std::vector<uint16_t>& block);
    std::vector<uint16_t> CopyBlock(int first, int last) const;

    // Sends a command from this program and copies the first replyCount data bytes of the
    // reply; returns the status word.
    uint32_t Send(uint8_t destination, std::initializer_list<uint8_t> data, uint8_t driverFlag,
                  uint8_t* replyData = nullptr, size_t replyCount = 0);

    // Spin arrows on an entry: adds delta to the entry's value within the spin's range (a value
    // already outside the range only moves toward it).
    EventResult StepEntry(int entryId, int spinId, int delta);

    ProgrammingContext m_context;
    CFormModel m_model;
};

template <typename Fill>
bool CProgrammingScreenCore::ProgramBlock(int first, int last, Fill fill) {
    const bool stamped = StampDate();
    std::vector<uint16_t> block = CopyBlock(first, last);
    fill(block);
    const bool written = WriteBlock(first, block);
    return stamped && written;
}

}  // namespace orvel
