// The system-state gate on screen: what it shows for the unit's broadcasts, the red message
// background, "Continue>>" and the programming-allowed flag, blinking when the bus is silent,
// and Escape ignored.

#include <QAbstractButton>
#include <mutex>

#include "GuiTesting.h"
#include "SystemStateDialog.h"
#include "testing/ScriptedPortDevice.h"

using namespace orvel;

namespace {

// What the listener reads: the latest broadcast, or nothing while the bus is silent.
class Bus {
public:
    void Broadcast(uint8_t data2) {
        std::lock_guard lock(m_mutex);
        m_frame = testing::MakeFrame(NODE_BROADCAST, NODE_CONTROL_UNIT, {0x3F, 0x10, data2});
    }
    void Silence() {
        std::lock_guard lock(m_mutex);
        m_frame.clear();
    }
    uint32_t Read(CLinkPacket& packet) {
        std::lock_guard lock(m_mutex);
        if (m_frame.empty())
            return LINK_TIMEOUT;
        packet = testing::DeliveredFrame(m_frame);
        return LINK_OK;
    }

private:
    std::mutex m_mutex;
    std::vector<uint8_t> m_frame;
};

}  // namespace

class SystemStateDialogTest : public QObject {
    Q_OBJECT

private slots:
    void showsStateAndGatesContinue() {
        VirtualClock clock;
        QTimer pump;  // the listener's 25 ms pauses pass while the dialog runs
        connect(&pump, &QTimer::timeout, [&clock] { clock.Advance(25); });
        pump.start(2);
        Bus bus;
        bool offline = false;
        bool allowed = false;
        CSystemStateDlg dialog([&bus](CLinkPacket& p) { return bus.Read(p); }, clock, offline,
                               allowed);
        dialog.show();
        auto* message = dialog.Message();
        auto* next = dialog.Control<QAbstractButton>(1);
        const QColor face = QApplication::palette().color(QPalette::Button);

        bus.Broadcast(0x02);
        QTRY_COMPARE(message->text(), QString("System is armed. Disarm to continue."));
        QVERIFY(!next->isEnabled());
        QCOMPARE(message->BkColor(), QColor(255, 0, 0));
        QVERIFY(!allowed);

        bus.Broadcast(0x00);
        QTRY_COMPARE(message->text(), QString("System is disarmed and ignition is off."));
        QVERIFY(next->isEnabled());
        QCOMPARE(message->BkColor(), face);
        QVERIFY(allowed);

        bus.Broadcast(0x09);
        QTRY_VERIFY(message->text().startsWith("Valet mode with ignition off.\n"));
        QVERIFY(next->isEnabled());
        QVERIFY(!allowed);

        bus.Broadcast(0x02);
        QTRY_VERIFY(!next->isEnabled());
        bus.Silence();  // the cable is pulled: the message blinks, the rest stays
        QTRY_COMPARE(message->text(), QString("*OFFLINE MODE*"));
        QTRY_COMPARE(message->text(), QString(""));
        QVERIFY(!next->isEnabled());
        QCOMPARE(message->BkColor(), QColor(255, 0, 0));

        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QCOMPARE(message->font().family(), QString("Arial"));
        QVERIFY(message->font().bold());
        dialog.hide();  // stops the listener
    }

    // Arm, disarm, Enter: the installer goes on. While "Continue>>" was greyed the focus moved
    // to "Cancel"; Enter must not end the program from there.
    void enterAfterDisarmingContinues() {
        VirtualClock clock;
        QTimer pump;
        connect(&pump, &QTimer::timeout, [&clock] { clock.Advance(25); });
        pump.start(2);
        Bus bus;
        bool offline = false;
        bool allowed = false;
        CSystemStateDlg dialog([&bus](CLinkPacket& p) { return bus.Read(p); }, clock, offline,
                               allowed);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* next = dialog.Control<QAbstractButton>(1);
        bus.Broadcast(0x02);
        QTRY_VERIFY(!next->isEnabled());
        QVERIFY(QApplication::focusWidget() != next);
        bus.Broadcast(0x00);
        QTRY_VERIFY(next->isEnabled());
        QCOMPARE(QApplication::focusWidget(), next);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(CFormDialog::kIdOk));
    }

    // Enter with the focus moved to "Cancel" by hand still goes on; "Cancel" needs a click or
    // the space bar.
    void enterOnCancelStillContinues() {
        VirtualClock clock;
        Bus bus;
        bool offline = false;
        bool allowed = false;
        CSystemStateDlg dialog([&bus](CLinkPacket& p) { return bus.Read(p); }, clock, offline,
                               allowed);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* cancel = dialog.Control<QAbstractButton>(2);
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Return);
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(CFormDialog::kIdOk));
    }
};

ORVEL_GUI_TEST_MAIN(SystemStateDialogTest)
#include "SystemStateDialogTest.moc"
