/*
 * Fills the screen registry with factories that each create a new screen when called; no screen is
 * built during registration. The monitor and the alarm history are filed under fixed-screen keys,
 * the other screens under view-class keys.
 */
#include "MonitorScreens.h"

#include "AlarmHistoryDialog.h"
#include "InputsViews.h"
#include "KestavView.h"
#include "MonitorView.h"
#include "ScreenRegistry.h"
#include "StripChart.h"

void RegisterMonitorScreens(orvel::ScreenRegistry& registry) {
    using namespace orvel;
    registry.Register(FixedScreen::Monitor, [](const ScreenContext& context, QWidget* parent) {
        // The factory returns a plain pointer and keeps no copy, so the new object's lifetime lies
        // with the caller or its Qt parent.
        return new CMonitorView(context, parent);
    });
    registry.Register(ViewClass::CInputsView, [](const ScreenContext& context, QWidget* parent) {
        return new CInputsView(context, parent);
    });
    registry.Register(ViewClass::COstraInputsView,
                      [](const ScreenContext& context, QWidget* parent) {
                          return new COstraInputsView(context, parent);
                      });
    registry.Register(ViewClass::CTesselInputsView,
                      [](const ScreenContext& context, QWidget* parent) {
                          return new CTesselInputsView(context, parent);
                      });
    RegisterStripChart();
    // The parent is left unnamed because the CKestavView constructors take none; the view is
    // created from the context alone.
    registry.Register(ViewClass::CKestavView, [](const ScreenContext& context, QWidget*) {
        return new CKestavView(context);
    });
    registry.Register(FixedScreen::AlarmHistory, [](const ScreenContext& context, QWidget* parent) {
        return new CAlarmHistoryDlg(context, parent);
    });
}
