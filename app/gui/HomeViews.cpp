#include "HomeViews.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "FormLoader.h"

namespace orvel {

CMainView::CMainView(std::function<void(int)> command, QWidget* parent) : QWidget(parent) {
    setWindowTitle("Home");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pForm = FormLoader::LoadForm(kForm, this);
    if (m_pForm == nullptr)
        return;
    layout->addWidget(m_pForm);
    if (auto* picture = FindControl<QLabel>(m_pForm, kPicture)) {
        picture->setPixmap(LoadBitmap(kPictureBitmap));
    }
    for (int id : {32780, 32834}) {
        if (auto* button = FindControl<QAbstractButton>(m_pForm, id)) {
            connect(button, &QAbstractButton::clicked, this, [command, id] { command(id); });
        }
    }
}

CSerialDataView::CSerialDataView(QWidget* parent) : QAbstractScrollArea(parent) {
    setWindowTitle("Link");
    for (int i = 0; i < kLines; ++i)
        m_lines.append(QString());
}

void CSerialDataView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The drawing is 100 x 2000 units.
    verticalScrollBar()->setRange(0, qMax(0, 2000 - viewport()->height()));
    horizontalScrollBar()->setRange(0, qMax(0, 100 - viewport()->width()));
}

void CSerialDataView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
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
    if (m_nLatest == 0)
        cycleX = qMax(cycleX, 400 + painter.fontMetrics().horizontalAdvance(latest) + 8);
    painter.drawText(cycleX, ascent, QString("cycle: %1").arg(m_nCycle));
}

}  // namespace orvel
