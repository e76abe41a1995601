// Timed end-to-end run: what remote programming makes the installer wait for, through the real
// port driver (lorvand on a private socket) and the simulated bus (orvel-sim on a
// pseudo-terminal, a Model 05 unit):
//
//   status poll        one status query of the 200 ms poll
//   learned → dialog   from the new remote's second press to the assignment dialog: the poll
//                      that sees it, the 300 ms pause, the re-read of the whole image, the
//                      factory assignment programmed (13 words, 4 pages, commit)
//   Done (program)     the assignment words of one bank written and committed
//   erase              the 32 words of the remote records written
//
//   bench_remotes [RUNS]      (default 5)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BusRig.h"
#include "RigLink.h"
#include "ChannelFunctionList.h"
#include "EEPROMClass.h"
#include "RemoteAssignment.h"
#include "RemoteLearning.h"
#include "SerialDataDoc.h"
#include "Settings.h"
#include "SocketPortDevice.h"
#include "SystemTable.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Report(const char* what, std::vector<double> wall, bool ok) {
    std::sort(wall.begin(), wall.end());
    std::printf("%-18s %zu runs: min %6.0f ms, median %6.0f ms, max %6.0f ms%s\n", what,
                wall.size(), wall.front(), wall[wall.size() / 2], wall.back(),
                ok ? "" : "  (FAILED)");
}

// The dialog window as the learning logic sees it: the timer is a flag the run loop reads; an
// assignment dialog opened after learning programs the factory assignment, as the real one
// does when it opens.
class TimedHost final : public orvel::RemoteLearningHost {
public:
    TimedHost(const orvel::ChannelFunctionSet& set, orvel::CBaseEEPROMClass* unit,
              orvel::MessageBoxSeam& messages)
        : m_set(set), m_unit(unit), m_messages(messages) {}
    void StartTimer() override { running = true; }
    void StopTimer() override { running = false; }
    void ShowFields() override {}
    void SetWaitCursor(bool) override {}
    void RunAssignmentDialog(orvel::RemoteDialog dialog, int bank, bool after) override {
        orvel::RemoteAssignmentSetup setup;
        setup.dialog = dialog;
        setup.list = &m_set.functions;
        setup.defaults = &m_set.defaults;
        setup.eeprom = m_unit;
        setup.systemType = m_unit->GetEcuType();
        setup.messages = &m_messages;
        orvel::CRemoteAssignment assignment(setup);
        assignment.SetBank(bank);
        assignment.SetOpenedAfterLearning(after);
        programmed = assignment.Open();
        opened = Clock::now();
        ++dialogs;
    }

    bool running = false;
    bool programmed = false;
    int dialogs = 0;
    Clock::time_point opened;

private:
    const orvel::ChannelFunctionSet& m_set;
    orvel::CBaseEEPROMClass* m_unit;
    orvel::MessageBoxSeam& m_messages;
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string key = "MBQ";
    orvel::testing::BusRig bus(key);
    if (!bus.Ready()) {
        std::fprintf(stderr, "the simulated bus did not start:\n%s\n", bus.Diagnostics().c_str());
        return 1;
    }
    orvel::testing::RigLink rigLink(bus);
    if (!rigLink.Open())
        return 1;
    orvel::CSerialDataDoc& doc = rigLink.Doc();
    orvel::StderrMessages& messages = rigLink.Messages();
    orvel::SerialDataDocLink link(doc);
    orvel::NullProgress progress;
    orvel::MemoryServices services;
    services.link = &link;
    services.progress = &progress;
    services.messages = &messages;
    const int type = orvel::SystemTable().Lookup(key)->ecuType;
    auto unit = orvel::CreateEEPROMClass(type, services);
    if (!unit->Upload()) {
        std::fprintf(stderr, "the unit's image could not be read\n");
        return 1;
    }
    const orvel::ChannelFunctionSet set = *orvel::BuildChannelFunctionList(type, key);

    TimedHost host(set, unit.get(), messages);
    orvel::RemoteLearningSetup setup;
    setup.eeprom = unit.get();
    setup.link = &link;
    setup.messages = &messages;
    setup.systemType = type;
    setup.alphaCode = key;
    orvel::CRemoteLearning learning(setup, host);
    learning.Open();

    bool ok = true;
    std::vector<double> polls, learned, programs, erases;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        learning.OnTimer();
        polls.push_back(Ms(Clock::now() - start));

        // Learning: the run loop is the 200 ms window timer.
        const int dialogs = host.dialogs;
        learning.OnNew(1);
        bool second = false;
        Clock::time_point pressed;
        for (int tick = 0; tick < 100 && host.dialogs == dialogs; ++tick) {
            if (tick == 2)
                ok = bus.Control("remote new 4") == "ok\n" && ok;
            if (tick == 6 && !learning.InFirstPhase() && !second) {
                ok = bus.Control("remote new 4") == "ok\n" && ok;
                pressed = Clock::now();
                second = true;
            }
            std::this_thread::sleep_for(
                std::chrono::milliseconds(orvel::CRemoteLearning::kPollPeriodMs));
            if (host.running)
                learning.OnTimer();
        }
        ok =
            ok && second && host.dialogs == dialogs + 1 && host.programmed && learning.Count() == 1;
        learned.push_back(Ms(host.opened - pressed));

        orvel::RemoteAssignmentSetup assignmentSetup;
        assignmentSetup.dialog = orvel::RemoteDialog::FourButton;
        assignmentSetup.list = &set.functions;
        assignmentSetup.defaults = &set.defaults;
        assignmentSetup.eeprom = unit.get();
        assignmentSetup.systemType = type;
        assignmentSetup.messages = &messages;
        orvel::CRemoteAssignment assignment(assignmentSetup);
        assignment.SetBank(0);
        assignment.Open();
        assignment.ChooseFunction(1, 4 + run % 2);
        start = Clock::now();
        ok = assignment.Program() && ok;
        programs.push_back(Ms(Clock::now() - start));

        start = Clock::now();
        learning.OnEraseAll();  // the seam answers Yes
        erases.push_back(Ms(Clock::now() - start));
        ok = learning.Count() == 0 && ok;
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));  // the learned notice ends
    }
    Report("status poll", polls, ok);
    Report("learned -> dialog", learned, ok);
    Report("Done (program)", programs, ok);
    Report("erase", erases, ok);
    doc.GetChannel().Close(true, true);
    return ok ? 0 : 1;
}
