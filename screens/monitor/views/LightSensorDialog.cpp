/*
 * Binds the light-sensor form to a logic object that holds the mode, the duration, the chosen
 * threshold and the slider positions. User actions change the logic, and Show writes its whole
 * state back to the controls, with a flag that keeps these writes from being taken for user input.
 * The constructor sets the ready flag only if it finds every control, and the other entry points
 * depend on that flag. Saving and leaving both pass through a confirmation question.
 */
#include "LightSensorDialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "OrvelUserView.h"

namespace orvel {

namespace {

constexpr int kModeButtons[] = {1040, 1041, 1042};
constexpr int kThresholdButtons[] = {1043, 1044, 1045};
constexpr int kDurationEdit = 1038;

}  // namespace

CLightSensorDialog::CLightSensorDialog(CBaseEEPROMClass* eeprom, UnitLink* link, bool offline,
                                       MessageBoxSeam& boxes, QWidget* parent)
    : CFormDialog(kTemplateId, parent), m_logic(eeprom, link, offline), m_boxes(boxes), m_pMemory(eeprom) {
    // An early return here or below leaves m_bReady false and the buttons unconnected. The
    // handlers and Show can then rely on non-null control pointers.
    if (Form() == nullptr)
        return;
    bool complete = true;
    for (size_t i = 0; i < 3; ++i) {
        const CLightSensorLogic::Threshold& row = CLightSensorLogic::kThresholds[i];
        m_modes[i] = Control<QAbstractButton>(kModeButtons[i]);
        m_thresholds[i] = Control<QAbstractButton>(kThresholdButtons[i]);
        m_sliders[i] = Control<QSlider>(row.slider);
        m_values[i] = Control<QLabel>(row.label);
        complete = complete && m_modes[i] && m_thresholds[i] && m_sliders[i] && m_values[i];
    }
    m_pDuration = Control<QSpinBox>(kDurationEdit);
    auto* ok = Control<QPushButton>(kOkButton);
    auto* cancel = Control<QPushButton>(kCancelButton);
    if (!complete || !m_pDuration || !ok || !cancel)
        return;

    // The range is set before the signal is connected, because setRange may clamp the value and
    // emit valueChanged, which would overwrite the duration in the logic. The sliders follow the
    // same order.
    m_pDuration->setRange(CLightSensorLogic::kDurationLow, CLightSensorLogic::kDurationHigh);
    connect(m_pDuration, &QSpinBox::valueChanged, this, [this](int seconds) {
        if (!m_bShowing)
            m_logic.m_nDuration = seconds;
    });
    for (size_t i = 0; i < 3; ++i) {
        const CLightSensorLogic::Threshold& row = CLightSensorLogic::kThresholds[i];
        // One step per page as well, so that every step moves the value by one.
        m_sliders[i]->setRange(row.low, row.high);
        m_sliders[i]->setSingleStep(1);
        m_sliders[i]->setPageStep(1);
        const int threshold = static_cast<int>(i);
        connect(m_sliders[i], &QSlider::valueChanged, this, [this, threshold](int position) {
            if (m_bShowing)
                return;
            m_logic.MoveSlider(threshold, position);
            // Redraws everything, so that the label follows the slider along with whatever else
            // the move changed in the logic.
            Show();
        });
        connect(m_modes[i], &QAbstractButton::clicked, this,
                [this, threshold] { m_logic.m_nMode = threshold; });
        connect(m_thresholds[i], &QAbstractButton::clicked, this, [this, threshold] {
            // Mode and duration are taken from the controls first, because Show then rewrites
            // every control from the logic and would discard a value not yet stored there.
            ReadControls();
            m_logic.ChangeThreshold(threshold);
            Show();
        });
    }
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CLightSensorDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CLightSensorDialog::reject);
    m_bReady = true;
}

int CLightSensorDialog::exec() {
    if (m_bReady) {
        // A failed Open is reported, but the dialog still runs and shows the values the logic
        // holds.
        if (!m_logic.Open())
            COrvelUserView::ShowNotProgrammed(m_boxes, m_pMemory);
        Show();
        const int focus = m_logic.m_nFocusSlider;
        // A negative index means that no slider is to receive the focus.
        if (focus >= 0)
            m_sliders[static_cast<size_t>(focus)]->setFocus();
    }
    return CFormDialog::exec();
}

void CLightSensorDialog::accept() {
    if (!m_bReady) {
        // An incomplete form has nothing to save, so it closes as cancelled without a question.
        // done() is called directly because accept and reject are the overrides that ask.
        done(kIdCancel);
        return;
    }
    if (m_boxes.Show(CLightSensorLogic::kSaveQuestion, std::string(), MbButtons::YesNo,
                     MbIcon::Question) != MbAnswer::Yes)
        return;
    ReadControls();
    if (!m_logic.Save()) {
        // The unit did not take everything: the dialog stays open with the user's values.
        COrvelUserView::ShowNotProgrammed(m_boxes, m_pMemory);
        return;
    }
    done(kIdOk);
}

void CLightSensorDialog::reject() {
    if (m_bReady && m_boxes.Show(CLightSensorLogic::kExitQuestion, std::string(),
                                 MbButtons::YesNo, MbIcon::Question) != MbAnswer::Yes)
        return;
    done(kIdCancel);
}

// Thresholds and sliders are not read here, since their own handlers pass each change to the
// logic. If no mode button is checked, the mode in the logic stays as it was.
void CLightSensorDialog::ReadControls() {
    for (size_t i = 0; i < m_modes.size(); ++i) {
        if (m_modes[i]->isChecked())
            m_logic.m_nMode = static_cast<int>(i);
    }
    m_logic.m_nDuration = m_pDuration->value();
}

void CLightSensorDialog::Show() {
    // setValue emits valueChanged when the value differs. Without the flag, the slider handler
    // would call Show again with the controls only half updated.
    m_bShowing = true;
    auto check = [](const std::array<QAbstractButton*, 3>& buttons, int chosen) {
        QButtonGroup* group = buttons[0]->group();
        const bool exclusive = group && group->exclusive();
        // An exclusive group does not let its checked button be unchecked directly, so exclusivity
        // is lifted during the update and then restored. With chosen 1 the buttons become off, on,
        // off; a value outside 0 to 2 clears all three.
        if (group)
            group->setExclusive(false);
        for (size_t i = 0; i < buttons.size(); ++i)
            buttons[i]->setChecked(static_cast<int>(i) == chosen);
        if (group)
            group->setExclusive(exclusive);
    };
    check(m_modes, m_logic.m_nMode);
    check(m_thresholds, m_logic.m_nThreshold);
    m_pDuration->setValue(m_logic.m_nDuration);
    for (size_t i = 0; i < 3; ++i) {
        m_sliders[i]->setValue(m_logic.m_positions[i]);
        m_sliders[i]->setEnabled(m_logic.m_sliderEnabled[i]);
        m_values[i]->setText(QString::number(m_logic.m_values[i]));
    }
    m_bShowing = false;
}

}  // namespace orvel
