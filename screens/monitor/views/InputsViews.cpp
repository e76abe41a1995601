/*
 * Runs the input and output screens on a common base that owns the form sink, the command sender
 * and the poll timer. Each derived view adds a logic object that works through the base's sink and
 * sender. The initial update connects the buttons, initialises the logic and then starts the
 * timer; from there, ticks go to Poll and clicks go to Press. Settings that shape a screen are
 * taken from the unit's memory image if there is one, with fallbacks if not.
 */
#include "InputsViews.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>

#include "Controls.h"
#include "EEPROMDoc.h"
#include "OrvelApp.h"
#include "OutputButtons.h"
#include "SerialDataDoc.h"

namespace orvel {

CInputsViewBase::CInputsViewBase(const ScreenContext& context, int formId, QWidget* parent)
    : COrvelUserView(context, formId, parent) {
    // The screen holds no changes of its own, so closing it asks nothing.
    m_bSaved = true;
    // The sink and the sender must be made in this constructor: the derived classes pass Sink()
    // and Sender() to their m_logic member, which is built right after the base and would
    // otherwise dereference null pointers.
    m_sink = std::make_unique<QtFormSink>(Form());
    if (LinkDoc()) {
        m_sender = std::make_unique<LinkDocSender>(*LinkDoc());
    } else {
        m_sender = std::make_unique<NoLinkSender>();
    }
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
}

CInputsViewBase::~CInputsViewBase() {
    // The derived view and its logic are already destroyed here, so no further tick may reach
    // Poll.
    m_timer.stop();
}

// The order matters: the base update loads the bitmaps, the sink must have them before the logic
// shows its first states, and the timer starts last so that the first tick finds initialised
// logic.
void CInputsViewBase::OnInitialUpdate() {
    COrvelUserView::OnInitialUpdate();
    m_sink->SetPictures(OnBitmap(), OffBitmap());
    SetupOutputButtons(*this, Pairings(), Buttons(), [this](int id) { Press(id); });
    InitializeLogic();
    m_timer.start();
}

bool CInputsViewBase::Offline() const {
    if (LinkDoc())
        return LinkDoc()->IsOffline();
    return App() ? App()->m_bOffline : false;
}

// Asks the application first and the memory image second. With neither an application nor an image
// the type is 0.
int CInputsViewBase::EcuType() const {
    int type = 0;
    if (App() && App()->GetSystemType(type))
        return type;
    if (EEPROMDoc())
        return EEPROMDoc()->GetEcuType();
    return type;
}

std::array<uint8_t, 6> CInputsViewBase::SirenTones() const {
    if (EEPROMDoc() && EEPROMDoc()->m_pEEPROM)
        return EEPROMDoc()->m_pEEPROM->GetSirenTones();
    // Without an image the result is six zero bytes.
    return {};
}

// --- Varro ---------------------------------------------------------------------------------

CInputsView::CInputsView(const ScreenContext& context, QWidget* parent)
    : CInputsViewBase(context, kFormId, parent), m_logic(Sink(), Sender()) {}

std::vector<CInputsViewBase::Pairing> CInputsView::Pairings() const {
    return VarroInputs::Pairings();
}

void CInputsView::InitializeLogic() {
    // The model comes from the serial number in the unit's image (the application's current
    // code when there is no image).
    std::string alphaCode = App() ? App()->m_strAlphaCode : std::string();
    bool windowsDisabled = false;
    if (EEPROMDoc() && EEPROMDoc()->m_pEEPROM) {
        const CBaseEEPROMClass& memory = *EEPROMDoc()->m_pEEPROM;
        alphaCode = memory.GetAlphaCode();
        // The starter-voltage field of this family is a single bit that disables the
        // onboard window control.
        const ByteField& disable = memory.Layout().StarterVoltageThreshold;
        // An undefined field leaves the window control enabled and no word is read. For example,
        // mask 0x04 on word 0x0014 gives 0x04, which is not zero, so the windows count as
        // disabled.
        windowsDisabled = disable.defined && (memory.Word(disable.word) & disable.mask) != 0;
    }
    m_logic.Initialize(alphaCode, windowsDisabled);
}

// --- Ostra, Pellin, Brennet ----------------------------------------------------------------

COstraInputsView::COstraInputsView(const ScreenContext& context, QWidget* parent)
    : CInputsViewBase(context, kFormId, parent),
      m_logic(Sink(), Sender(), Boxes(),
              LinkDoc() ? LinkDoc()->GetClock() : SystemClockInstance()) {}

std::vector<CInputsViewBase::Pairing> COstraInputsView::Pairings() const {
    return OstraInputs::Pairings();
}

void COstraInputsView::InitializeLogic() {
    bool manual = false;
    uint16_t calibration = 0;
    if (EEPROMDoc() && EEPROMDoc()->m_pEEPROM) {
        const CBaseEEPROMClass& memory = *EEPROMDoc()->m_pEEPROM;
        manual = memory.Layout().InstOption1.defined && memory.IsSet(memory.Layout().InstOption1);
        calibration = memory.Word(1);
    }
    m_logic.Initialize(EcuType(), manual, calibration);
    // The starter's frame goes with its controls on the systems without a starter.
    if (auto* group = Form() ? Form()->findChild<QGroupBox*>("starterGroup") : nullptr) {
        // HasStarter is asked only after Initialize, which receives the ECU type.
        group->setVisible(m_logic.HasStarter());
    }
}

// --- Tessel --------------------------------------------------------------------------------

CTesselInputsView::CTesselInputsView(const ScreenContext& context, QWidget* parent)
    : CInputsViewBase(context, kFormId, parent), m_logic(Sink(), Sender()) {}

std::vector<CInputsViewBase::Pairing> CTesselInputsView::Pairings() const {
    return TesselInputs::Pairings();
}

void CTesselInputsView::Poll() {
    if (m_logic.Poll() == LINK_OK)
        return;
    // The timer stands still while the loss is reported, so no tick can poll again and raise a
    // second report on top of the first.
    m_timer.stop();
    // The view may be destroyed while the loss is handled. The QPointer then becomes null, and
    // m_timer, a member of the view, must not be touched.
    QPointer<CTesselInputsView> self(this);
    OnCommunicationLost();
    if (self)
        m_timer.start();
}

}  // namespace orvel
