#pragma once
// The inputs and outputs screens, one per group of control-unit families: CInputsView (Varro,
// form 384), COstraInputsView (Ostra, Pellin and Brennet, form 379) and CTesselInputsView
// (Tessel, form 391). Each polls the unit's status four times a second and shows it through
// its display-free logic; the buttons send the output commands, whose effect shows at the
// next poll.

#include <QTimer>
#include <array>
#include <memory>
#include <vector>

#include "CommandSender.h"
#include "OrvelUserView.h"
#include "OstraInputs.h"
#include "QtFormSink.h"
#include "TesselInputs.h"
#include "VarroInputs.h"

namespace orvel {

class CInputsViewBase : public COrvelUserView {
    Q_OBJECT
public:
    static constexpr int kTimerMs = 250;

    CInputsViewBase(const ScreenContext& context, int formId, QWidget* parent);
    ~CInputsViewBase() override;

    void OnInitialUpdate() override;
    // One tick of the poll timer.
    virtual void Poll() = 0;
    bool TimerActive() const { return m_timer.isActive(); }

    using Pairing = ButtonPairing;

protected:
    virtual std::vector<Pairing> Pairings() const = 0;
    virtual std::vector<int> Buttons() const = 0;
    // Hides what the system lacks and shows every item once in its inactive state.
    virtual void InitializeLogic() = 0;
    virtual void Press(int buttonId) = 0;

    FormSink& Sink() { return *m_sink; }
    CommandSender& Sender() { return *m_sender; }
    bool Offline() const;
    int EcuType() const;
    std::array<uint8_t, 6> SirenTones() const;

    QTimer m_timer;

private:
    std::unique_ptr<QtFormSink> m_sink;
    std::unique_ptr<CommandSender> m_sender;
};

class CInputsView final : public CInputsViewBase {
    Q_OBJECT
public:
    static constexpr int kFormId = 384;
    explicit CInputsView(const ScreenContext& context, QWidget* parent = nullptr);
    void Poll() override { m_logic.Poll(); }
    const VarroInputs& Logic() const { return m_logic; }

protected:
    std::vector<Pairing> Pairings() const override;
    std::vector<int> Buttons() const override { return VarroInputs::Buttons(); }
    void InitializeLogic() override;
    void Press(int buttonId) override { m_logic.Press(buttonId, Offline(), SirenTones()); }

private:
    VarroInputs m_logic;
};

class COstraInputsView final : public CInputsViewBase {
    Q_OBJECT
public:
    static constexpr int kFormId = 379;
    explicit COstraInputsView(const ScreenContext& context, QWidget* parent = nullptr);
    void Poll() override { m_logic.Poll(); }
    const OstraInputs& Logic() const { return m_logic; }

protected:
    std::vector<Pairing> Pairings() const override;
    std::vector<int> Buttons() const override { return OstraInputs::Buttons(); }
    void InitializeLogic() override;
    void Press(int buttonId) override { m_logic.Press(buttonId, SirenTones()); }

private:
    OstraInputs m_logic;
};

class CTesselInputsView final : public CInputsViewBase {
    Q_OBJECT
public:
    static constexpr int kFormId = 391;
    explicit CTesselInputsView(const ScreenContext& context, QWidget* parent = nullptr);
    // A poll the unit does not answer stops the timer and raises "Communication LOST"; the
    // timer starts again when the user chooses to retry.
    void Poll() override;

protected:
    std::vector<Pairing> Pairings() const override;
    std::vector<int> Buttons() const override { return TesselInputs::Buttons(); }
    void InitializeLogic() override { m_logic.Initialize(EcuType()); }
    void Press(int buttonId) override { m_logic.Press(buttonId, SirenTones()); }

private:
    TesselInputs m_logic;
};

}  // namespace orvel
