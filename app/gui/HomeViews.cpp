/*
 * Builds the home screen from a form and draws a ring of captured frames as a scrolling text
 * trace. CMainView passes its buttons' numbers to the command callback. In CSerialDataView,
 * ShowFrame fills m_frames and m_lines at the same index and moves m_nLatest; painting reads the
 * text lines, while saving collects the frames through ShownFrames.
 */
#include "HomeViews.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "FormLoader.h"
#include "MessageBox.h"

namespace orvel {

CMainView::CMainView(std::function<void(int)> command, QWidget* parent) : QWidget(parent) {
    setWindowTitle("Home");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pForm = FormLoader::LoadForm(kForm, this);
    // The loader has already told the user; the view stays empty and Form() returns nullptr.
    if (m_pForm == nullptr)
        return;
    layout->addWidget(m_pForm);
    if (auto* picture = FindControl<QLabel>(m_pForm, kPicture)) {
        picture->setPixmap(LoadBitmap(kPictureBitmap));
    }
    // Each number is both the control's and the command's.
    for (int id : {32780, 32834}) {
        if (auto* button = FindControl<QAbstractButton>(m_pForm, id)) {
            connect(button, &QAbstractButton::clicked, this, [command, id] { command(id); });
        }
    }
}

CSerialDataView::CSerialDataView(QWidget* parent) : QAbstractScrollArea(parent) {
    setWindowTitle("Link");
    // There is one text line more than there are frames; ShowFrame does not fill it and painting
    // leaves it out.
    for (int i = 0; i < kLines; ++i)
        m_lines.append(QString());
    m_frames.resize(kUsedLines);
}

void CSerialDataView::ShowFrame(const CaptureFrame& frame) {
    int line = m_nLatest;
    if (m_frames[line].has_value()) {
        line = (line + 1) % kUsedLines;
        if (line == 0)
            ++m_nCycle;
    }
    m_frames[line] = frame;
    m_lines[line] = QString::fromStdString(FormatCaptureLine(frame));
    m_nLatest = line;
    viewport()->update();
}

std::vector<CaptureFrame> CSerialDataView::ShownFrames() const {
    std::vector<CaptureFrame> frames;
    // The line after the latest holds the oldest frame once the lines have all been used.
    for (int i = 1; i <= kUsedLines; ++i) {
        if (const auto& frame = m_frames[(m_nLatest + i) % kUsedLines])
            frames.push_back(*frame);
    }
    return frames;
}

void CSerialDataView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    connect(menu.addAction("Save Trace &As..."), &QAction::triggered, this,
            &CSerialDataView::OnSaveTrace);
    menu.exec(event->globalPos());
}

void CSerialDataView::OnSaveTrace() {
    QFileDialog dialog(this, kSaveCaption, QString(), kSaveFilter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Only a missing suffix is filled in: "trace" becomes "trace.cap", while "trace.1" stays.
    QString path = dialog.selectedFiles().first();
    // A name typed without a suffix gets the capture files' one.
    if (QFileInfo(path).suffix().isEmpty())
        path += ".cap";
    SaveTrace(path);
}

bool CSerialDataView::SaveTrace(const QString& path) {
    std::string reason;
    if (WriteCaptureFile(path.toStdString(), ShownFrames(), reason))
        return true;
    Messages().Show(std::string(kNotSaved) + "\n" + reason, MbIcon::Exclamation);
    return false;
}

void CSerialDataView::resizeEvent(QResizeEvent* event) {
    // The height is 100 lines of 20. A viewport 600 high gives a vertical range of 0 to 1400.
    QAbstractScrollArea::resizeEvent(event);
    // The drawing is 100 x 2000 units.
    verticalScrollBar()->setRange(0, qMax(0, 2000 - viewport()->height()));
    horizontalScrollBar()->setRange(0, qMax(0, 100 - viewport()->width()));
}

void CSerialDataView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    // drawText places the baseline, so adding the ascent puts the top of line i at 20 * i.
    const int ascent = painter.fontMetrics().ascent();
    for (int i = 0; i < kLines - 1; ++i) {
        if (!m_lines[i].isEmpty())
            painter.drawText(1, 20 * i + ascent, m_lines[i]);
    }
    const QString latest = "<----LATEST";
    painter.drawText(400, 20 * m_nLatest + ascent, latest);
    // The counter goes at 450, or after the marker when both are on the first line and the
    // marker reaches past 450 in this font.
    int cycleX = 450;
    // A marker 60 wide ends at 460, which moves the counter to 468.
    if (m_nLatest == 0)
        cycleX = qMax(cycleX, 400 + painter.fontMetrics().horizontalAdvance(latest) + 8);
    painter.drawText(cycleX, ascent, QString("cycle: %1").arg(m_nCycle));
}

}  // namespace orvel
