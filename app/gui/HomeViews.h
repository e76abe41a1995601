#pragma once
// The two plain views of the shell: CMainView, the home screen (form 4001 with the program's
// picture and the controls that reach the installer programming and diagnostics screens), and
// CSerialDataView, the link document's trace view.

#include <QAbstractScrollArea>
#include <QStringList>
#include <QWidget>
#include <functional>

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
// nothing fills the lines, so it shows the marker on the first line and "cycle: 0".
class CSerialDataView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kLines = 101;
    explicit CSerialDataView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QStringList m_lines;
    int m_nLatest = 0;
    int m_nCycle = 0;
};

}  // namespace orvel
