/*
 * Steps an operator through a chain of control unit tests, polling the unit and showing the state
 * of one watched bit. Open loads the tests and chains them, PressStartStop enters the chain at its
 * first test, and each Tick polls once and updates the labels. Input tests advance by themselves
 * when their condition is met, while output tests wait for a button. Verdicts and passed change
 * tests start a pause, and the Tick that finds it over calls PressNext. The timer belongs to the
 * owner, which must follow m_bTimer after every action.
 */
#include "DiagnosticSequence.h"

#include <cstdio>

#include "EEPROMDoc.h"

namespace orvel {

namespace {

constexpr uint8_t kItemStatus = 0x10;
// A test data file is a few kilobytes; what lies beyond this is not read (the line it cuts
// ends reading like a last line without its line end).
constexpr size_t kMaxDataFileBytes = size_t{16} << 20;

}  // namespace

CDiagnosticSequence::CDiagnosticSequence(FormSink& form, CommandSender& sender, Clock& clock,
                                         MessageBoxSeam& messages)
    : m_form(form), m_sender(sender), m_clock(clock), m_messages(messages) {}

void CDiagnosticSequence::Open(const std::string& dataFile, const DataFolders& folders,
                               const std::string& orderName) {
    m_folders = folders;
    m_strOrderName = orderName;
    m_bSiren = false;
    m_form.SetText(kNameLabel, std::string());
    m_form.SetText(kTextLabel2, std::string());
    for (int id : {kNextButton, kPreviousButton, kFailButton, kOutputButton, kPassButton})
        m_form.Enable(id, false);
    m_form.SetText(kStartButton, kStart);
    ReadDataFile(dataFile);
    // List order is the fallback: when the order file is missing, does not fit or cannot be read,
    // ReadOrder leaves this chain as it is.
    ChainInListOrder(m_tests);
    if (!m_tests.empty())
        ReadOrder(m_folders.PathToRead(m_strOrderName));
    // Without a test there is nothing to start.
    m_form.Enable(kStartButton, !m_tests.empty());
}

bool CDiagnosticSequence::ReadDataFile(const std::string& path) {
    // Cleared before reading, so any failure below leaves no tests and Open keeps the start button
    // disabled.
    m_tests.clear();
    m_bRunning = false;
    std::string bytes;
    int error = 0;
    if (!ReadFileBytes(path, kMaxDataFileBytes, bytes, error)) {
        m_messages.Show(kCannotOpen, MbIcon::Exclamation);
        return false;
    }
    TestDataContents contents = ReadTestData(bytes);
    m_tests = std::move(contents.tests);
    if (m_tests.empty()) {
        char text[64];
        std::snprintf(text, sizeof text, kFormatIncorrect, contents.stopError);
        m_messages.Show(text, MbIcon::Exclamation);
        return false;
    }
    m_form.SetText(kTextLabel1, kPressStart);
    if (contents.moreThanMax)
        m_messages.Show(kTooManyTests, MbIcon::Exclamation);
    return true;
}

void CDiagnosticSequence::ShowFileError(int error, const std::string& path) {
    m_messages.Show(std::string(FileExceptionText(FileExceptionCause(error))) + "\n" + path,
                    MbIcon::Exclamation);
}

void CDiagnosticSequence::ReadOrder(const std::string& orderFile) {
    TestOrder order;
    int error = 0;
    switch (ReadOrderFile(orderFile, m_tests, order, error)) {
        case OrderFileResult::Used:
            ChainInOrder(m_tests, order);
            break;
        case OrderFileResult::Missing:
            break;
        case OrderFileResult::DoesNotFit:
            m_messages.Show(kOrderDoesNotFit, MbIcon::Exclamation);
            break;
        case OrderFileResult::Failed:
            ShowFileError(error, orderFile);
            break;
    }
}

const CTestRecord* CDiagnosticSequence::CurrentTest() const {
    if (m_nCurrent < 0 || static_cast<size_t>(m_nCurrent) >= m_tests.size())
        return nullptr;
    return &m_tests[static_cast<size_t>(m_nCurrent)];
}

// Prepares the form for the test that becomes current; pass and output buttons work only for
// output tests.
void CDiagnosticSequence::Enable(int32_t test) {
    if (test < 0 || static_cast<size_t>(test) >= m_tests.size())
        return;
    const CTestRecord& record = m_tests[static_cast<size_t>(test)];
    m_form.Enable(kPassButton, record.IsOutput());
    m_form.Enable(kOutputButton, record.IsOutput());
    // A change test starts over each time it is entered, also through Previous, so an old kept bit
    // is never compared.
    if (record.m_nChange != 0)
        m_nChangeStep = 0;
}

void CDiagnosticSequence::PressStartStop() {
    if (m_bRunning) {
        Stop();
        return;
    }
    if (m_tests.empty())
        return;
    m_bRunning = true;
    m_form.SetText(kStartButton, kStop);
    m_form.Enable(kOrderButton, false);
    m_form.Enable(kFailButton, true);
    m_form.Enable(kNextButton, true);
    m_nMisses = 0;
    // A pause left over from a stopped run would skip the first test.
    m_bPause = false;
    m_nCurrent = FirstOfChain(m_tests);
    Enable(m_nCurrent);
    m_bTimer = true;
}

// Ends a run, whether the operator stopped it or PressNext ran out of tests. The order button
// comes back only here.
void CDiagnosticSequence::Stop() {
    m_form.SetText(kStartButton, kStart);
    EndSequence();
    m_bRunning = false;
    m_form.Enable(kOrderButton, true);
}

void CDiagnosticSequence::EndSequence() {
    m_bTimer = false;
    m_form.SetText(kTextLabel1, kComplete);
    m_form.SetText(kNameLabel, std::string());
    m_form.SetText(kTextLabel2, std::string());
    for (int id : {kOutputButton, kPassButton, kPreviousButton, kFailButton, kNextButton})
        m_form.Enable(id, false);
}

void CDiagnosticSequence::Tick() {
    CLinkPacket reply = CLinkPacket::ReceiveBuffer();
    // The unit is polled before the pause is checked, so status queries continue while a verdict
    // is on show.
    const uint32_t status =
        SendBytes(m_sender, NODE_CONTROL_UNIT, NODE_PROGRAM, {OP_QUERY, kItemStatus}, 1, reply);

    if (m_bPause) {
        // Returning below without touching the labels keeps the verdict text visible until the
        // pause has run out.
        if (m_clock.NowMs() - m_nPauseStartMs > kPauseMs) {
            m_bPause = false;
            PressNext();
        }
        return;
    }
    const CTestRecord* test = CurrentTest();
    if (test == nullptr)
        return;

    // The watched byte of the reply; a byte outside the reply's frame, or no reply, reads 0.
    uint8_t watched = 0;
    const uint8_t* frame = reply.GetFrame();
    const int32_t frameLength = static_cast<int32_t>(CLinkPacket::FrameLengthFromHeader(frame[0]));
    // The index is held against both the length the reply's header states and the size of the
    // buffer, since the header comes from the wire.
    if (status == LINK_OK && test->m_nStatusByte >= 0 && test->m_nStatusByte < frameLength &&
        static_cast<size_t>(test->m_nStatusByte) < CLinkPacket::kFrameBufferSize) {
        watched = frame[test->m_nStatusByte];
    }
    const bool bit = (watched & test->m_nBitMask) != 0;
    if (test->m_nHold != 0) {
        if (bit) {
            m_bBitSet = true;
            m_nMisses = 0;
        } else {
            // Once seen, a set bit still counts as set through kHoldPolls clear polls in a row.
            // The next clear poll drops it, and a set poll restarts the count.
            ++m_nMisses;
            m_bBitSet = m_nMisses <= kHoldPolls;
        }
    } else {
        m_bBitSet = bit;
    }

    m_form.SetText(kNameLabel, test->m_strName);
    m_form.SetText(kTextLabel1, m_bBitSet ? test->m_strSetText1 : test->m_strClearText1);
    m_form.SetText(kTextLabel2, m_bBitSet ? test->m_strSetText2 : test->m_strClearText2);

    // The operator judges an output test, so the bit is only displayed and never advances it.
    if (test->IsOutput())
        return;
    if (test->m_nChange == 0) {
        if (m_bBitSet)
            PressNext();
        return;
    }
    // Step 0 keeps the first state, step 1 waits for a different one, and step 2 reports the pass.
    // The pass therefore appears one tick after the change, replacing the state text just written
    // above.
    switch (m_nChangeStep) {
        case 0:
            m_bKeptBit = m_bBitSet;
            m_nChangeStep = 1;
            break;
        case 1:
            if (m_bBitSet != m_bKeptBit)
                m_nChangeStep = 2;
            break;
        default:
            m_form.SetText(kTextLabel1, kPassed);
            BeginPause();
            break;
    }
}

void CDiagnosticSequence::BeginPause() {
    m_bPause = true;
    m_nPauseStartMs = m_clock.NowMs();
}

// Serves both the button and Tick. Without a valid next test it ends the run, and Stop then
// disables the Previous button enabled here.
void CDiagnosticSequence::PressNext() {
    m_nMisses = 0;
    m_form.Enable(kPreviousButton, true);
    const CTestRecord* test = CurrentTest();
    if (test != nullptr && test->m_nNext != CTestRecord::kNoTest &&
        static_cast<size_t>(test->m_nNext) < m_tests.size()) {
        m_nCurrent = test->m_nNext;
        Enable(m_nCurrent);
        return;
    }
    Stop();
}

void CDiagnosticSequence::PressPrevious() {
    m_nMisses = 0;
    const CTestRecord* test = CurrentTest();
    if (test == nullptr || test->m_nPrevious == CTestRecord::kNoTest ||
        static_cast<size_t>(test->m_nPrevious) >= m_tests.size()) {
        return;
    }
    m_nCurrent = test->m_nPrevious;
    // The first test of the chain has nothing before it; PressNext enables the button again.
    if (m_tests[static_cast<size_t>(m_nCurrent)].m_nPrevious == CTestRecord::kNoTest)
        m_form.Enable(kPreviousButton, false);
    Enable(m_nCurrent);
}

// Shows the verdict and blocks while it is read. The repaint must come before the sleep, because
// no paint event is handled during it. The pause is timed from the end of the sleep, and Tick
// moves on after it.
void CDiagnosticSequence::Verdict(const char* text) {
    m_form.SetText(kTextLabel1, text);
    m_form.Repaint();
    m_clock.SleepMs(kVerdictShownMs);
    BeginPause();
}

void CDiagnosticSequence::PressOutput() {
    const CTestRecord* test = CurrentTest();
    if (test == nullptr)
        return;
    if (test->m_nOutputCode == kSirenOutputCode) {
        // The siren test toggles: one press plays the tones, the next stops them. The output
        // command below is sent either way.
        m_bSiren = !m_bSiren;
        if (m_bSiren) {
            SendSirenPlay(m_sender, m_tones.data());
        } else {
            SendSirenStop(m_sender);
        }
    }
    SendBytes(m_sender, NODE_CONTROL_UNIT, NODE_PROGRAM, {OP_SET, test->m_nOutputCode}, 1);
}

bool CDiagnosticSequence::ApplyOrder(const TestOrder& order) {
    // An order that repeats or leaves out a test is refused before the chain or the file is
    // touched.
    if (!IsPermutation(order, m_tests.size()))
        return false;
    // Chaining comes before saving, so the new order applies to this session even when the file
    // cannot be written and false is returned.
    ChainInOrder(m_tests, order);
    int error = 0;
    if (!WriteOrderFile(m_folders, m_strOrderName, m_tests, order, error)) {
        ShowFileError(error, m_folders.PathToSave(m_strOrderName));
        return false;
    }
    return true;
}

}  // namespace orvel
