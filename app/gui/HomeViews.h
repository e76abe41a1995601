#pragma once
// The two plain views of the shell: CMainView, the home screen (form 4001 with the program's
// picture and the controls that reach the installer programming and diagnostics screens), and
// CSerialDataView, the link document's trace view.

#include <QAbstractScrollArea>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "CaptureFile.h"

namespace orvel {

class CMainView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kForm = 4001;
    static constexpr int kPicture = 2078;
    static constexpr int kPictureBitmap = 149;

    // command: runs a main-frame command by id (the home form's buttons issue 32780, 32834).
    explicit CMainView(std::function<void(int)> command, QWidget* parent = nullptr);
    QWidget* Form() const { return m_pForm; }

private:
    QWidget* m_pForm = nullptr;
};

// Draws its text lines at (1, 20 i), "<----LATEST" at the latest line and the cycle counter;
// the program puts no frames on it, so it shows the marker on the first line and "cycle: 0".
// Its context menu saves the frames it shows as a capture file ("Save Trace As...").
class CSerialDataView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kLines = 101;
    static constexpr int kUsedLines = kLines - 1;
    static constexpr const char* kSaveCaption = "Save Trace As";
    static constexpr const char* kSaveFilter = "Capture Files (*.cap);;All Files (*)";
    static constexpr const char* kNotSaved = "The trace was not saved.";

    explicit CSerialDataView(QWidget* parent = nullptr);

    // Shows a frame on the line after the latest one (the first line at first) and makes it the
    // latest; after the last line it starts again at the first and counts a cycle.
    void ShowFrame(const CaptureFrame& frame);
    // The frames on its lines, the oldest first.
    std::vector<CaptureFrame> ShownFrames() const;
    int Latest() const { return m_nLatest; }
    int Cycle() const { return m_nCycle; }

    // Asks for a file name and saves the trace there.
    void OnSaveTrace();
    // Writes the shown frames to path in one step; a failure is shown ("The trace was not
    // saved." and the reason) and answers false.
    bool SaveTrace(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QStringList m_lines;
    std::vector<std::optional<CaptureFrame>> m_frames;
    int m_nLatest = 0;
    int m_nCycle = 0;
};

}  // namespace orvel
