/*
 * Connects the diagnostics form to a CDiagnosticSequence, which holds the test logic and writes to
 * the form through Sink. Button clicks and timer ticks both pass through Run, which performs one
 * action of the sequence and then brings the Qt timer in line with it. The constructor picks the
 * sender and clock, and OnInitialUpdate connects the buttons before the sequence opens its files.
 */
#include "DiagnosticOrvelView.h"

#include <QAbstractButton>

#include "Controls.h"
#include "EEPROMDoc.h"
#include "OrvelApp.h"
#include "ScreenRegistry.h"
#include "SerialDataDoc.h"
#include "TestOrderDialog.h"

namespace orvel {

namespace {

const QColor kLabelBackground(255, 255, 255);
constexpr int kLabels[] = {CDiagnosticSequence::kNameLabel, CDiagnosticSequence::kTextLabel1,
                           CDiagnosticSequence::kTextLabel2};

}  // namespace

void CDiagnosticOrvelView::Sink::Repaint() {
    if (m_form)
        m_form->repaint();
}

CDiagnosticOrvelView::CDiagnosticOrvelView(const ScreenContext& context, QWidget* parent)
    : COrvelUserView(context, kFormId, parent) {
    if (context.app) {
        m_strDataFile = context.app->TestDataFile();
        m_folders = context.app->Folders();
    } else {
        m_strDataFile = COrvelApp::kTestInputsFolder + std::string("/") + COrvelApp::kTestDataName;
    }
    m_sink = std::make_unique<Sink>(Form());
    if (context.linkDoc) {
        m_sender = std::make_unique<LinkDocSender>(*context.linkDoc);
    } else {
        m_sender = std::make_unique<NoLinkSender>();
    }
    Clock& clock = context.linkDoc ? context.linkDoc->GetClock() : SystemClockInstance();
    // The sequence keeps references to the sink and the sender. Both are declared before it in the
    // class, so they are destroyed after it; keep that order.
    m_sequence = std::make_unique<CDiagnosticSequence>(*m_sink, *m_sender, clock, Boxes());
    m_timer.setInterval(static_cast<int>(CDiagnosticSequence::kTickMs));
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
}

CDiagnosticOrvelView::~CDiagnosticOrvelView() {
    // A tick uses m_sequence, so ticking ends before the members are destroyed.
    m_timer.stop();
}

void CDiagnosticOrvelView::OnInitialUpdate() {
    COrvelUserView::OnInitialUpdate();
    m_bSaved = true;
    for (int id : kLabels) {
        if (auto* label = Control<CLampLabel>(id))
            label->SetBkColor(kLabelBackground);
    }
    if (EEPROMDoc() && EEPROMDoc()->m_pEEPROM)
        m_sequence->SetSirenTones(EEPROMDoc()->m_pEEPROM->GetSirenTones());

    struct Binding {
        int id;
        void (CDiagnosticSequence::*action)();
    };
    const Binding bindings[] = {
        {CDiagnosticSequence::kPassButton, &CDiagnosticSequence::PressPass},
        {CDiagnosticSequence::kFailButton, &CDiagnosticSequence::PressFail},
        {CDiagnosticSequence::kNextButton, &CDiagnosticSequence::PressNext},
        {CDiagnosticSequence::kOutputButton, &CDiagnosticSequence::PressOutput},
        {CDiagnosticSequence::kPreviousButton, &CDiagnosticSequence::PressPrevious},
        {CDiagnosticSequence::kStartButton, &CDiagnosticSequence::PressStartStop},
    };
    for (const Binding& binding : bindings) {
        if (auto* button = Control<QAbstractButton>(binding.id)) {
            // The action is copied into the lambda because the bindings array is gone once this
            // method returns.
            connect(button, &QAbstractButton::clicked, this,
                    [this, action = binding.action] { Run(action); });
        }
    }
    if (auto* order = Control<QAbstractButton>(CDiagnosticSequence::kOrderButton))
        connect(order, &QAbstractButton::clicked, this, [this] { ShowOrderDialog(); });

    m_sequence->Open(m_strDataFile, m_folders, COrvelApp::TestOrderName());
}

void CDiagnosticOrvelView::Run(void (CDiagnosticSequence::*action)()) {
    (m_sequence.get()->*action)();
    // Any action can start or end a run, even a tick that moves past the last test, so the timer
    // is checked after each one.
    SyncTimer();
}

void CDiagnosticOrvelView::Tick() {
    Run(&CDiagnosticSequence::Tick);
}

void CDiagnosticOrvelView::SyncTimer() {
    // Starting an active QTimer would begin its interval anew, so a button press during a run must
    // not call start again.
    if (m_sequence->TimerRunning() && !m_timer.isActive()) {
        m_timer.start();
    } else if (!m_sequence->TimerRunning() && m_timer.isActive()) {
        m_timer.stop();
    }
}

void CDiagnosticOrvelView::ShowOrderDialog() {
    // PressStartStop disables the order button during a run, so the chain is not reordered under a
    // running test.
    CTestOrderDialog dialog(m_sequence->Tests(), this);
    if (dialog.exec() != CFormDialog::kIdOk)
        return;
    // The result can be ignored here: ApplyOrder shows its own message when saving fails.
    m_sequence->ApplyOrder(dialog.Order());
}

void RegisterDiagnosticsScreen(ScreenRegistry& registry) {
    registry.Register(FixedScreen::Diagnostics, [](const ScreenContext& context, QWidget*) {
        return new CDiagnosticOrvelView(context);
    });
}

}  // namespace orvel
