#pragma once
// CDiagnosticSequence: the display-free part of the diagnostics screen. It reads the test list
// from the test data file, chains it in file order or in the order kept in the order file, and
// runs the sequence on the screen's 300 ms tick:
//
//   idle --Start--> running --Stop, or the last test passed or skipped--> idle
//
// Each tick asks the control unit for its status and looks at the current test's bit. An input
// test moves on by itself (at once when the bit is set, or, with the change flag, once the bit
// has changed and "TEST PASSED" was shown for a second); an output test waits for the user's
// verdict. Verdicts show for a second (the screen is blocked meanwhile), then the next tick
// after a further second moves on.
//
// Controls are written through a FormSink by number; the view starts and stops its timer as
// TimerRunning() says. Every pause and every time goes through the clock seam.
//
// Lifetime: owned by the screen, which reads the data file each time it opens.

#include <cstdint>
#include <string>
#include <vector>

#include "Clock.h"
#include "CommandSender.h"
#include "EEPROMClass.h"
#include "FormSink.h"
#include "MessageBox.h"
#include "TestData.h"
#include "TestOrder.h"

namespace orvel {

class CDiagnosticSequence {
public:
    // Controls of the screen.
    static constexpr int kNameLabel = 1026;
    static constexpr int kTextLabel1 = 1027;
    static constexpr int kTextLabel2 = 1028;
    static constexpr int kPassButton = 1010;
    static constexpr int kFailButton = 1011;
    static constexpr int kNextButton = 1012;
    static constexpr int kOutputButton = 1013;
    static constexpr int kPreviousButton = 1014;
    static constexpr int kStartButton = 1015;
    static constexpr int kOrderButton = 1016;

    static constexpr uint32_t kTickMs = 300;
    static constexpr uint32_t kVerdictShownMs = 1000;
    static constexpr uint64_t kPauseMs = 1000;
    static constexpr int kHoldPolls = 5;
    static constexpr uint8_t kSirenOutputCode = 0x35;

    static constexpr const char* kCannotOpen = "Cannot open test data file.";
    static constexpr const char* kFormatIncorrect = "Test format incorrect. Error: %d";
    static constexpr const char* kTooManyTests =
        "The test data file holds more than 256 tests.\nOnly the first 256 are used.";
    static constexpr const char* kOrderDoesNotFit =
        "The saved test order does not fit the tests of the test data file.\n"
        "The tests run in the order of the file.";
    static constexpr const char* kPressStart = "Press 'Start' button to begin testing.";
    static constexpr const char* kPassed = "TEST PASSED";
    static constexpr const char* kFailed = "TEST FAILED";
    static constexpr const char* kComplete = "Testing Complete";
    static constexpr const char* kStart = "Start";
    static constexpr const char* kStop = "Stop";

    CDiagnosticSequence(FormSink& form, CommandSender& sender, Clock& clock,
                        MessageBoxSeam& messages);

    // The unit's six siren tones, for the siren output.
    void SetSirenTones(const SirenTones& tones) { m_tones = tones; }

    // Opening: labels and buttons, the test list from dataFile chained in file order, then the
    // order kept in the order file when it fits the list. The order file is orderName in the
    // user's folder, else in the data folder (DataFolders).
    void Open(const std::string& dataFile, const DataFolders& folders,
              const std::string& orderName);
    // Reads the data file into the test list (unchained). False when no test could be read
    // (the user was told why).
    bool ReadDataFile(const std::string& path);
    // Applies the order file when it fits; tells the user when it does not or cannot be read.
    void ReadOrder(const std::string& orderFile);

    void PressStartStop();
    void Tick();
    void PressNext();
    void PressPrevious();
    void PressPass() { Verdict(kPassed); }
    void PressFail() { Verdict(kFailed); }
    void PressOutput();
    // The order dialog's OK: chains the tests in this order and keeps it in the order file (in
    // the user's folder of Open). False when the file could not be written (the user was told;
    // the order holds anyway).
    bool ApplyOrder(const TestOrder& order);

    const std::vector<CTestRecord>& Tests() const { return m_tests; }
    int32_t Current() const { return m_nCurrent; }
    bool Running() const { return m_bRunning; }
    bool TimerRunning() const { return m_bTimer; }
    bool SirenOn() const { return m_bSiren; }
    bool Paused() const { return m_bPause; }
    bool BitSet() const { return m_bBitSet; }

private:
    void ShowFileError(int error, const std::string& path);
    // The test that becomes current: its buttons and its change counter.
    void Enable(int32_t test);
    void EndSequence();
    void Stop();
    void Verdict(const char* text);
    void BeginPause();
    const CTestRecord* CurrentTest() const;

    FormSink& m_form;
    CommandSender& m_sender;
    Clock& m_clock;
    MessageBoxSeam& m_messages;
    SirenTones m_tones{};
    DataFolders m_folders;
    std::string m_strOrderName;

    std::vector<CTestRecord> m_tests;
    int32_t m_nCurrent = CTestRecord::kNoTest;
    bool m_bRunning = false;
    bool m_bTimer = false;
    bool m_bSiren = false;
    bool m_bBitSet = false;
    int m_nMisses = 0;
    int m_nChangeStep = 0;
    bool m_bKeptBit = false;
    bool m_bPause = false;
    uint64_t m_nPauseStartMs = 0;
};

}  // namespace orvel
