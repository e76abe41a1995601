/*
 * Connects the form's controls to CStarterIoLogic, which is given a sink on that form. The
 * constructor hands the sink and the two-state buttons their pictures, then routes button clicks
 * to Press and timer ticks to Tick. Ticking lasts from show to hide, and each start goes through
 * Open first, so ticks run on freshly opened logic.
 */
#include "StarterIoDialog.h"

#include <QAbstractButton>
#include <QLabel>

#include "Controls.h"
#include "OrvelUserView.h"

namespace orvel {

CStarterIoDialog::CStarterIoDialog(const CIgnaraStarterLogic& screen, QWidget* parent)
    : CFormDialog(CStarterIoLogic::kTemplateId, parent), m_sink(Form()), m_logic(m_sink, screen) {
    // The dialog's own copies of the pictures that the screens share.
    m_on = LoadBitmap(COrvelUserView::kOnBitmap);
    m_off = LoadBitmap(COrvelUserView::kOffBitmap);
    m_sink.SetPictures(m_on, m_off);
    if (Form() == nullptr)
        return;
    for (const ButtonPairing& pairing : CStarterIoLogic::TwoStateButtons()) {
        // A pairing whose picture is 0 has no separate label, so Setup gets null for it.
        auto* button = Control<CTwoStateButton>(pairing.button);
        QLabel* picture = pairing.picture != 0 ? Control<QLabel>(pairing.picture) : nullptr;
        if (button != nullptr)
            button->Setup(m_on, m_off, picture);
    }
    for (int id : CStarterIoLogic::Buttons()) {
        if (auto* button = Control<QAbstractButton>(id))
            connect(button, &QAbstractButton::clicked, this, [this, id] { m_logic.Press(id); });
    }
    // The lost-link lamp keeps its place while hidden, so nothing moves when it shows.
    if (QWidget* lamp = Control<QWidget>(CStarterIoLogic::kLinkLamp)) {
        QSizePolicy policy = lamp->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        lamp->setSizePolicy(policy);
    }
    m_timer.setInterval(CStarterIoLogic::kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_logic.Tick(); });
}

void CStarterIoDialog::showEvent(QShowEvent* event) {
    CFormDialog::showEvent(event);
    // A further show event while the timer runs must not reopen the logic. A hide stops the timer,
    // so the next show does reopen it.
    if (!m_timer.isActive()) {
        m_logic.Open();
        m_timer.start();
    }
}

void CStarterIoDialog::hideEvent(QHideEvent* event) {
    m_timer.stop();
    CFormDialog::hideEvent(event);
}

}  // namespace orvel
