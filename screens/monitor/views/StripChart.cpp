/*
 * Plots a stream of values as a scrolling line over a fixed grid, using two images of the same
 * size as the client area. The setters pass their value to the scale or a member and call
 * RedrawGrid, which rebuilds the grid and creates the plot image if it is gone. AppendPoint
 * scrolls the plot image and adds one segment without touching the grid unless the size changed.
 * Painting merges the two images through Composed, so nothing is drawn point by point at paint
 * time.
 */
#include "StripChart.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cstring>

#include "FormLoader.h"

namespace orvel {

namespace {

QFont LabelFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    font.setWeight(QFont::Light);
    return font;
}

}  // namespace

CStripChart::CStripChart(QWidget* parent) : QFrame(parent) {
    // A sunken client edge inside a static edge.
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The frame settings come before RedrawGrid because contentsRect, which sizes both images,
    // shrinks with the frame width.
    setLineWidth(2);
    // Qt no longer erases the widget before painting, so paintEvent has to cover the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    RedrawGrid();
}

// A null grid counts as a change even at an unchanged size. That makes the first call set up the
// scale, and with an empty client area, where no grid is ever made, the result stays true.
bool CStripChart::FollowClientSize() {
    const QSize client = contentsRect().size();
    const ChartRect& known = m_scale.Client();
    if (!m_gridImage.isNull() && client.width() == known.Width() &&
        client.height() == known.Height())
        return false;
    // Both bitmaps follow the client size; the plot starts empty.
    m_scale.SetClientSize(client.width(), client.height());
    m_gridImage = QImage();
    m_plotImage = QImage();
    return true;
}

void CStripChart::SetRange(double lower, double upper, int decimals) {
    m_scale.SetRange(lower, upper, decimals);
    RedrawGrid();
}

void CStripChart::SetBand(double low, double high) {
    m_scale.SetBand(low, high);
    RedrawGrid();
}

void CStripChart::SetXUnits(const QString& text) {
    m_strXUnits = text;
    RedrawGrid();
}

void CStripChart::SetYUnits(const QString& text) {
    m_strYUnits = text;
    RedrawGrid();
}

void CStripChart::SetGridColor(const QColor& colour) {
    m_grid = colour;
    RedrawGrid();
}

// Segments already in the plot image keep their old colour; only later ones take the new one.
void CStripChart::SetPlotColor(const QColor& colour) {
    m_plotColour = colour;
    RedrawGrid();
}

void CStripChart::SetBackgroundColor(const QColor& colour) {
    // The plot bitmap is filled with the background too, so a new colour starts it afresh.
    m_background = colour;
    m_plotImage = QImage();
    RedrawGrid();
}

void CStripChart::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (FollowClientSize())
        RedrawGrid();
}

void CStripChart::RedrawGrid() {
    FollowClientSize();
    const QSize client = contentsRect().size();
    // With no area to draw on, both images stay null, and Composed and AppendPoint check for that.
    if (client.isEmpty())
        return;
    if (m_gridImage.size() != client)
        m_gridImage = QImage(client, QImage::Format_RGB32);
    m_gridImage.fill(m_background);

    // The left edge is placed before left and right are copied, so the frame, band lines and
    // labels all use the same edges.
    m_scale.PlaceLeftEdge();
    const ChartRect& plot = m_scale.Plot();
    const int left = plot.left;
    const int right = plot.right;

    QPainter painter(&m_gridImage);
    painter.setPen(QPen(m_grid, 1));
    // The frame lies just outside the plot on the right and at the bottom.
    const QPoint frame[] = {{left, plot.top},
                            {right + 1, plot.top},
                            {right + 1, plot.bottom + 1},
                            {left, plot.bottom + 1},
                            {left, plot.top}};
    painter.drawPolyline(frame, 5);
    const int highY = m_scale.BandY(m_scale.BandHigh());
    const int lowY = m_scale.BandY(m_scale.BandLow());
    painter.setPen(QPen(m_grid, 1, Qt::DashLine));
    painter.drawLine(left, highY, right, highY);
    painter.drawLine(left, lowY, right, lowY);

    painter.setPen(m_grid);
    painter.setFont(LabelFont());
    const QFontMetrics metrics(painter.font());
    // Draws text so that it ends at x: with x at 56 and a text 30 pixels wide, it starts at 26.
    auto rightAligned = [&](const QString& text, int x, int baseline) {
        painter.drawText(x - metrics.horizontalAdvance(text), baseline, text);
    };
    const QString upper = QString::fromStdString(m_scale.UpperLabel());
    rightAligned(upper, left - 4, plot.top + metrics.ascent());
    rightAligned(QString::fromStdString(StripChartScale::BandLabel(m_scale.BandHigh())), left - 4,
                 highY);
    rightAligned(QString::fromStdString(StripChartScale::BandLabel(m_scale.BandLow())), left - 4,
                 lowY);
    painter.drawText((left + right) / 2 - metrics.horizontalAdvance(m_strXUnits) / 2,
                     plot.bottom + 4 + metrics.ascent(), m_strXUnits);
    // The vertical units read upwards, centred on their baseline.
    painter.save();
    // Turning by -90 degrees around this point makes the text run upwards, and starting at minus
    // half its width centres it on the plot's height.
    painter.translate((m_scale.Client().left + left) / 3, (plot.top + plot.bottom) / 2);
    painter.rotate(-90);
    painter.drawText(-metrics.horizontalAdvance(m_strYUnits) / 2, 0, m_strYUnits);
    painter.restore();
    painter.end();

    // The plot image is left alone when its size still fits, so a new label or range does not wipe
    // the line.
    if (m_plotImage.size() != client) {
        m_plotImage = QImage(client, QImage::Format_RGB32);
        m_plotImage.fill(m_background);
    }
    update();
}

void CStripChart::ScrollPlot() {
    const ChartRect& plot = m_scale.Plot();
    const int shift = m_scale.Shift();
    const int first = std::max(plot.left, 0);
    const int last = std::min(plot.right, m_plotImage.width() - 1);
    // Columns that survive the scroll. With first 40, last 199 and a shift of 4, 156 columns move:
    // 44..199 land on 40..195, and 196..199 are cleared.
    const int moved = last - first + 1 - shift;
    if (moved <= 0)
        return;
    const QRgb background = m_background.rgb();
    for (int y = std::max(plot.top, 0); y <= std::min(plot.bottom, m_plotImage.height() - 1); ++y) {
        auto* row = reinterpret_cast<QRgb*>(m_plotImage.scanLine(y));
        // Source and destination overlap within the row, so this has to be memmove and not memcpy.
        std::memmove(row + first, row + first + shift, static_cast<size_t>(moved) * sizeof(QRgb));
        for (int x = last - shift + 1; x <= last; ++x)
            row[x] = background;
    }
}

double CStripChart::AppendPoint(double value) {
    // The scale takes the value first, so it is recorded even when there is no image to draw on.
    const double previous = m_scale.Append(value);
    if (FollowClientSize())
        RedrawGrid();
    if (m_plotImage.isNull())
        return previous;
    // Scrolling comes before drawing; the other way round, the new segment would be shifted along
    // with the old ones.
    ScrollPlot();
    const ChartRect& plot = m_scale.Plot();
    QPainter painter(&m_plotImage);
    // A value beyond the range is drawn up to the frame's edge and no further.
    painter.setClipRect(QRect(QPoint(plot.left, plot.top), QPoint(plot.right, plot.bottom)));
    painter.setPen(QPen(m_plotColour, 1));
    painter.drawLine(m_scale.PreviousX(), m_scale.ValueY(previous), m_scale.CurrentX(),
                     m_scale.ValueY(value));
    painter.end();
    update();
    return previous;
}

QImage CStripChart::Composed() const {
    QImage composed = m_gridImage;
    if (composed.isNull())
        return composed;
    QPainter painter(&composed);
    // Where both images hold the background the OR leaves it as it is. With the default colours,
    // black over the red grid stays red and the white line stays white. Painting detaches the
    // copy, so m_gridImage is not altered.
    painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    painter.drawImage(0, 0, m_plotImage);
    return composed;
}

void CStripChart::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before QFrame opens its own, as a widget can have only
        // one active painter at a time.
        QPainter painter(this);
        const QImage composed = Composed();
        if (composed.isNull()) {
            painter.fillRect(contentsRect(), m_background);
        } else {
            painter.drawImage(contentsRect().topLeft(), composed);
        }
    }
    QFrame::paintEvent(event);
}

void RegisterStripChart() {
    FormLoader::RegisterCustomWidget(QStringLiteral("CStripChart"),
                                     [](QWidget* parent) { return new CStripChart(parent); });
}

}  // namespace orvel
