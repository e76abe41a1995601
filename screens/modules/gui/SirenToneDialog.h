#pragma once
// CSirenToneDialog: the modal dialog "SIREN TONE PROGRAMMING" (template 377), in which the
// user picks the tone of each of the six siren slots, enables or disables slots and listens to
// them: through the vehicle's siren when a unit is attached, through the computer's sound
// offline. The logic lives in CSirenToneLogic; this class binds the template's controls to it.
//
// The user programming screens and the Kestav screen open it with RunSirenToneDialog, without
// a parent window, and destroy it when it closes.

#include <QListWidget>
#include <QObject>
#include <atomic>
#include <memory>
#include <string>

#include "FormDialog.h"
#include "MessageBox.h"
#include "ScreenContext.h"
#include "SirenTones.h"
#include "Sound.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSoundEffect;

namespace orvel {

// The tone list: a right-button press selects the tone under the cursor, the release offers
// "Tone 1" to "Tone 6"; choosing one asks to set that slot. A double-click anywhere in the list
// asks to test the selected tone.
class CToneListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CToneListBox(QWidget* parent = nullptr);

signals:
    void setSlotRequested(int slot);
    void testRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The computer's sound through Qt Multimedia. Without an audio device it plays nothing and says
// nothing. Start may be called from any thread; the sound is started on the object's thread.
class QtSoundOutput final : public QObject, public SoundOutput {
    Q_OBJECT
public:
    explicit QtSoundOutput(QObject* parent = nullptr);
    void Start(const std::string& path) override;
    void Silence() override;

private:
    void Play(const QString& path);

    bool m_bDevice = false;
    std::atomic<quint64> m_generation{0};
    QSoundEffect* m_pEffect = nullptr;
};

// Everything the dialog works on.
struct SirenToneSetup {
    CBaseEEPROMClass* eeprom = nullptr;  // the control unit's memory class
    UnitLink* link = nullptr;
    MessageBoxSeam* messages = nullptr;  // nullptr: the process-wide seam
    bool offline = false;
    int systemType = 0;       // ECU type of the system
    std::string soundFolder;  // folder of the tone files ("<data folder>/res")
    Clock* clock = nullptr;   // nullptr: the system clock
    SoundOutput* sound = nullptr;  // nullptr: the computer's sound
};

class CSirenToneDialog : public CFormDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 377;

    explicit CSirenToneDialog(const SirenToneSetup& setup, QWidget* parent = nullptr);
    ~CSirenToneDialog() override;

    CSirenToneLogic& Logic() { return *m_pLogic; }
    CToneListBox* ToneList() const { return m_pList; }
    // Reads the slots from the unit's image, then runs the dialog: kIdOk or kIdCancel.
    int exec() override;
    // OK: asks before saving changed slots; stays open when the unit did not take them.
    void accept() override;
    // Cancel, Escape and the close box: the opening tones go back to the unit.
    void reject() override;

private:
    template <class T>
    T* Named(const QString& name);
    void Show();
    void OnEnableClicked();
    void OnDoubleClick();
    void ShowNotProgrammed();

    MessageBoxSeam& m_boxes;
    CBaseEEPROMClass* m_pMemory = nullptr;  // whose read-back a failure names
    SilentSoundOutput m_silent;
    std::unique_ptr<QtSoundOutput> m_pOwnSound;
    std::unique_ptr<CTonePlayback> m_pPlayback;
    std::unique_ptr<CSirenToneLogic> m_pLogic;
    CToneListBox* m_pList = nullptr;
    QLabel* m_apSlotText[kSirenSlots] = {};
    QCheckBox* m_apEnable[kSirenSlots] = {};
    QPushButton* m_pTestAll = nullptr;
    QPushButton* m_pStop = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    bool m_bClosing = false;
};

// The siren-tone dialog for a screen: the control unit's memory class of the EEPROM document,
// the link document (or no unit offline), the system's ECU type, the tone files under the data
// folder. Shows it modally without a parent and returns kIdOk or kIdCancel.
int RunSirenToneDialog(const ScreenContext& context);
// The same for a given setup (the programming screens pass their own memory object and link).
int RunSirenToneDialog(const SirenToneSetup& setup);
// The tone folder and the clock of the running program ("<data folder>/res", the program's
// clock), from the application of a screen context (defaults without one).
void FillSirenToneEnvironment(const ScreenContext& context, SirenToneSetup& setup);

}  // namespace orvel
