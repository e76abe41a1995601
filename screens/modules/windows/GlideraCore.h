#pragma once
// CGlideraCore: the display-free part of the "Glidera 4" window-module screen. It keeps the
// channel selector's list, loads the two settings and the option of the chosen channel from that
// module's image, writes them back, sends the test commands, and runs the window-switch
// programming procedure on a one-second tick:
//
//   state 0 idle --program button--> 1 waiting for a switch --poll answered--> 2 programming
//   2 --poll timed out--> 1;   any state --done button--> 0
//
// The view forwards the controls' events and shows the fields after each call. Every pause
// goes through the clock seam; every command through the CommandSender.
//
// Lifetime: owned by the screen; the images belong to the EEPROM document.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "CommandSender.h"
#include "EEPROMClass.h"

namespace orvel {

// The fields of a window module's image that the screen edits. Each is a group of bits of one
// word; writing one keeps the word's other bits.
struct GlideraField {
    int word;
    uint16_t mask;
    int shift;
};

// clang-format off
inline constexpr GlideraField kFirstSetting  = {63, 0xFF00, 8};  // 0..255
inline constexpr GlideraField kSecondSetting = {55, 0xFF00, 8};  // 0..255
inline constexpr GlideraField kOptionField   = {47, 0x0010, 4};  // 0 or 1
// clang-format on

int FieldValue(const GlideraField& field, uint16_t word);
uint16_t WithFieldValue(const GlideraField& field, uint16_t word, int value);
// A setting as the screen shows it: value / 255 with three decimals ("0.502").
std::string SettingText(int value);

// The window modules' images, channel ch at index ch - 1 (the EEPROM document's array).
using WindowImages = std::array<std::unique_ptr<CModuleEEPROMClass>, 16>;

class CGlideraCore {
public:
    enum State { STATE_IDLE = 0, STATE_WAITING_FOR_SWITCH = 1, STATE_PROGRAMMING = 2 };

    static constexpr int kMaxListed = 15;
    static constexpr uint32_t kTickMs = 1000;
    static constexpr uint32_t kStatusQueryPauseMs = 50;
    static constexpr uint32_t kPollTimeoutMs = 300;
    // Test commands, one per button.
    static constexpr std::array<uint8_t, 5> kTestCommands{0x18, 0x19, 0x1A, 0x1B, 0x1D};

    static constexpr const char* kIdleText =
        "Press PROGRAM button to reprogram windows. MAKE SURE IGNITION IS ON.";
    static constexpr const char* kWaitingText =
        "Waiting for window switch to be pressed. Press switch 1 second to reprogram with same "
        "rollup order. Press 3 seconds to program and reorder. Press DONE button when finished.";
    static constexpr const char* kProgrammingText =
        "Windows are programming. Please Wait 1 to 2 minutes";
    static constexpr const char* kNoResponse = "no response";

    // windowChannels: the application's count (one more than the highest channel found, 0 when
    // none answered). images may be null (no EEPROM document).
    CGlideraCore(CommandSender& sender, Clock& clock, WindowImages* images, int windowChannels);

    // Opening: the selector lists channels 1 .. windowChannels - 1, channel 1 is loaded, the
    // programming state is idle.
    void Open();
    // The selector closed on the channel at this list position; a different channel is loaded.
    void SelectEntry(int position);
    // Version query and keep-alive for the channel, then its settings from the module (each
    // word's page read afresh). A channel without an image keeps the values shown.
    void LoadChannel(int channel);
    // Writes the three fields of the selected channel into its image and module, then the
    // store-settings command. True only when a channel was selected and every write and the
    // store command were taken.
    bool Program();

    void SetFirstSetting(int value);
    void SetSecondSetting(int value);
    void SetOption(int choice);

    // Window-switch programming.
    void PressProgram();
    void PressDone();
    void Tick();
    // Test button k (0..4) for the current channel.
    void PressTest(size_t button);

    // What the view shows.
    const std::vector<int>& ListedChannels() const { return m_listed; }
    int SelectedEntry() const { return m_nSelected; }
    int CurrentChannel() const { return m_nChannel; }
    int FirstSetting() const { return m_nFirst; }
    int SecondSetting() const { return m_nSecond; }
    int Option() const { return m_nOption; }
    std::string FirstText() const { return SettingText(m_nFirst); }
    std::string SecondText() const { return SettingText(m_nSecond); }
    const std::string& StatusText() const { return m_strStatus; }
    const std::string& ReportedChannelText() const { return m_strReported; }
    State GetState() const { return m_state; }
    bool ProgramButtonEnabled() const { return m_bProgramEnabled; }

private:
    CModuleEEPROMClass* ImageOf(int channel) const;
    uint32_t Send(uint8_t destination, std::initializer_list<uint8_t> data, uint8_t flag,
                  uint32_t timeoutMs, CLinkPacket& reply);
    uint32_t Send(uint8_t destination, std::initializer_list<uint8_t> data, uint8_t flag = 0);
    void SendKeepAlive();
    void SendVersionQuery(int channel);
    uint32_t SendSwitchPoll(uint8_t flag, uint32_t timeoutMs, CLinkPacket& reply);
    // Adds a channel reported during programming unless it is listed already.
    void AddChannel(int channel);
    int ReadField(CModuleEEPROMClass& image, const GlideraField& field);
    bool WriteField(CModuleEEPROMClass& image, const GlideraField& field, int value);

    CommandSender& m_sender;
    Clock& m_clock;
    WindowImages* m_images;
    int m_nWindowChannels;

    std::vector<int> m_listed;  // at most kMaxListed, in the selector's order
    int m_nSelected = -1;       // list position, -1 none
    int m_nChannel = 1;
    int m_nFirst = 0;
    int m_nSecond = 0;
    int m_nOption = 0;
    State m_state = STATE_IDLE;
    bool m_bProgramEnabled = true;
    std::string m_strStatus;
    std::string m_strReported;
};

}  // namespace orvel
