// The Kestav screen as the installer sees it, in the running program against the simulated bus
// inside the test process (virtual time), and its strip chart on its own: pixels of the band
// lines, the frame and the line after a known series. Screenshots on request
// (ORVEL_SCREENSHOT_DIR=docs orvel_gui_kestav_test screenshots, which is the last slot: it
// installs the module screens' dialogs for the rest of the process).

#include <QAbstractButton>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>

#include "ChildFrame.h"
#include "Controls.h"
#include "KestavView.h"
#include "MainFrame.h"
#include "ModuleScreens.h"
#include "MonitorScreens.h"
#include "ScreenRegistry.h"
#include "ShellFixture.h"
#include "SimBus.h"
#include "StripChart.h"
#include "UnitFixture.h"

using namespace orvel;
using namespace orvel::testing;

namespace {

const QColor kBackground(0, 0, 64);
const QColor kGrid(192, 192, 255);
const QColor kLine(255, 255, 255);

// The chart as the Kestav screen sets it up, shown at its size on the form.
std::unique_ptr<CStripChart> TachometerChart() {
    auto chart = std::make_unique<CStripChart>();
    chart->resize(476, 190);
    chart->SetRange(0, 256, 0);
    chart->SetBand(3, 60);
    chart->SetYUnits("Pulses/Sec");
    chart->SetXUnits("Tach should be 3-60 pulses/sec");
    chart->SetBackgroundColor(kBackground);
    chart->SetGridColor(kGrid);
    chart->SetPlotColor(kLine);
    chart->show();
    return chart;
}

// The chart as painted, in client coordinates.
QImage Painted(CStripChart& chart) {
    const QRect client = chart.contentsRect();
    return chart.grab().toImage().copy(client);
}

QColor At(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

// How many pixels of row y between x0 and x1 have this colour.
int CountInRow(const QImage& image, int y, int x0, int x1, const QColor& colour) {
    int count = 0;
    for (int x = x0; x <= x1; ++x)
        count += At(image, x, y) == colour ? 1 : 0;
    return count;
}

ScreenRegistry KestavRegistry(bool withModuleScreens) {
    ScreenRegistry registry;
    RegisterMonitorScreens(registry);
    if (withModuleScreens)
        RegisterModuleScreens(registry);
    return registry;
}

}  // namespace

class KestavViewTest : public QObject {
    Q_OBJECT
    ScriptedMessages messages;

    // The program started on a simulated Kestav unit, with the screen open (F2).
    struct Running {
        // withModuleScreens: the owner dialogs of the module screens too (the siren tones);
        // they stay installed for the rest of the process.
        explicit Running(ScriptedMessages& messages, bool withModuleScreens = false)
            : registry(KestavRegistry(withModuleScreens)), shell(true, "NKQ", messages, &registry) {
            ModalDriver gate;
            gate.Then(ContinueWhenDisarmed());
            shell.Start();
            if (!shell.Started() || !gate.Done())
                return;
            shell.Frame().RunCommand(ID_USER_PROGRAMMING);
            CChildFrame* frame = shell.Frame().SlotFrame(CMainFrame::SLOT_USER);
            view = frame ? qobject_cast<CKestavView*>(frame->View()) : nullptr;
        }
        template <class F>
        auto Sim(F&& f) {
            return shell.Bus()->With(std::forward<F>(f));
        }
        ScreenRegistry registry;
        ShellFixture shell;
        CKestavView* view = nullptr;
    };

    // The screen alone on a unit of the test (type 10: no memory object, as in the program).
    struct OnTestUnit {
        OnTestUnit(ScriptedMessages& messages, int ecuType) : fixture(ecuType) {
            ProgrammingContext programming;
            programming.eeprom = fixture.eeprom.get();
            programming.link = &fixture.unit;
            programming.ecuType = ecuType;
            ScreenContext screen;
            screen.messages = &messages;
            view = std::make_unique<CKestavView>(screen, programming);
            view->OnInitialUpdate();
            view->resize(790, 490);
            view->show();
        }
        bool Shown() { return QTest::qWaitForWindowExposed(view.get()); }
        UnitFixture fixture;
        std::unique_ptr<CKestavView> view;
    };

private slots:
    void init() {
        SetMessages(&messages);
        messages.TakeShown();
    }
    void cleanup() { SetMessages(nullptr); }

    void chartPixelsAfterAKnownSeries() {
        auto chart = TachometerChart();
        QVERIFY(QTest::qWaitForWindowExposed(chart.get()));
        const StripChartScale& scale = chart->Scale();
        const ChartRect plot = scale.Plot();
        QCOMPARE(plot.left, 36);

        // A spike to 200, then 100 readings of 30.
        chart->AppendPoint(200);
        for (int i = 0; i < 100; ++i)
            chart->AppendPoint(30);
        const QImage image = Painted(*chart);

        // The frame: its top row, its right column one pixel beyond the plot.
        QVERIFY(CountInRow(image, plot.top, plot.left, plot.right + 1, kGrid) >=
                plot.right - plot.left);
        QCOMPARE(At(image, plot.right + 1, (plot.top + plot.bottom) / 2), kGrid);
        // The band lines (dashed) at 3 and 60 pulses per second, against the fixed 256.
        const int y3 = static_cast<int>(plot.bottom - plot.Height() * 3.0 / 256);
        const int y60 = static_cast<int>(plot.bottom - plot.Height() * 60.0 / 256);
        for (int y : {y3, y60}) {
            const int onLine = CountInRow(image, y, plot.left + 1, scale.PreviousX() - 2, kGrid);
            QVERIFY2(onLine > (scale.PreviousX() - plot.left) / 2, qPrintable(QString::number(y)));
        }
        // Halfway between the band lines there is only background (and the line at 30).
        const int between = (y3 + y60) / 2;
        QCOMPARE(CountInRow(image, between, plot.left + 1, plot.left + 40, kGrid), 0);

        // The line: the newest segment at the right, flat at 30.
        const int y30 = scale.ValueY(30);
        QCOMPARE(At(image, scale.CurrentX(), y30), kLine);
        QCOMPARE(At(image, scale.PreviousX(), y30), kLine);
        QCOMPARE(At(image, scale.CurrentX() - 200, y30), kLine);
        // The spike has moved 100 x 4 = 400 pixels to the left.
        const int spikeX = scale.CurrentX() - 400;
        QCOMPARE(At(image, spikeX, scale.ValueY(200)), kLine);
        QCOMPARE(At(image, spikeX + 8, scale.ValueY(200)), kBackground);
        // Left of where the series began the plot is empty.
        QCOMPARE(At(image, spikeX - 10, y30), kBackground);
        // The labels are drawn left of the plot, not inside it.
        QVERIFY(CountInRow(image, y60 - 3, 0, plot.left - 2, kBackground) < plot.left - 1);
    }

    void aValueAboveTheRangeStopsAtTheFramesTopEdge() {
        auto chart = TachometerChart();
        QVERIFY(QTest::qWaitForWindowExposed(chart.get()));
        const StripChartScale& scale = chart->Scale();
        chart->AppendPoint(255);
        chart->AppendPoint(400);
        const QImage image = Painted(*chart);
        // The segment climbs steeply out of the plot: it reaches the top edge, nothing above.
        const int top = scale.Plot().top;
        QVERIFY(CountInRow(image, top, scale.PreviousX(), scale.CurrentX(), kLine) > 0);
        for (int y = 0; y < top; ++y) {
            QCOMPARE(CountInRow(image, y, scale.PreviousX(), scale.CurrentX(), kLine), 0);
        }
    }

    void theScreenOnTheSimulatedUnit() {
        Running running(messages);
        CKestavView* view = running.view;
        QVERIFY(view != nullptr);
        QVERIFY(view->TimerActive());
        QVERIFY(view->Chart() != nullptr);
        QCOMPARE(view->Control<QAbstractButton>(2068)->text(), QString("&Close"));

        // A tachometer reading appears in the text and on the chart.
        running.Sim([](sim::SimBus& bus) { bus.GetVehicle().manualTach = 42; });
        QTRY_COMPARE_WITH_TIMEOUT(view->Control<QLabel>(3103)->text(), QString("42"), 5000);
        QCOMPARE(view->Chart()->Scale().Current(), 42.0);

        // An output button switches the unit's output; the next poll shows it.
        auto* led = view->Control<CTwoStateButton>(1830);
        QCOMPARE(led->text(), QString("Turn On &LED"));
        ClickControl(view->Form(), 1830);
        QTRY_COMPARE_WITH_TIMEOUT(led->text(), QString("Turn Off &LED"), 5000);
        QCOMPARE(led->ShownState(), 1);

        // A setting changed on the screen and programmed reaches the unit's memory.
        const int locking = view->Settings().Model().Value(1009);
        const int wanted = locking == 2 ? 1 : 2;
        QTest::mouseClick(RadioOf(view->Form(), 1009, wanted), Qt::LeftButton);
        QVERIFY(!view->m_bSaved);
        ClickControl(view->Form(), 1573);
        QVERIFY(view->m_bSaved);
        const std::vector<uint16_t> unit =
            running.Sim([](sim::SimBus& bus) { return bus.MemoryOf(NODE_CONTROL_UNIT)->Words(); });
        QCOMPARE(unit[57] & 0x6000, wanted == 2 ? 0x6000 : 0x2000);
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    void aFailedProgrammingIsToldAndTheScreenStaysOpenAndUnsaved() {
        OnTestUnit test(messages, 118);
        QVERIFY(test.Shown());
        CKestavView& view = *test.view;
        QSignalSpy closing(&view, &COrvelUserView::closeRequested);
        QTest::mouseClick(RadioOf(view.Form(), 1068, 1 - view.Settings().Model().Value(1068)),
                          Qt::LeftButton);
        QVERIFY(!view.m_bSaved);
        test.fixture.unit.failCommit = true;
        ClickControl(view.Form(), 1418);
        QVERIFY(!view.m_bSaved);
        QCOMPARE(closing.count(), 0);
        QCOMPARE(messages.Texts(), std::vector<std::string>{COrvelUserView::kNotProgrammed});
        test.fixture.unit.failCommit = false;
        ClickControl(view.Form(), 1418);
        QVERIFY(view.m_bSaved);
        QCOMPARE(closing.count(), 1);
    }

    void closeDropsTheChangesWithoutAQuestion() {
        OnTestUnit test(messages, 118);
        QVERIFY(test.Shown());
        CKestavView& view = *test.view;
        QSignalSpy closing(&view, &COrvelUserView::closeRequested);
        QTest::mouseClick(RadioOf(view.Form(), 1070, 1 - view.Settings().Model().Value(1070)),
                          Qt::LeftButton);
        test.fixture.unit.requests.clear();
        ClickControl(view.Form(), CKestavView::kCloseButton);
        QCOMPARE(closing.count(), 1);
        QVERIFY(view.m_bSaved);
        QCOMPARE(test.fixture.unit.Count(NODE_CONTROL_UNIT, OP_SET, 0x41), 0);
    }

    void aUnitWithoutAKnownLayoutOffersNoSettings() {
        OnTestUnit test(messages, 10);
        QVERIFY(test.Shown());
        CKestavView& view = *test.view;
        QVERIFY(!view.Form()->findChild<QWidget*>("settingsGroup")->isEnabled());
        QVERIFY(view.Form()->findChild<QWidget*>("settingsNote")->isVisible());
        QVERIFY(!view.Control<QAbstractButton>(1573)->isEnabled());
        QVERIFY(!view.Control<QAbstractButton>(1418)->isEnabled());
        // The live half works as on any unit.
        QVERIFY(view.TimerActive());
        QVERIFY(view.Control<QAbstractButton>(1830)->isEnabled());
        QCOMPARE(messages.Texts(), std::vector<std::string>{});
    }

    // A program built without the siren-tone dialog (the module screens install it).
    void sirenTonesButtonWaitsForItsDialog() {
        QVERIFY(!CProgrammingFormView::HasOwnerDialog(ScreenRequest::SirenTones));
        Running running(messages);
        QVERIFY(running.view != nullptr);
        auto* tones = running.view->Control<QAbstractButton>(1001);
        QVERIFY(!tones->isEnabled());
        QCOMPARE(tones->toolTip(), QString(CKestavView::kSirenTonesUnavailable));
    }

    // ORVEL_SCREENSHOT_DIR=docs orvel_gui_kestav_test screenshots
    void screenshots() {
        if (PictureFolder().isEmpty())
            QSKIP("ORVEL_SCREENSHOT_DIR is not set");
        Running running(messages, true);
        CKestavView* view = running.view;
        QVERIFY(view != nullptr);
        // An engine starting and idling, blipped once, then a reading at the top of the range.
        std::vector<int> readings = {0, 0, 2, 6, 14, 25, 38, 47, 44, 36, 31, 29};
        for (int i = 0; i < 40; ++i)
            readings.push_back(30 + (i % 5 == 0 ? 2 : 0) - (i % 7 == 0 ? 1 : 0));
        for (int v : {34, 40, 48, 58, 70, 82, 90, 86, 74, 60, 48, 40, 35, 32, 30})
            readings.push_back(v);
        for (int i = 0; i < 25; ++i)
            readings.push_back(30 + (i % 4 == 0 ? 1 : 0));
        for (int v : {120, 210, 250, 255, 220, 90, 40, 31})
            readings.push_back(v);
        for (int i = 0; i < 12; ++i)
            readings.push_back(30);
        for (int reading : readings) {
            running.Sim([reading](sim::SimBus& bus) {
                bus.GetVehicle().manualTach = static_cast<uint8_t>(reading);
            });
            view->Poll();
        }
        running.Sim([](sim::SimBus& bus) { bus.GetVehicle().ignition = true; });
        view->Poll();
        CChildFrame* frame = running.shell.Frame().SlotFrame(CMainFrame::SLOT_USER);
        QVERIFY(frame != nullptr);
        QVERIFY(SaveWindowPicture(&running.shell.Frame(), "monitor-kestav.png"));
    }
};

ORVEL_GUI_TEST_MAIN(KestavViewTest)
#include "KestavViewTest.moc"
