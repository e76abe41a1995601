/*
 * Combines a settings form with a live status display on one screen. The base class and its core
 * handle the settings, while KestavInputs polls the unit and sends the output commands through the
 * same link, wrapped in a small adapter. The initial update connects the buttons, disables the
 * settings if the core has none, prepares the chart and starts the timer. Each tick then polls
 * once and adds a tachometer point to the chart.
 */
#include "KestavView.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

#include "EEPROMClass.h"
#include "OutputButtons.h"
#include "StripChart.h"
#include "UnitLink.h"

namespace orvel {

namespace {

constexpr double kTachometerLowest = 0.0;
constexpr double kTachometerHighest = 256.0;
// The band agrees with the chart's caption of 3-60 pulses/sec, so the two must be changed
// together.
constexpr double kBandLow = 3.0;
constexpr double kBandHigh = 60.0;

// The form holds the chart, so the loader must know it before the form loads.
CProgrammingFormView::CoreFactory KestavCore() {
    // KestavCore() is evaluated as an argument of the base constructor, so the chart is registered
    // before any code of that constructor runs.
    RegisterStripChart();
    return [](const ProgrammingContext& context) {
        return std::make_unique<CKestavSettingsCore>(context);
    };
}

// The live half speaks through the same link as the settings half.
class UnitLinkSender final : public CommandSender {
public:
    // Keeps only a reference, so the link must outlive this adapter.
    explicit UnitLinkSender(UnitLink& link) : m_link(link) {}
    uint32_t SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t timeoutMs) override {
        return m_link.SendCommand(request, reply, timeoutMs);
    }

private:
    UnitLink& m_link;
};

}  // namespace

CKestavView::CKestavView(const ScreenContext& context)
    : CProgrammingFormView(context, CKestavSettingsCore::kFormId, KestavCore()) {
    Construct();
}

CKestavView::CKestavView(const ScreenContext& context, const ProgrammingContext& programming)
    : CProgrammingFormView(context, CKestavSettingsCore::kFormId, KestavCore(), programming) {
    Construct();
}

CKestavView::~CKestavView() {
    m_timer.stop();
}

// Shared by both constructors. The inputs object is handed the sink and the sender, so it is made
// last; it is also declared after them in the class and is therefore destroyed first.
void CKestavView::Construct() {
    if (UnitLink* link = Core().Context().link) {
        m_pSender = std::make_unique<UnitLinkSender>(*link);
    } else {
        m_pSender = std::make_unique<NoLinkSender>();
    }
    m_pSink = std::make_unique<QtFormSink>(Form());
    m_pInputs = std::make_unique<KestavInputs>(*m_pSink, *m_pSender);
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &CKestavView::Poll);
}

void CKestavView::OnInitialUpdate() {
    CProgrammingFormView::OnInitialUpdate();
    // Without its form (the loader has told the user why) the screen has nothing to show.
    if (Form() == nullptr)
        return;
    m_pSink->SetPictures(OnBitmap(), OffBitmap());
    SetupOutputButtons(*this, KestavInputs::Pairings(), KestavInputs::Buttons(), [this](int id) {
        // The memory object is looked up at each click, not captured, so the tones come from the
        // object the context holds at that moment. Without one, a value-initialised SirenTones is
        // passed.
        CBaseEEPROMClass* memory = Core().Context().eeprom;
        m_pInputs->Press(id, memory ? memory->GetSirenTones() : SirenTones{});
    });
    if (auto* close = Control<QAbstractButton>(kCloseButton))
        connect(close, &QAbstractButton::clicked, this, [this] { OnCloseButton(); });
    if (!HasOwnerDialog(ScreenRequest::SirenTones)) {
        if (auto* tones = Control<QAbstractButton>(kSirenTonesButton))
            tones->setToolTip(kSirenTonesUnavailable);
    }
    if (!Settings().HasSettings())
        DisableSettings();
    m_pInputs->Initialize();
    SetUpChart();
    m_timer.start();
}

void CKestavView::SetUpChart() {
    // The pointer stays null if the form has no such control, and Poll then skips plotting.
    m_pChart = Control<CStripChart>(kChart);
    if (m_pChart == nullptr)
        return;
    m_pChart->SetRange(kTachometerLowest, kTachometerHighest, 0);
    m_pChart->SetBand(kBandLow, kBandHigh);
    m_pChart->SetYUnits(QStringLiteral("Pulses/Sec"));
    m_pChart->SetXUnits(QStringLiteral("Tach should be 3-60 pulses/sec"));
    m_pChart->SetBackgroundColor(QColor(0, 0, 64));
    m_pChart->SetGridColor(QColor(192, 192, 255));
    m_pChart->SetPlotColor(QColor(255, 255, 255));
}

void CKestavView::DisableSettings() {
    // Disabling a group box also disables the controls inside it. The two program buttons are
    // switched off through the core's model instead, followed by a Refresh.
    if (auto* group = Form()->findChild<QGroupBox*>(QStringLiteral("settingsGroup")))
        group->setEnabled(false);
    if (auto* note = Form()->findChild<QLabel*>(QStringLiteral("settingsNote")))
        note->setVisible(true);
    EnableAll(Core().Model(), {kProgramButton, kProgramAndCloseButton}, false);
    Refresh();
}

void CKestavView::Poll() {
    // A poll without a status adds no point, and the timer keeps running, so plotting resumes with
    // the next status. At 250 ms per tick the chart gains at most about four points a second.
    const std::optional<KestavStatus> status = m_pInputs->Poll();
    if (status && m_pChart != nullptr)
        m_pChart->AppendPoint(status->tachometer);
}

}  // namespace orvel
