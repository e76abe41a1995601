#pragma once
// CDiagnosticOrvelView: the diagnostics screen (form 395). It binds the three labels and the
// seven buttons to CDiagnosticSequence and runs its 300 ms tick (timer 100) while the sequence
// runs. The test order button shows CTestOrderDialog. The screen programs nothing.
//
// The test data file and the order file are found through the application: the data file's
// path is a setting, the order file lives in "Test Inputs" of the data folder.

#include <QTimer>
#include <memory>
#include <string>

#include "CommandSender.h"
#include "DiagnosticSequence.h"
#include "OrvelUserView.h"
#include "QtFormSink.h"
#include "ScreenRegistry.h"

namespace orvel {

class CDiagnosticOrvelView : public COrvelUserView {
    Q_OBJECT
public:
    static constexpr int kFormId = 395;
    static constexpr int kTimerId = 100;

    explicit CDiagnosticOrvelView(const ScreenContext& context, QWidget* parent = nullptr);
    ~CDiagnosticOrvelView() override;

    void OnInitialUpdate() override;

    // One tick of timer 100.
    void Tick();
    bool TimerActive() const { return m_timer.isActive(); }
    CDiagnosticSequence& Sequence() { return *m_sequence; }
    const std::string& DataFile() const { return m_strDataFile; }
    const DataFolders& Folders() const { return m_folders; }

private:
    // Writes through to the form and paints it at once when asked to (before the screen
    // blocks on a verdict).
    class Sink final : public FormSink {
    public:
        explicit Sink(QWidget* form) : m_form(form), m_controls(form) {}
        void SetText(int id, const std::string& text) override { m_controls.SetText(id, text); }
        void SetLamp(int id, bool on) override { m_controls.SetLamp(id, on); }
        void SetButtonPicture(int id, bool on) override { m_controls.SetButtonPicture(id, on); }
        void SetPicture(int id, bool on) override { m_controls.SetPicture(id, on); }
        void Enable(int id, bool enabled) override { m_controls.Enable(id, enabled); }
        void Show(int id, bool visible) override { m_controls.Show(id, visible); }
        void Repaint() override;

    private:
        QWidget* m_form;
        QtFormSink m_controls;
    };

    void Run(void (CDiagnosticSequence::*action)());
    void SyncTimer();
    void ShowOrderDialog();

    std::string m_strDataFile;
    DataFolders m_folders;  // where the order file is read and saved
    std::unique_ptr<Sink> m_sink;
    std::unique_ptr<CommandSender> m_sender;
    std::unique_ptr<CDiagnosticSequence> m_sequence;
    QTimer m_timer;
};

// Registers the diagnostics screen (FixedScreen::Diagnostics).
void RegisterDiagnosticsScreen(ScreenRegistry& registry);

}  // namespace orvel
